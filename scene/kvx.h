// The tracker scene as its hosts see it: set up once, paint a frame for a time, shut down.
//
// Contracts
//
// KVX_Init()
//   Sets the scene up: the pattern rows and the recorded backdrop, about 580 KB in all. 1 on
//   success; 0 when memory runs out, with nothing left allocated. It starts from nothing, so a
//   process calls it once, or again after KVX_Release (pointers left by a program whose memory
//   went back to the system at its end, as on DOS and in the simulated PC, are not freed).
//
// KVX_Render(canvas, seconds)
//   Paints one whole frame into the SCR_Width x SCR_Height canvas for `seconds` since the
//   host's loop started; only after a KVX_Init that returned 1.
//
// KVX_Done()
//   The hosts' shutdown hook, after their loops. It frees nothing: what KVX_Init took lives
//   until the process ends, which follows at once.
//
// KVX_Release()
//   Frees what KVX_Init took, for a process that sets the scene up more than once (tests,
//   tools); KVX_Init may then be called again. Twice is harmless.
//
// KVX_ScopeVariant
//   The oscilloscopes' arithmetic: the Windows program rounds each sine to single precision,
//   the DOS program keeps double precision. The build fixes it for each program
//   (KVX_SCOPES_DEFAULT); a tool may set it before KVX_Init.
#ifndef SCENE_KVX_H
#define SCENE_KVX_H

#include <stdint.h>

enum { KVX_SCOPES_WIN = 0, KVX_SCOPES_DOS = 1 };
#ifndef KVX_SCOPES_DEFAULT
#define KVX_SCOPES_DEFAULT KVX_SCOPES_WIN
#endif
extern int KVX_ScopeVariant;

int KVX_Init(void);
void KVX_Render(uint32_t* canvas, float seconds);
void KVX_Done(void);
void KVX_Release(void);

#endif
