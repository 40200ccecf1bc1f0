// The tracker scene as its hosts see it: set up once, paint a frame for a time, shut down.
// KVX is the scene's prefix: every function and value of scene/ starts with it.
// What only tools and tests use (a program's picture, the warm-up, a second set-up) is in
// scene/tools.h.
#ifndef SCENE_KVX_H
#define SCENE_KVX_H

#include <stdint.h>

// Sets the scene up (pattern rows, recorded backdrop, about 580 KB): 1, or 0 with nothing held
// when memory runs out. Once a process, or again after KVX_Release (scene/tools.h).
int KVX_Init(void);
// Paints one whole SCR_Width x SCR_Height frame into canvas for `seconds` since the host's loop
// started; only after a KVX_Init that returned 1.
void KVX_Render(uint32_t* canvas, float seconds);
// The shutdown hook after the loop; frees nothing, as the process ends at once.
void KVX_Done(void);
// After KVX_Render on canvas: what may differ from the frame before lies in rows *top .. *bottom -
// 1; 0 (and all rows) when that frame was not on this canvas or the host wrote it in between.
int KVX_ChangedRows(const uint32_t* canvas, int32_t* top, int32_t* bottom);

#endif
