// The screen painted from its written rules alone, pixel by pixel, for the library's frames
// to equal (reference_painter.cpp).
#ifndef TESTS_REFERENCE_PAINTER_H
#define TESTS_REFERENCE_PAINTER_H

#include <stdint.h>

namespace ref {

// Starts afresh with empty pattern rows of its own and the given oscilloscope arithmetic
// (KVX_SCOPES_WIN or KVX_SCOPES_DOS); the rows come from the C library's rand.
void Init(int variant);
void Render(uint32_t* canvas, float seconds);
void Done();
// The oscilloscope boxes alone.
void DrawScopes(uint32_t* canvas, float seconds);

} // namespace ref

#endif
