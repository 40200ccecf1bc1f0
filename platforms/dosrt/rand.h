// The DOS runtime's generator as one step over a state held by the caller, so that the
// runtime's rand (rt.cpp) and the tools that reproduce the DOS program's notes run the one
// definition. Plain C++ without any platform header.
#ifndef DOSRT_RAND_H
#define DOSRT_RAND_H

#include <stdint.h>

// The C standard's portable generator: next = next * 1103515245 + 12345, (next / 65536) % 32768.
inline int DOSRT_RandStep(uint32_t* next) {
    *next = *next * 1103515245u + 12345u;
    return (int)((*next / 65536u) % 32768u);
}

#endif
