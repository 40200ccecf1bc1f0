// The runtime of the real DOS program: the few C library services that the scene and the DOS
// host use, written for a freestanding 32-bit build. Everything here is plain C++ without any
// platform header, so the native tests can check it against the host's C library; libc.cpp
// gives these functions their C names in the DOS build only.
#ifndef DOSRT_RT_H
#define DOSRT_RT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

extern "C" {

// The program's entry, called by the start-up code; its result becomes the exit status.
// entry.cpp's runs DOS_Main; a probe that links its own comes first and replaces it.
int DOSRT_Main(void);

// The heap: [start, end) of memory that nothing else uses. Blocks are 16-byte aligned.
void DOSRT_HeapInit(uintptr_t start, uintptr_t end);
void* DOSRT_Malloc(size_t size);
void DOSRT_Free(void* block);
// Bytes between the bump pointer and the end of the heap (for tests).
size_t DOSRT_HeapLeft(void);

void* DOSRT_MemSet(void* dst, int value, size_t count);
void* DOSRT_MemCpy(void* dst, const void* src, size_t count);
void* DOSRT_MemMove(void* dst, const void* src, size_t count);
int DOSRT_MemCmp(const void* a, const void* b, size_t count);
size_t DOSRT_StrLen(const char* s);
char* DOSRT_StrCpy(char* dst, const char* src);
char* DOSRT_StrCat(char* dst, const char* src);

// snprintf's contract for the conversions d i u x X c s % with the flags - 0 + space, a width,
// a precision and the length modifiers hh h l z. Anything else is copied as it stands.
int DOSRT_VFormat(char* dst, size_t size, const char* format, va_list args);
int DOSRT_Format(char* dst, size_t size, const char* format, ...);

// The C standard's portable generator: next = next * 1103515245 + 12345, (next / 65536) % 32768.
// Starts from 1 (never seeded) unless DOSRT_SeedRand is called.
int DOSRT_Rand(void);
void DOSRT_SeedRand(unsigned seed);

// Sine in double precision, within one unit in the last place for |x| < 2^40.
double DOSRT_Sin(double x);

} // extern "C"

#endif
