// The C library names of the runtime, for the freestanding DOS build only. The compiler may
// call memset, memcpy and memmove on its own (structure copies, zeroing), so they are here too.
#include "platforms/dosrt/rt.h"

#include <stdarg.h>
#include <stddef.h>

extern "C" {

void* malloc(size_t size) {
    return DOSRT_Malloc(size);
}
void free(void* block) {
    DOSRT_Free(block);
}
void* calloc(size_t count, size_t size) {
    if (size != 0 && count > (size_t)-1 / size) {
        return nullptr;
    }
    void* p = DOSRT_Malloc(count * size);
    return p != nullptr ? DOSRT_MemSet(p, 0, count * size) : nullptr;
}
void* memset(void* dst, int value, size_t count) {
    return DOSRT_MemSet(dst, value, count);
}
void* memcpy(void* dst, const void* src, size_t count) {
    return DOSRT_MemCpy(dst, src, count);
}
void* memmove(void* dst, const void* src, size_t count) {
    return DOSRT_MemMove(dst, src, count);
}
int memcmp(const void* a, const void* b, size_t count) {
    return DOSRT_MemCmp(a, b, count);
}
size_t strlen(const char* s) {
    return DOSRT_StrLen(s);
}
char* strcpy(char* dst, const char* src) {
    return DOSRT_StrCpy(dst, src);
}
char* strcat(char* dst, const char* src) {
    return DOSRT_StrCat(dst, src);
}
int vsnprintf(char* dst, size_t size, const char* format, va_list args) {
    return DOSRT_VFormat(dst, size, format, args);
}
int snprintf(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = DOSRT_VFormat(dst, size, format, args);
    va_end(args);
    return n;
}
int sprintf(char* dst, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = DOSRT_VFormat(dst, (size_t)-1 / 2, format, args);
    va_end(args);
    return n;
}
int rand(void) {
    return DOSRT_Rand();
}
void srand(unsigned seed) {
    DOSRT_SeedRand(seed);
}
double sin(double x) {
    return DOSRT_Sin(x);
}

// No static object of this program is ever destroyed: the process simply ends.
int __cxa_atexit(void (*)(void*), void*, void*) {
    return 0;
}
void* __dso_handle = nullptr;
void __cxa_pure_virtual(void) {
    for (;;) {
    }
}

} // extern "C"

void* operator new(size_t size) {
    return DOSRT_Malloc(size);
}
void* operator new[](size_t size) {
    return DOSRT_Malloc(size);
}
void operator delete(void* p) noexcept {
    DOSRT_Free(p);
}
void operator delete[](void* p) noexcept {
    DOSRT_Free(p);
}
void operator delete(void* p, size_t) noexcept {
    DOSRT_Free(p);
}
void operator delete[](void* p, size_t) noexcept {
    DOSRT_Free(p);
}
