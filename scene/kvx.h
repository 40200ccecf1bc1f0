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

// Set-up: allocates the pattern rows. 1 on success, 0 on failure.
int KVX_Init(void);
// Paints one frame at seconds since the host's loop started.
void KVX_Render(uint32_t* canvas, float seconds);
// Shutdown hook; does nothing.
void KVX_Done(void);

void KVX_DrawScopes(uint32_t* canvas, float seconds);
int KVX_InitPattern(void);
void KVX_UpdatePattern(float seconds);
void KVX_DrawPattern(uint32_t* canvas, float seconds);

#endif
