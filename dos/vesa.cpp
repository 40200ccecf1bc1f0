// VBE through DPMI: every VBE call is a simulated real-mode INT 10h with VESA_Regs, whose
// buffers live in conventional memory. The status checks (carry, AX = 0x004F, linear frame
// buffer, a frame buffer address, enough video memory) keep a refused call from turning into
// a copy to a wrong address.
#include "vesa.h"

#include "seam.h"

// Offsets of the block fields that are read.
enum {
    VBE_VideoModePtr = 0x0E,
    VBE_TotalMemory = 0x12,
    VBE_ModeAttributes = 0x00,
    VBE_BytesPerScanLine = 0x10,
    VBE_XResolution = 0x12,
    VBE_YResolution = 0x14,
    VBE_BitsPerPixel = 0x19,
    VBE_PhysBasePtr = 0x28,
    VBE_AttrLinear = 0x0080,
};

RealModeRegs VESA_Regs;
int VESA_RowByRow;
VESA_RowConverter VESA_Converter;
uint16_t VESA_Mode;
const char* VESA_Error;

static DosBuffer VESA_InfoBuffer; // 32 paragraphs: the VbeInfoBlock
static uint32_t VESA_InfoFlat;
static DosBuffer VESA_ModeBuffer; // 16 paragraphs: the ModeInfoBlock last queried
static uint32_t VESA_ModeFlat;
static uint32_t VESA_FrameBuffer; // flat address of the mapped linear frame buffer
uint32_t VESA_RowsPresented;
uint32_t VESA_PixelsWritten;
// The image whose every row the screen shows as it was last presented, or 0.
static const uint32_t* VESA_Shown;
// At 24 bits per pixel: the canvas as the screen shows it, in its own 32-bit pixels
// (VESA_ShadowPixels of them), so that a present packs only the spans that differ. Taken
// from the heap by the first VESA_BlitRows, once the scene holds what it keeps.
static uint32_t* VESA_Shadow;
static uint32_t VESA_ShadowPixels;
static int VESA_ShadowRefused; // the heap had no room for it: every row goes out
static int VESA_ShadowHeld;    // it equals VESA_Shown, every row

static char VESA_Message[128];
static uint32_t VESA_MessageLength;

void VESA_Reset(void) {
    VESA_Regs = RealModeRegs{};
    VESA_RowByRow = 0;
    VESA_Converter = 0;
    VESA_Mode = 0;
    VESA_Error = 0;
    VESA_InfoBuffer = DosBuffer{};
    VESA_InfoFlat = 0;
    VESA_ModeBuffer = DosBuffer{};
    VESA_ModeFlat = 0;
    VESA_FrameBuffer = 0;
    VESA_RowsPresented = 0;
    VESA_PixelsWritten = 0;
    VESA_Shown = 0;
    VESA_Shadow = 0;
    VESA_ShadowPixels = 0;
    VESA_ShadowRefused = 0;
    VESA_ShadowHeld = 0;
    VESA_Message[0] = 0;
    VESA_MessageLength = 0;
}

static uint16_t VESA_Peek16(uint32_t flat) {
    uint16_t v;
    memcpy(&v, PC_FlatPtr(flat, 2), 2);
    return v;
}

static uint32_t VESA_Peek32(uint32_t flat) {
    uint32_t v;
    memcpy(&v, PC_FlatPtr(flat, 4), 4);
    return v;
}

static uint8_t VESA_Peek8(uint32_t flat) {
    return *(const uint8_t*)PC_FlatPtr(flat, 1);
}

static void VESA_Say(const char* text) {
    while (*text && VESA_MessageLength + 1 < sizeof(VESA_Message)) {
        VESA_Message[VESA_MessageLength++] = *text++;
    }
    VESA_Message[VESA_MessageLength] = 0;
    VESA_Error = VESA_Message;
}

static void VESA_SayNumber(uint32_t value, uint32_t base, int minDigits) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 || n < minDigits);
    char text[13];
    for (int i = 0; i < n; i++) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = 0;
    VESA_Say(text);
}

static void VESA_Fail(const char* before, uint16_t mode, const char* after) {
    VESA_MessageLength = 0;
    VESA_Say("trackdos: ");
    VESA_Say(before);
    if (mode != 0) {
        VESA_Say("0x");
        VESA_SayNumber(mode, 16, 3);
    }
    VESA_Say(after);
}

// One VBE function through the host; 0 unless both the host and the BIOS report success.
static int VESA_Call(void) {
    if (!DPMI_RealInt(0x10, &VESA_Regs)) {
        return 0;
    }
    return (VESA_Regs.eax & 0xFFFF) == 0x004F;
}

static int VESA_GetInfo(void) {
    if (!DPMI_AllocDos(32, &VESA_InfoBuffer) || !DPMI_AllocDos(16, &VESA_ModeBuffer)) {
        VESA_Fail("not enough conventional memory for the VESA BIOS buffers", 0, "");
        return 0;
    }
    VESA_InfoFlat = (uint32_t)VESA_InfoBuffer.segment * 16;
    VESA_ModeFlat = (uint32_t)VESA_ModeBuffer.segment * 16;
    VESA_Regs.eax = 0x4F00;
    VESA_Regs.edi = 0;
    VESA_Regs.es = VESA_InfoBuffer.segment;
    if (!VESA_Call()) {
        VESA_Fail("no VESA BIOS extensions (VBE function 4F00h failed)", 0, "");
        return 0;
    }
    uint32_t far = VESA_Peek32(VESA_InfoFlat + VBE_VideoModePtr);
    uint32_t flat = (far >> 16) * 16 + (far & 0xFFFF);
    memcpy(PC_FlatPtr(VESA_InfoFlat + VBE_VideoModePtr, 4), &flat, 4);
    return 1;
}

static uint16_t VESA_FindMode(int32_t width, int32_t height, uint8_t bitsPerPixel) {
    VESA_RowByRow = 0;
    uint32_t list = VESA_Peek32(VESA_InfoFlat + VBE_VideoModePtr);
    for (uint32_t i = 0;; i++) {
        uint16_t mode = VESA_Peek16(list + i * 2);
        if (mode == 0xFFFF) {
            return 0;
        }
        VESA_Regs.eax = 0x4F01;
        VESA_Regs.ecx = mode;
        VESA_Regs.edi = 0;
        VESA_Regs.es = VESA_ModeBuffer.segment;
        // A mode whose information cannot be read leaves the buffer meaningless: skip it.
        if (!VESA_Call()) {
            continue;
        }
        uint32_t x = VESA_Peek16(VESA_ModeFlat + VBE_XResolution);
        uint32_t y = VESA_Peek16(VESA_ModeFlat + VBE_YResolution);
        uint8_t bpp = VESA_Peek8(VESA_ModeFlat + VBE_BitsPerPixel);
        if ((int64_t)x != width || (int64_t)y != height || bpp != bitsPerPixel) {
            continue;
        }
        uint32_t rowBytes = x * bpp / 8;
        VESA_RowByRow = VESA_Peek16(VESA_ModeFlat + VBE_BytesPerScanLine) != rowBytes;
        return mode;
    }
}

static uint32_t VESA_MapFrameBuffer(void) {
    uint32_t physical = VESA_Peek32(VESA_ModeFlat + VBE_PhysBasePtr);
    uint32_t size = (uint32_t)VESA_Peek16(VESA_InfoFlat + VBE_TotalMemory) * 65536;
    return DPMI_MapPhysical(physical, size);
}

// Whether the chosen mode can take the copy at all; sets VESA_Error when not.
static int VESA_CheckMode(uint16_t mode) {
    uint16_t attributes = VESA_Peek16(VESA_ModeFlat + VBE_ModeAttributes);
    uint64_t x = VESA_Peek16(VESA_ModeFlat + VBE_XResolution);
    uint64_t y = VESA_Peek16(VESA_ModeFlat + VBE_YResolution);
    uint64_t pitch = VESA_Peek16(VESA_ModeFlat + VBE_BytesPerScanLine);
    uint64_t rowBytes = x * VESA_Peek8(VESA_ModeFlat + VBE_BitsPerPixel) / 8;
    uint64_t memory = (uint64_t)VESA_Peek16(VESA_InfoFlat + VBE_TotalMemory) * 65536;
    if (!(attributes & VBE_AttrLinear)) {
        VESA_Fail("VBE mode ", mode, " has no linear frame buffer");
        return 0;
    }
    if (VESA_Peek32(VESA_ModeFlat + VBE_PhysBasePtr) == 0) {
        VESA_Fail("VBE mode ", mode, " reports no frame buffer address");
        return 0;
    }
    if (pitch < rowBytes) {
        VESA_Fail("VBE mode ", mode, " reports scan lines shorter than its pixels");
        return 0;
    }
    if ((y - 1) * pitch + rowBytes > memory) {
        VESA_Fail("VBE mode ", mode, " needs more video memory than the adapter reports");
        return 0;
    }
    return 1;
}

int VESA_SetMode(uint16_t mode) {
    if (!VESA_CheckMode(mode)) {
        return 0;
    }
    // Bit 14: the linear frame buffer; bit 15: keep video memory (the black frame clears it).
    VESA_Regs.eax = 0x4F02;
    VESA_Regs.ebx = mode | 0xC000;
    if (!VESA_Call()) {
        VESA_Fail("the video BIOS could not set VBE mode ", mode, "");
        return 0;
    }
    VESA_Mode = mode;
    // Video memory was kept by the mode set: nothing on the screen is known.
    VESA_Shown = 0;
    VESA_FrameBuffer = VESA_MapFrameBuffer();
    if (VESA_FrameBuffer == 0) {
        VESA_TextMode();
        VESA_Mode = 0;
        VESA_Fail("the frame buffer of VBE mode ", mode, " could not be mapped");
        return 0;
    }
    return 1;
}

// The mode of width x height at depth bits per pixel, or at 24 when depth is 32 and there is
// none at 32, set and mapped. Returns 0 on success and 1 on failure (VESA_Error says why);
// VESA_Open turns that into its own 1 on success.
static int VESA_SetBestMode(int32_t width, int32_t height, int32_t depth) {
    uint16_t m = VESA_FindMode(width, height, (uint8_t)depth);
    VESA_Converter = VESA_Copy32;
    if (m != 0) {
        return VESA_SetMode(m) ? 0 : 1;
    }
    if (depth == 32) {
        m = VESA_FindMode(width, height, 24);
        VESA_Converter = VESA_Pack24;
        if (m != 0) {
            return VESA_SetMode(m) ? 0 : 1;
        }
    }
    VESA_Fail("no ", 0, "");
    VESA_SayNumber((uint32_t)width, 10, 1);
    VESA_Say(" x ");
    VESA_SayNumber((uint32_t)height, 10, 1);
    VESA_Say(" mode at ");
    VESA_SayNumber((uint32_t)depth, 10, 1);
    VESA_Say(depth == 32 ? " or 24 bits per pixel" : " bits per pixel");
    return 1;
}

int VESA_Open(int32_t width, int32_t height, int32_t depth) {
    VESA_Error = 0;
    VESA_Shown = 0;
    if (!VESA_GetInfo()) {
        return 0;
    }
    return VESA_SetBestMode(width, height, depth) == 0;
}

// A present: VESA_Blit (the whole image) and VESA_BlitRows (the rows a frame may have
// changed) both run VESA_CopyFrame, which writes a block of pixels (VESA_CopyPixels) or, at
// 24 bits per pixel with the shadow, each row's spans that differ (VESA_CopyChangedSpans).

// Pixels start .. start + count - 1 of the image (a row-major index) onto the screen: one
// block where the scan lines are contiguous, else row by row.
static void VESA_CopyPixels(const uint32_t* image, uint32_t start, uint32_t count,
                            VESA_RowConverter converter) {
    uint32_t bytesPerPixel = VESA_Peek8(VESA_ModeFlat + VBE_BitsPerPixel) / 8;
    uint32_t x = VESA_Peek16(VESA_ModeFlat + VBE_XResolution);
    uint32_t pitch = VESA_Peek16(VESA_ModeFlat + VBE_BytesPerScanLine);
    if (!VESA_RowByRow) {
        converter(PC_FlatPtr(VESA_FrameBuffer + start * bytesPerPixel, count * bytesPerPixel),
                  image + start, count);
        return;
    }
    while (count > 0) {
        uint32_t row = start / x, column = start % x;
        uint32_t n = x - column < count ? x - column : count;
        converter(
            PC_FlatPtr(VESA_FrameBuffer + row * pitch + column * bytesPerPixel, n * bytesPerPixel),
            image + start, n);
        start += n;
        count -= n;
    }
}

// How many of the first `count` pixels at a and b are equal (same == 1), or differ
// (same == 0). On the DOS machine one `repe cmpsd` or `repne cmpsd`: a string instruction,
// which an emulator runs far faster than a loop of compares.
static uint32_t VESA_Run(const uint32_t* a, const uint32_t* b, uint32_t count, int same) {
#if defined(__i386__) && !__STDC_HOSTED__
    if (count == 0) {
        return 0;
    }
    uint32_t left = count;
    int stopped; // on a word that ended the run, rather than at the end
    if (same) {
        __asm__ volatile("repe cmpsl"
                         : "+S"(a), "+D"(b), "+c"(left), "=@ccnz"(stopped)
                         :
                         : "memory");
    } else {
        __asm__ volatile("repne cmpsl"
                         : "+S"(a), "+D"(b), "+c"(left), "=@ccz"(stopped)
                         :
                         : "memory");
    }
    // The count goes down for the word that stopped it too.
    return count - left - (stopped ? 1 : 0);
#else
    uint32_t n = 0;
    while (n < count && (a[n] == b[n]) == (same != 0)) {
        n++;
    }
    return n;
#endif
}

// Spans of differing pixels closer than this are written as one: packing the equal pixels
// between costs less than another span's calls and compares. (In DOSBox-X 4 to 16 came out
// alike, 32 and more slower.)
enum { VESA_SpanGap = 8 };

// Row `row` of the image (x pixels) onto the screen at 24 bits per pixel, only the spans
// that differ from the shadow, each widened to whole groups of four pixels (the packer's
// fast form, three whole words each), and the shadow updated by the same spans.
static void VESA_CopyChangedSpans(const uint32_t* image, uint32_t row, uint32_t x, uint32_t pitch,
                                  VESA_RowConverter converter) {
    const uint32_t* s = image + row * x;
    uint32_t* h = VESA_Shadow + row * x;
    uint32_t line = VESA_FrameBuffer + row * pitch;
    uint32_t i = VESA_Run(s, h, x, 1);
    while (i < x) {
        uint32_t first = i, end;
        for (;;) {
            i += VESA_Run(s + i, h + i, x - i, 0);
            end = i; // the span's end so far; i moves on to the next difference
            i += VESA_Run(s + i, h + i, x - i, 1);
            if (i == x || i - end >= VESA_SpanGap) {
                break;
            }
        }
        first &= ~3u;
        end = (end + 3) & ~3u;
        if (end > x) {
            end = x;
        }
        converter(PC_FlatPtr(line + first * 3, (end - first) * 3), s + first, end - first);
        VESA_Copy32(h + first, s + first, end - first);
        VESA_PixelsWritten += end - first;
    }
}

// The shadow for an image of `pixels` pixels at 24 bits per pixel, taken from the heap the
// first time when `take`: 1 when there is one.
static int VESA_HaveShadow(uint32_t pixels, int take) {
    if (VESA_Peek8(VESA_ModeFlat + VBE_BitsPerPixel) != 24) {
        return 0;
    }
    if (VESA_Shadow == 0 && take && !VESA_ShadowRefused) {
        VESA_Shadow = (uint32_t*)malloc((size_t)pixels * 4);
        VESA_ShadowRefused = VESA_Shadow == 0;
        VESA_ShadowPixels = VESA_Shadow ? pixels : 0;
        VESA_ShadowHeld = 0;
    }
    return VESA_Shadow != 0 && pixels <= VESA_ShadowPixels;
}

// Rows top .. bottom - 1 go out, as one block where the scan lines are contiguous; every
// row when the screen does not show this image as last presented (after a mode set, or
// after another image). At 24 bits per pixel with a shadow that holds what the screen shows,
// only the spans of those rows that differ from it.
static void VESA_CopyFrame(const uint32_t* image, int32_t byteCount, int32_t top, int32_t bottom,
                           VESA_RowConverter converter, int takeShadow) {
    uint32_t x = VESA_Peek16(VESA_ModeFlat + VBE_XResolution);
    uint32_t y = VESA_Peek16(VESA_ModeFlat + VBE_YResolution);
    uint32_t rows = x == 0 || byteCount <= 0 ? 0 : (uint32_t)byteCount / 4 / x;
    if (rows > y) {
        rows = y;
    }
    if (image != VESA_Shown) {
        top = 0;
        bottom = (int32_t)rows;
    }
    if (top < 0) {
        top = 0;
    }
    if (bottom > (int32_t)rows) {
        bottom = (int32_t)rows;
    }
    const int shadow = rows == y && VESA_HaveShadow(rows * x, takeShadow);
    const int spans = shadow && VESA_ShadowHeld && image == VESA_Shown;
    VESA_RowsPresented = 0;
    VESA_PixelsWritten = 0;
    if (top < bottom) {
        if (spans) {
            uint32_t pitch = VESA_Peek16(VESA_ModeFlat + VBE_BytesPerScanLine);
            for (int32_t r = top; r < bottom; r++) {
                VESA_CopyChangedSpans(image, (uint32_t)r, x, pitch, converter);
            }
        } else {
            VESA_CopyPixels(image, (uint32_t)top * x, (uint32_t)(bottom - top) * x, converter);
            VESA_PixelsWritten = (uint32_t)(bottom - top) * x;
        }
        VESA_RowsPresented = (uint32_t)(bottom - top);
    }
    // The screen now shows the image in every row (those left out had not changed): so
    // does the shadow, refreshed whole where it was not kept up.
    if (shadow && !spans) {
        VESA_Copy32(VESA_Shadow, image, rows * x);
    }
    VESA_ShadowHeld = shadow;
    // Every row of the screen now shows the image (those left out had not changed), unless
    // the image is shorter than the screen.
    VESA_Shown = rows == y ? image : 0;
}

void VESA_Blit(const uint32_t* image, int32_t byteCount) {
    VESA_CopyFrame(image, byteCount, 0, 0x7FFFFFFF, VESA_Converter, 0);
}

void VESA_BlitRows(const uint32_t* image, int32_t byteCount, int32_t top, int32_t bottom) {
    VESA_CopyFrame(image, byteCount, top, bottom, VESA_Converter, 1);
}

uint32_t VESA_TextMode(void) {
    PC_Regs r = {};
    r.eax = 0x0003;
    PC_Int(0x10, &r);
    VESA_Mode = 0;
    VESA_Shown = 0;
    return r.eax;
}

void VESA_Copy32(void* dst, const void* src, uint32_t count) {
#if defined(__i386__) && !__STDC_HOSTED__
    // One string move for the whole block: the runtime's memcpy is a loop of several
    // instructions a word.
    __asm__ volatile("rep movsl" : "+D"(dst), "+S"(src), "+c"(count) : : "memory");
#else
    memcpy(dst, src, count * 4);
#endif
}

// Groups of four pixels as three 32-bit words each. On the DOS machine, where an emulator
// counts instructions, each word is two pixels joined by one double shift, two groups a
// turn: about fourteen instructions a group where the compiler's masks and ors take
// twenty-six.
static void VESA_Pack24Words(uint8_t* d, const uint32_t* s, uint32_t groups) {
#if defined(__i386__) && !__STDC_HOSTED__
    // Two groups a turn of the loop.
    uint32_t pairs = groups / 2;
    if (pairs != 0) {
        __asm__ volatile("1:\n\t"
                         "movl 0(%%esi), %%eax\n\t"
                         "movl 4(%%esi), %%edx\n\t"
                         "shll $8, %%eax\n\t"
                         "shrdl $8, %%edx, %%eax\n\t" // pixel 0, blue of 1
                         "movl %%eax, 0(%%edi)\n\t"
                         "movl 8(%%esi), %%eax\n\t"
                         "shll $8, %%edx\n\t"
                         "shrdl $16, %%eax, %%edx\n\t" // green and red of 1, blue and green of 2
                         "movl %%edx, 4(%%edi)\n\t"
                         "movl 12(%%esi), %%edx\n\t"
                         "shll $8, %%eax\n\t"
                         "shrdl $24, %%edx, %%eax\n\t" // red of 2, pixel 3
                         "movl %%eax, 8(%%edi)\n\t"
                         "movl 16(%%esi), %%eax\n\t"
                         "movl 20(%%esi), %%edx\n\t"
                         "shll $8, %%eax\n\t"
                         "shrdl $8, %%edx, %%eax\n\t" // the same for pixels 4 to 7
                         "movl %%eax, 12(%%edi)\n\t"
                         "movl 24(%%esi), %%eax\n\t"
                         "shll $8, %%edx\n\t"
                         "shrdl $16, %%eax, %%edx\n\t"
                         "movl %%edx, 16(%%edi)\n\t"
                         "movl 28(%%esi), %%edx\n\t"
                         "shll $8, %%eax\n\t"
                         "shrdl $24, %%edx, %%eax\n\t"
                         "movl %%eax, 20(%%edi)\n\t"
                         "addl $32, %%esi\n\t"
                         "addl $24, %%edi\n\t"
                         "decl %%ecx\n\t"
                         "jnz 1b"
                         : "+S"(s), "+D"(d), "+c"(pairs)
                         :
                         : "eax", "edx", "memory", "cc");
    }
    groups %= 2;
#endif
    for (; groups > 0; groups--, d += 12, s += 4) {
        uint32_t w0 = (s[0] & 0xFFFFFFu) | s[1] << 24;
        uint32_t w1 = (s[1] >> 8 & 0xFFFFu) | s[2] << 16;
        uint32_t w2 = (s[2] >> 16 & 0xFFu) | s[3] << 8;
        __builtin_memcpy(d, &w0, 4);
        __builtin_memcpy(d + 4, &w1, 4);
        __builtin_memcpy(d + 8, &w2, 4);
    }
}

// Pixels become their low three bytes, in order: eight pixels as three 64-bit words where
// the machine has 64-bit registers, four pixels as three 32-bit words elsewhere, then the
// rest byte by byte. Each word is stored straight from a register (a wider store made of
// narrower halves in memory would wait for them), as one unaligned store: the compiler's
// own copy, which the DOS build's -fno-builtin would otherwise turn into a call a word.
void VESA_Pack24(void* dst, const void* src, uint32_t count) {
    uint8_t* d = (uint8_t*)dst;
    const uint32_t* s = (const uint32_t*)src;
#if UINTPTR_MAX > 0xFFFFFFFFu
    for (; count >= 8; count -= 8, d += 24, s += 8) {
        uint64_t p[8];
        for (int i = 0; i < 8; i++) {
            p[i] = s[i] & 0xFFFFFFu;
        }
        uint64_t q0 = p[0] | p[1] << 24 | p[2] << 48;
        uint64_t q1 = p[2] >> 16 | p[3] << 8 | p[4] << 32 | p[5] << 56;
        uint64_t q2 = p[5] >> 8 | p[6] << 16 | p[7] << 40;
        __builtin_memcpy(d, &q0, 8);
        __builtin_memcpy(d + 8, &q1, 8);
        __builtin_memcpy(d + 16, &q2, 8);
    }
#endif
    VESA_Pack24Words(d, s, count / 4);
    d += count / 4 * 12;
    s += count / 4 * 4;
    count %= 4;
    for (; count > 0; count--, d += 3, s++) {
        d[0] = (uint8_t)*s;
        d[1] = (uint8_t)(*s >> 8);
        d[2] = (uint8_t)(*s >> 16);
    }
}
