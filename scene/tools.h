// The scene as tools and tests drive it, beyond the hosts' calls (scene/kvx.h): a program's
// picture (its oscilloscope arithmetic and its generator), the warm-up before a still, and a
// set-up taken back so that a process can set the scene up more than once.
//
// KVX_Release()
//   Frees what KVX_Init took and puts the whole scene back as at process start: the
//   oscilloscope arithmetic of the build (KVX_SCOPES_DEFAULT), the C library's rand as the
//   generator, both programs' generators at their start state, no rows, no frame noted.
//   KVX_Init may then be called again. Twice is harmless.
//
// KVX_UseScopes(variant), KVX_ScopeVariant()
//   The oscilloscopes' arithmetic, set and read: the Windows program rounds each sine to
//   single precision (KVX_SCOPES_WIN), the DOS program keeps double precision
//   (KVX_SCOPES_DOS). The build fixes it for each program (KVX_SCOPES_DEFAULT).
//
// KVX_SetGenerator(generator)
//   The pattern's notes take their draws from generator from now on, a function with rand's
//   contract (0 to 32767 a call); NULL restores the default, the C library's rand, which the
//   two programs keep.
//
// KVX_WinRand(), KVX_DosRand(), KVX_ResetWinRand(), KVX_ResetDosRand()
//   The two programs' generators, for tools that show a program's picture: the Windows C
//   runtime's (state 1 at start, state = state * 214013 + 2531011, value (state >> 16) &
//   0x7FFF) and the DOS runtime's DOSRT_Rand sequence (platforms/dosrt/rand.h); a reset puts
//   one back at its start state.
//
// KVX_UseHost(host)
//   Selects a program's picture (KVX_SCOPES_WIN or KVX_SCOPES_DOS): its oscilloscope arithmetic,
//   and its generator, back at its start state. Tools call it before KVX_Init.
//
// KVX_WarmUp(seconds, fps)
//   Before the first frame of a still or of a run that starts late at seconds: leaves the rows a
//   program rendering fps frames a second since 0 shows at seconds, and the generator where
//   the rebuilds of every frame float(k / fps), k = 0, 1, ..., that lies before seconds leave
//   it. With a program's generator at its start state (KVX_UseHost) it jumps there in about a
//   millisecond at any time; any other generator has those rebuilds replayed.
#ifndef SCENE_TOOLS_H
#define SCENE_TOOLS_H

#include "scene/kvx.h"

#include <stdint.h>

enum { KVX_SCOPES_WIN = 0, KVX_SCOPES_DOS = 1 };
#ifndef KVX_SCOPES_DEFAULT
#define KVX_SCOPES_DEFAULT KVX_SCOPES_WIN
#endif

void KVX_Release(void);
void KVX_UseScopes(int variant);
int KVX_ScopeVariant(void);

typedef int (*KVX_Generator)(void);
void KVX_SetGenerator(KVX_Generator generator);
int KVX_WinRand(void);
void KVX_ResetWinRand(void);
int KVX_DosRand(void);
void KVX_ResetDosRand(void);
void KVX_UseHost(int host);

void KVX_WarmUp(float seconds, double fps);

#endif
