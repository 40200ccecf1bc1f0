// The tracker scene: one call paints a whole frame for a given time.
#ifndef SCENE_KVX_H
#define SCENE_KVX_H

#include <stdint.h>

// Oscilloscope arithmetic of the two programs: the Windows program rounds each
// sine to single precision, the DOS program keeps it in double precision.
enum { KVX_SCOPES_WIN = 0, KVX_SCOPES_DOS = 1 };
#ifndef KVX_SCOPES_DEFAULT
#define KVX_SCOPES_DEFAULT KVX_SCOPES_WIN
#endif
// Fixed by the build for the two programs (KVX_SCOPES_DEFAULT); tools may change it.
extern int KVX_ScopeVariant;

constexpr int KVX_PatternCount = 64;
constexpr int KVX_RowBytes = 256;
constexpr int KVX_RowChars = 72;

// The 64 pattern rows, each a zero-terminated 72-character text in 256 bytes.
extern char* PatternRows[KVX_PatternCount];

// Set-up: allocates the pattern rows and records the backdrop (below), about
// 580 KB in all. 1 on success, 0 on failure, with nothing left allocated.
// It starts from nothing: a process calls it once, or again after KVX_Release (a
// program whose memory went back to the system at its end, as on DOS and in the
// simulated PC, leaves pointers that are no longer its own and are not freed).
int KVX_Init(void);
// Paints one frame at seconds since the host's loop started.
void KVX_Render(uint32_t* canvas, float seconds);
// The hosts' shutdown hook, after their loops. It does nothing: what KVX_Init
// took lives until the process ends, which follows at once.
void KVX_Done(void);
// Frees what KVX_Init allocated, so that KVX_Init may be called again: for a
// process that sets the scene up more than once (tests, tools). Twice is harmless.
void KVX_Release(void);

// After KVX_Render on canvas: every pixel that may differ from the frame painted on
// it before lies in rows *top .. *bottom - 1; 0 (and all rows) when that frame was
// not on this canvas, and a host that wrote the canvas in between takes all rows.
int KVX_ChangedRows(const uint32_t* canvas, int32_t* top, int32_t* bottom);

void KVX_DrawScopes(uint32_t* canvas, float seconds);
int KVX_InitPattern(void);
void KVX_UpdatePattern(float seconds);
void KVX_DrawPattern(uint32_t* canvas, float seconds);

// The parts of a frame, as KVX_Render puts them together. The backdrop is every
// pixel that depends neither on the time nor on what the canvas held: the panel,
// the empty oscilloscope boxes, the pattern view's clear and its bar.
void KVX_PaintBackdrop(uint32_t* canvas);
// Records the backdrop once (0 when out of memory); KVX_DrawBackdrop then
// writes the same pixels from the recording, or paints them afresh without one.
int KVX_InitBackdrop(void);
void KVX_DoneBackdrop(void);
void KVX_DrawBackdrop(uint32_t* canvas);
// The backdrop's pixels in rows top .. bottom - 1 only, so that a frame can draw
// it a band at a time and what goes over a band into pixels still in the cache.
// Without a recording the band from row 0 paints the whole backdrop, the
// others nothing.
void KVX_DrawBackdropRows(uint32_t* canvas, int32_t top, int32_t bottom);
// Bytes the recording holds (0 without one).
uint32_t KVX_BackdropBytes(void);
// The oscilloscopes' time-independent tables, for KVX_Init.
void KVX_InitScopes(void);
void KVX_DrawScopeBoxes(uint32_t* canvas);
void KVX_DrawTraces(uint32_t* canvas, float seconds);
// The boxes stand in two rows of four; the traces of one row of boxes, and
// the row of the canvas below the lowest pixel they may write.
constexpr int32_t KVX_ScopeRows = 2;
void KVX_DrawTraceRow(uint32_t* canvas, int32_t boxRow, float seconds);
int32_t KVX_TraceRowBottom(int32_t boxRow);
void KVX_DrawPatternBackground(uint32_t* canvas);
void KVX_DrawPatternText(uint32_t* canvas, float seconds);
// The pattern view shows 18 lines of text; one of them, and the canvas row below
// the lowest pixel it may write.
constexpr int32_t KVX_ViewLines = 18;
void KVX_DrawPatternLine(uint32_t* canvas, float seconds, int32_t line);
int32_t KVX_PatternLineBottom(int32_t line);
void KVX_DonePattern(void);
// KVX_ChangedRows's record: each frame noted at the end of KVX_Render, and
// forgotten by KVX_Init.
void KVX_NoteFrame(const uint32_t* canvas, float seconds);
// The pattern line a frame's view starts from; the rows are rebuilt at every 64th.
int32_t KVX_PatternLine(float seconds);
void KVX_ForgetFrames(void);

#endif
