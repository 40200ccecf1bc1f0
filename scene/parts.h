// The scene's own parts, behind the hosts' seam (scene/kvx.h): what frame.cpp puts together
// into a frame, and what the scene's tests take apart. Hosts do not include this header.
#ifndef SCENE_PARTS_H
#define SCENE_PARTS_H

#include "scene/kvx.h"

#include <stdint.h>

constexpr int KVX_PatternCount = 64;
constexpr int KVX_RowBytes = 256;
constexpr int KVX_RowChars = 72;

// The 64 pattern rows, each a zero-terminated 72-character text in 256 bytes.
extern char* PatternRows[KVX_PatternCount];

// The control panel without its oscilloscopes (panel.cpp).
void KVX_DrawPanel(uint32_t* canvas);

// The oscilloscopes (scopes.cpp). KVX_DrawScopes paints the eight boxes and their traces.
void KVX_DrawScopes(uint32_t* canvas, float seconds);
// The time-independent tables, for KVX_Init.
void KVX_InitScopes(void);
void KVX_DrawScopeBoxes(uint32_t* canvas);
// The boxes stand in two rows of four; the traces of one row of boxes, and
// the row of the canvas below the lowest pixel they may write.
constexpr int32_t KVX_ScopeRows = 2;
void KVX_DrawTraceRow(uint32_t* canvas, int32_t boxRow, float seconds);
int32_t KVX_TraceRowBottom(int32_t boxRow);

// The pattern (pattern.cpp). KVX_InitPattern allocates the rows (1, or 0 when out of
// memory); KVX_FreePattern frees them. KVX_UpdatePattern regenerates them at every 64th
// line; KVX_DrawPattern paints the view.
int KVX_InitPattern(void);
void KVX_FreePattern(void);
void KVX_UpdatePattern(float seconds);
void KVX_DrawPattern(uint32_t* canvas, float seconds);
void KVX_DrawPatternBackground(uint32_t* canvas);
void KVX_DrawPatternText(uint32_t* canvas, float seconds);
// The pattern view shows 18 lines of text; one of them, and the canvas row below
// the lowest pixel it may write.
constexpr int32_t KVX_ViewLines = 18;
void KVX_DrawPatternLine(uint32_t* canvas, float seconds, int32_t line);
int32_t KVX_PatternLineBottom(int32_t line);

// The backdrop (backdrop.cpp) is every pixel that depends neither on the time nor on what
// the canvas held: the panel, the empty oscilloscope boxes, the pattern view's clear and its
// bar. KVX_PaintBackdrop paints it (frame.cpp).
void KVX_PaintBackdrop(uint32_t* canvas);
// Records the backdrop once (0 when out of memory); KVX_FreeBackdrop frees the recording.
// KVX_DrawBackdrop then writes the same pixels from the recording, or paints them afresh
// without one.
int KVX_InitBackdrop(void);
void KVX_FreeBackdrop(void);
void KVX_DrawBackdrop(uint32_t* canvas);
// The backdrop's pixels in rows top .. bottom - 1 only, so that a frame can draw
// it a band at a time and what goes over a band into pixels still in the cache.
// Without a recording the band from row 0 paints the whole backdrop, the
// others nothing.
void KVX_DrawBackdropRows(uint32_t* canvas, int32_t top, int32_t bottom);
// Bytes the recording holds (0 without one).
uint32_t KVX_BackdropBytes(void);

// KVX_ChangedRows's record (changed.cpp): each frame noted at the end of KVX_Render, and
// forgotten by KVX_Init.
void KVX_NoteFrame(const uint32_t* canvas, float seconds);
void KVX_ForgetFrames(void);
// The pattern line a frame's view starts from; the rows are rebuilt at every 64th.
int32_t KVX_PatternLine(float seconds);

#endif
