// tracknull: the scene with no screen. It paints the frames for the given times into one
// canvas and appends each to FILE as 640 x 480 little-endian 32-bit words (0xAARRGGBB), as
// trackshot's .raw holds them. The smallest host, through the hosts' calls alone: the one a
// new host starts from (README.md).
//   tracknull FILE SECONDS...
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "core/gfx.h"
#include "scene/kvx.h"

// The time in text, or -1 when it is not a number of seconds, 0 or more.
static float Seconds(const char* text) {
    char* end;
    float seconds = strtof(text, &end);
    return end != text && *end == '\0' && seconds >= 0.0f ? seconds : -1.0f;
}

int main(int argc, char** argv) {
    for (int i = 2; i < argc; i++) {
        if (Seconds(argv[i]) < 0.0f)
            argc = 0;
    }
    if (argc < 3) {
        fputs("usage: tracknull FILE SECONDS...\n"
              "Writes the scene's frame at each time (seconds, 0 or more) to FILE, one after\n"
              "the other, as 640 x 480 little-endian 32-bit words 0xAARRGGBB.\n",
              stderr);
        return 2;
    }
    // The host owns the canvas: zeroed once, kept from frame to frame, as on a screen.
    static uint32_t canvas[SCR_Width * SCR_Height];
    if (!KVX_Init()) {
        fputs("tracknull: out of memory\n", stderr);
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    int ok = out != NULL;
    for (int i = 2; ok && i < argc; i++) {
        KVX_Render(canvas, Seconds(argv[i])); // the host's clock: seconds since its loop began
        static uint8_t bytes[4 * SCR_Width * SCR_Height];
        for (int32_t p = 0; p < SCR_Width * SCR_Height; p++) {
            for (int b = 0; b < 4; b++)
                bytes[4 * p + b] = (uint8_t)(canvas[p] >> (8 * b));
        }
        ok = fwrite(bytes, sizeof bytes, 1, out) == 1;
    }
    if (out != NULL && fclose(out) != 0)
        ok = 0;
    KVX_Done();
    if (!ok)
        fprintf(stderr, "tracknull: cannot write %s\n", argv[1]);
    return ok ? 0 : 1;
}
