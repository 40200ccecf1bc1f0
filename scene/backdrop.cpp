// The backdrop: the part of every frame that depends neither on the time nor on
// what the canvas held (scene/frame.cpp, KVX_PaintBackdrop). It is painted once
// at set-up by the very calls a frame would make, and recorded as runs: long
// runs of one colour as fills, everything else as literal pixels. A frame then
// writes the recorded runs, which are the same pixels with the same values
// because none of them depends on anything that changes; pixels the calls leave
// alone are in no run, so they keep what the canvas held, as they would.
#include "core/gfx.h"
#include "scene/parts.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint32_t KVX_Pixels = (uint32_t)SCR_Width * (uint32_t)SCR_Height;
// Shorter runs of one colour stay in the literal around them. A run of its own
// breaks the literal in two: two runs more to walk, a branch that may go the
// wrong way and one more string store or move to start, while a copy of a few
// kilobytes costs about what a fill of them does. So only runs of two rows or
// more are filled: the backdrop's literals then come as two long runs, where a
// limit of 64 pixels cut them into 356 pieces and rendered slower.
constexpr uint32_t KVX_MinFill = 1280;

bool KVX_Written(const uint8_t* written, uint32_t p) {
    return (written[p >> 3] >> (p & 7)) & 1;
}

// Paints the backdrop over a canvas holding only marker, and marks in written
// every pixel that then differs from the marker.
void KVX_PaintAndMark(uint32_t* still, uint8_t* written, uint32_t marker) {
    GFX_FillSpan(still, marker, KVX_Pixels);
    KVX_PaintBackdrop(still);
    // Eight pixels to a byte without a branch: the set-up is part of the start on
    // slow machines too.
    for (uint32_t b = 0; b < KVX_Pixels / 8; b++) {
        const uint32_t* px = still + 8 * b;
        uint32_t bits = 0;
        for (uint32_t i = 0; i < 8; i++) {
            bits |= (uint32_t)(px[i] != marker) << i;
        }
        written[b] |= (uint8_t)bits;
    }
}

// Length of the run of one colour from p, within [p, end).
uint32_t KVX_SameFrom(const uint32_t* still, uint32_t p, uint32_t end) {
    uint32_t q = p + 1;
    while (q < end && still[q] == still[p]) {
        q++;
    }
    return q - p;
}

// Splits the written pixels into runs. With runs and literals null it only
// counts them; the second call stores them.
void KVX_Encode(const uint32_t* still, const uint8_t* written, KVX_BackdropRun* runs,
                uint32_t* literals) {
    KVX_Scene.backdrop.runCount = 0;
    KVX_Scene.backdrop.literalCount = 0;
    uint32_t p = 0;
    while (p < KVX_Pixels) {
        if (!KVX_Written(written, p)) {
            p++;
            continue;
        }
        uint32_t end = p;
        while (end < KVX_Pixels && KVX_Written(written, end)) {
            end++;
        }
        while (p < end) {
            uint32_t same = KVX_SameFrom(still, p, end);
            KVX_BackdropRun run = {p, same, still[p], -1};
            if (same < KVX_MinFill) {
                uint32_t q = p + same;
                while (q < end) {
                    uint32_t next = KVX_SameFrom(still, q, end);
                    if (next >= KVX_MinFill) {
                        break;
                    }
                    q += next;
                }
                run.count = q - p;
                run.literal = (int32_t)KVX_Scene.backdrop.literalCount;
                if (literals != NULL) {
                    memcpy(literals + KVX_Scene.backdrop.literalCount, still + p, run.count * 4);
                }
                KVX_Scene.backdrop.literalCount += run.count;
            }
            if (runs != NULL) {
                runs[KVX_Scene.backdrop.runCount] = run;
            }
            KVX_Scene.backdrop.runCount++;
            p += run.count;
        }
    }
}

// Where each row's runs start, from the runs in order of their pixels.
void KVX_IndexRows(void) {
    uint32_t i = 0;
    for (int32_t row = 0; row <= SCR_Height; row++) {
        uint32_t first = (uint32_t)row * (uint32_t)SCR_Width;
        while (i < KVX_Scene.backdrop.runCount &&
               KVX_Scene.backdrop.runs[i].start + KVX_Scene.backdrop.runs[i].count <= first) {
            i++;
        }
        KVX_Scene.backdrop.rowRun[row] = i;
    }
}

} // namespace

int KVX_InitBackdrop(void) {
    KVX_Scene.backdrop.runs = NULL; // see KVX_Init: nothing of an earlier set-up is still held
    KVX_Scene.backdrop.literals = NULL;
    uint32_t* still = (uint32_t*)malloc(KVX_Pixels * 4);
    uint8_t* written = (uint8_t*)malloc(KVX_Pixels / 8);
    int ok = 0;
    if (still != NULL && written != NULL) {
        // Two markers that differ in every bit: a pixel painted in one of them
        // still differs from the other.
        memset(written, 0, KVX_Pixels / 8);
        KVX_PaintAndMark(still, written, 0x5A5A5A5A);
        KVX_PaintAndMark(still, written, 0xA5A5A5A5);
        KVX_Encode(still, written, NULL, NULL);
        KVX_Scene.backdrop.runs =
            (KVX_BackdropRun*)malloc(KVX_Scene.backdrop.runCount * sizeof(KVX_BackdropRun));
        KVX_Scene.backdrop.literals = (uint32_t*)malloc(KVX_Scene.backdrop.literalCount * 4 + 4);
        if (KVX_Scene.backdrop.runs != NULL && KVX_Scene.backdrop.literals != NULL) {
            KVX_Encode(still, written, KVX_Scene.backdrop.runs, KVX_Scene.backdrop.literals);
            KVX_IndexRows();
            ok = 1;
        }
    }
    free(written);
    free(still);
    if (!ok) {
        KVX_FreeBackdrop();
    }
    return ok;
}

void KVX_FreeBackdrop(void) {
    free(KVX_Scene.backdrop.runs);
    free(KVX_Scene.backdrop.literals);
    KVX_Scene.backdrop.runs = NULL;
    KVX_Scene.backdrop.literals = NULL;
    KVX_Scene.backdrop.runCount = 0;
    KVX_Scene.backdrop.literalCount = 0;
}

uint32_t KVX_BackdropBytes(void) {
    return KVX_Scene.backdrop.runs == NULL
               ? 0
               : KVX_Scene.backdrop.runCount * (uint32_t)sizeof(KVX_BackdropRun) +
                     KVX_Scene.backdrop.literalCount * 4 +
                     (uint32_t)sizeof KVX_Scene.backdrop.rowRun;
}

void KVX_DrawBackdrop(uint32_t* canvas) {
    KVX_DrawBackdropRows(canvas, 0, SCR_Height);
}

// The runs that meet the rows, each cut to them: the same pixels with the same
// values as the whole recording writes there, so any split of the rows into
// bands, drawn band by band, writes what the recording writes at once.
void KVX_DrawBackdropRows(uint32_t* canvas, int32_t top, int32_t bottom) {
    if (KVX_Scene.backdrop.runs == NULL) {
        if (top == 0) {
            KVX_PaintBackdrop(canvas); // all of it, with the first band
        }
        return;
    }
    const uint32_t from = (uint32_t)top * (uint32_t)SCR_Width;
    const uint32_t to = (uint32_t)bottom * (uint32_t)SCR_Width;
    for (uint32_t i = KVX_Scene.backdrop.rowRun[top];
         i < KVX_Scene.backdrop.runCount && KVX_Scene.backdrop.runs[i].start < to; i++) {
        const KVX_BackdropRun& r = KVX_Scene.backdrop.runs[i];
        uint32_t a = r.start > from ? r.start : from;
        uint32_t b = r.start + r.count < to ? r.start + r.count : to;
        if (r.literal < 0) {
            GFX_FillSpan(canvas + a, r.colour, b - a);
        } else {
            GFX_CopySpan(canvas + a, KVX_Scene.backdrop.literals + r.literal + (a - r.start),
                         b - a);
        }
    }
}
