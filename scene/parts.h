// The scene's own parts, behind the hosts' seam (scene/kvx.h): what frame.cpp puts together
// into a frame, and what the scene's tests take apart. Hosts do not include this header.
#ifndef SCENE_PARTS_H
#define SCENE_PARTS_H

#include "core/gfx.h"
#include "scene/layout.h"
#include "scene/tools.h"

#include <stdint.h>

constexpr int KVX_PatternCount = 64;
constexpr int KVX_RowBytes = 256;
// The empty cell's stores of each kind: nine glyphs, at most 64 two-pixel or one-pixel
// stores each.
constexpr int KVX_StampMax = 9 * 64;

// One run of the recorded backdrop (backdrop.cpp).
struct KVX_BackdropRun {
    uint32_t start; // first pixel
    uint32_t count;
    uint32_t colour; // of a fill
    int32_t literal; // index of the first literal pixel, or -1 for a fill
};

// Everything of the scene that changes, in one place: the value it has at process start is
// what KVX_Release puts back (KVX_ResetScene). That value is all zeros, so that the struct
// takes no room in the program's file and needs no code to set it up: the values whose
// start is not 0 are kept XOR their start.
struct KVX_State {
    struct {
        KVX_BackdropRun* runs; // the recording, or NULL without one
        uint32_t runCount;
        // The first run of each row: the first run that ends past the row's first
        // pixel (runCount for rows past the last run), and one more for the end.
        uint32_t rowRun[SCR_Height + 1];
        uint32_t* literals;
        uint32_t literalCount;
    } backdrop;
    struct {
        const uint32_t* lastCanvas; // the canvas of the last frame, 0 for none yet
        int sameCanvas;             // the frame before it was on that canvas too
        int viewChanged;            // the view's text may differ from that frame's
        int32_t lastLine;
    } frames;
    struct {
        // The 64 pattern rows, each a zero-terminated 72-character text in 256 bytes.
        char* rows[KVX_PatternCount];
        KVX_Generator generator; // NULL: the C library's rand
        uint32_t winState;       // the Windows generator's state XOR 1 (KVX_GeneratorState)
        uint32_t dosState;       // the DOS generator's state XOR 1
        // The empty cell's glyphs as stores (pattern.cpp), made by KVX_InitPattern.
        uint16_t stampPairs[KVX_StampMax];
        uint16_t stampSingles[KVX_StampMax];
        int stampPairCount;
        int stampSingleCount;
        bool stampReady;
    } pattern;
    struct {
        int variant; // KVX_ScopeVariant() XOR KVX_SCOPES_DEFAULT
        // The sine and cosine of each sample's distance from the box's turn, filled by KVX_Init.
        double stepSin[KVX_ScopeCount][KVX_ScopeSamples];
        double stepCos[KVX_ScopeCount][KVX_ScopeSamples];
        bool stepsReady;
    } scopes;
};
extern KVX_State KVX_Scene;
// Puts KVX_Scene back as at process start; frees nothing.
void KVX_ResetScene(void);

// The pattern rows by their usual name: KVX_Scene.pattern.rows.
extern char* (&PatternRows)[KVX_PatternCount];
// Every row empty, as KVX_Init leaves them; row r's text from text (its first KVX_RowChars
// characters at most).
void KVX_ClearPattern(void);
void KVX_SetPatternRow(int32_t r, const char* text);

// The control panel without its oscilloscopes (panel.cpp).
void KVX_DrawPanel(uint32_t* canvas);

// The oscilloscopes (scopes.cpp). KVX_DrawScopes paints the boxes and their traces.
void KVX_DrawScopes(uint32_t* canvas, float seconds);
// The time-independent tables, for KVX_Init.
void KVX_InitScopes(void);
void KVX_DrawScopeBoxes(uint32_t* canvas);
// The traces of one band of boxes (KVX_ScopeBands, scene/layout.h), and the row of the
// canvas below the lowest pixel they may write.
void KVX_DrawTraceRow(uint32_t* canvas, int32_t band, float seconds);
int32_t KVX_TraceRowBottom(int32_t band);

// The pattern (pattern.cpp). KVX_InitPattern allocates the rows (1, or 0 when out of
// memory); KVX_FreePattern frees them. KVX_UpdatePattern regenerates them at every 64th
// line; KVX_DrawPattern paints the view.
int KVX_InitPattern(void);
void KVX_FreePattern(void);
void KVX_UpdatePattern(float seconds);
// The 64 rows anew from the draw source, as KVX_UpdatePattern does at every 64th line.
void KVX_RebuildPattern(void);
// KVX_SCOPES_WIN or KVX_SCOPES_DOS when the draw source is that program's generator
// (KVX_WinRand, KVX_DosRand) still at its start state, else -1; KVX_SetGeneratorState puts one
// at a state, KVX_GeneratorState reads it.
int KVX_FreshGenerator(void);
void KVX_SetGeneratorState(int host, uint32_t state);
uint32_t KVX_GeneratorState(int host);
void KVX_DrawPattern(uint32_t* canvas, float seconds);
void KVX_DrawPatternBackground(uint32_t* canvas);
void KVX_DrawPatternText(uint32_t* canvas, float seconds);
// One of the view's KVX_ViewLines lines of text, and the canvas row below the lowest pixel it
// may write.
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

// The warm-up (warmup.cpp). KVX_WarmUp (scene/kvx.h) jumps to the rows where the draw source
// is a program's generator at its start, and replays otherwise.
// KVX_ReplayWarmUp: the replay itself, every rebuild of every frame before seconds in turn.
void KVX_ReplayWarmUp(float seconds, double fps);
// The number of rebuilds a program rendering fps frames a second since 0 makes before
// seconds (a whole number, exact below 2^53).
double KVX_Rebuilds(float seconds, double fps);
// The state of host's generator after `rebuilds` rebuilds from its start state, and in
// *draws the draws they took.
uint32_t KVX_OrbitState(int host, double rebuilds, double* draws);
// A generator's orbit of rebuilds (orbit.cpp, made by scripts/gen_orbit.py): after `tail`
// rebuilds from the start state the low 21 bits of the state, all that a rebuild reads, run
// through a cycle of `cycle` rebuilds that take `cycleDraws` draws (modulo 2^32). draws[m] is
// the number of draws from the start to rebuild tail + KVX_OrbitStride * m.
struct KVX_Orbit {
    int32_t tail;
    int32_t cycle;
    uint32_t cycleDraws;
    int32_t count;
    const uint32_t* draws;
};
constexpr int32_t KVX_OrbitStride = 1024;
extern const KVX_Orbit KVX_WinOrbit;
extern const KVX_Orbit KVX_DosOrbit;

// KVX_Render's painting from the rows as they are: no rebuild, and the frame not noted for
// KVX_ChangedRows (frame.cpp).
void KVX_PaintFrame(uint32_t* canvas, float seconds);

// KVX_ChangedRows's record (changed.cpp): each frame noted at the end of KVX_Render, and
// forgotten by KVX_Init.
void KVX_NoteFrame(const uint32_t* canvas, float seconds);
void KVX_ForgetFrames(void);
// The pattern line a frame's view starts from; the rows are rebuilt at every 64th.
int32_t KVX_PatternLine(float seconds);

#endif
