// The scene painter as it was before the speed work, for comparison.
#ifndef TESTS_REFERENCE_PAINTER_H
#define TESTS_REFERENCE_PAINTER_H

#include <stdint.h>

namespace ref {

// Sets up its own pattern rows (empty) with the given oscilloscope arithmetic
// (KVX_SCOPES_WIN or KVX_SCOPES_DOS); the rows come from the C library's rand.
void Init(int variant);
void Render(uint32_t* canvas, float seconds);
void Done();
// The oscilloscope boxes alone, as the painter draws them.
void DrawScopes(uint32_t* canvas, float seconds);

} // namespace ref

#endif
