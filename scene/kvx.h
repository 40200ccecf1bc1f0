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
//
// KVX_SetGenerator(source)
//   The pattern's notes take their draws from source from now on, a generator with rand's
//   contract (0 to 32767 a call); NULL restores the default, the C library's rand, which the two
//   programs keep.
//
// KVX_WinRand(), KVX_DosRand(), KVX_ResetWinRand(), KVX_ResetDosRand()
//   The two programs' generators, for tools that show a program's picture: the Windows C
//   runtime's (state 1 at start, state = state * 214013 + 2531011, value (state >> 16) &
//   0x7FFF) and the DOS runtime's DOSRT_Rand sequence (dosrt/rand.h); a reset puts one back at
//   its start state.
//
// KVX_UseHost(host)
//   Selects a program's picture (KVX_SCOPES_WIN or KVX_SCOPES_DOS): its oscilloscope arithmetic,
//   and its generator, back at its start state, as the draw source. Tools call it before KVX_Init.
//
// KVX_WarmUp(seconds, fps)
//   Before the first frame of a still or of a run that starts late at seconds: leaves the rows a
//   program rendering fps frames a second since 0 shows at seconds, and the draw source where
//   the rebuilds of every frame float(k / fps), k = 0, 1, ..., that lies before seconds leave
//   it. With a program's generator at its start state as the source (KVX_UseHost) it jumps
//   there in about a millisecond at any time; any other source has those rebuilds replayed.
//
// KVX_ChangedRows(canvas, top, bottom)
//   After KVX_Render on canvas: every pixel that may differ from the frame painted on it before
//   lies in rows *top .. *bottom - 1; 0 (and all rows) when that frame was not on this canvas,
//   and a host that wrote the canvas in between takes all rows.
#ifndef SCENE_KVX_H
#define SCENE_KVX_H

#include <stdint.h>

enum { KVX_SCOPES_WIN = 0, KVX_SCOPES_DOS = 1 };
#ifndef KVX_SCOPES_DEFAULT
#define KVX_SCOPES_DEFAULT KVX_SCOPES_WIN
#endif
extern int KVX_ScopeVariant;

// Where the pattern's notes take their draws from (see above).
typedef int (*KVX_Generator)(void);
void KVX_SetGenerator(KVX_Generator source);
int KVX_WinRand(void);
void KVX_ResetWinRand(void);
int KVX_DosRand(void);
void KVX_ResetDosRand(void);
void KVX_UseHost(int host);

int KVX_Init(void);
void KVX_Render(uint32_t* canvas, float seconds);
void KVX_Done(void);
void KVX_Release(void);

void KVX_WarmUp(float seconds, double fps);
int KVX_ChangedRows(const uint32_t* canvas, int32_t* top, int32_t* bottom);

#endif
