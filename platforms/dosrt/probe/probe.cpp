// hostprobe.exe: a small program for the DPMI host alone, without the scene. It sets VBE mode
// 0x112 through DPMI 0300h, maps the linear frame buffer with 0800h, paints stripes whose colour
// follows a 200 Hz tick counted on the protected-mode vector 1Ch, waits for a key and puts the
// machine back. It prints "hostprobe: ticks N key K" and exits with status 7, so a test can
// tell its normal end from the host's own statuses (1: cannot start, 3: fault). Built with
// PROBE_FAULT it executes an invalid instruction once the mode, the 1Ch handler and the 200 Hz
// timer are set, for the host's fault path.
#include "dos/seam.h"

namespace {

struct RealRegs {
    uint32_t edi, esi, ebp, reserved, ebx, edx, ecx, eax;
    uint16_t flags, es, ds, fs, gs, ip, cs, sp, ss;
} __attribute__((packed));
static_assert(sizeof(RealRegs) == 50, "DPMI real-mode record");

volatile uint32_t Ticks;
volatile uint32_t Breaks;

void TickBody(void) {
    Ticks = Ticks + 1;
    PC_OutByte(0x20, 0x20);
}

void BreakBody(void) {
    Breaks = Breaks + 1;
}

void Int(uint8_t vector, PC_Regs* r) {
    PC_Int(vector, r);
}

void RealInt10(RealRegs* rr) {
    PC_Regs r = {};
    r.eax = 0x0300;
    r.ebx = 0x10;
    r.edi = PC_FlatAddr(rr, sizeof *rr);
    Int(0x31, &r);
}

void SetDivisor(uint16_t d) {
    PC_OutByte(0x43, 0x36);
    PC_OutByte(0x40, (uint8_t)d);
    PC_OutByte(0x40, (uint8_t)(d >> 8));
}

void Print(const char* s) {
    for (; *s != 0; s++) {
        PC_Regs r = {};
        r.eax = 0x0200;
        r.edx = (uint8_t)*s;
        Int(0x21, &r);
    }
}

void PrintNumber(uint32_t v) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    char out[12];
    for (int i = 0; i < n; i++) {
        out[i] = buf[n - 1 - i];
    }
    out[n] = 0;
    Print(out);
}

void GetVector(uint8_t v, uint32_t* off, uint16_t* sel) {
    PC_Regs r = {};
    r.eax = 0x3500u | v;
    Int(0x21, &r);
    *off = r.ebx;
    *sel = r.es;
}

void SetVector(uint8_t v, uint32_t off, uint16_t sel) {
    PC_Regs r = {};
    r.eax = 0x2500u | v;
    r.edx = off;
    r.ds = sel;
    Int(0x21, &r);
}

// Sets mode 0x112 with its linear frame buffer and maps the frame buffer: 0, or the line that
// says why not.
const char* OpenMode(uint32_t* lfb, uint16_t* pitch) {
    PC_Regs r = {};
    r.eax = 0x0100;
    r.ebx = 16;
    Int(0x31, &r);
    if (r.flags & PC_Carry) {
        return "hostprobe: 0100h failed\r\n";
    }
    uint16_t seg = (uint16_t)r.eax;
    RealRegs rr = {};
    rr.eax = 0x4F01;
    rr.ecx = 0x112;
    rr.es = seg;
    RealInt10(&rr);
    const uint8_t* info = (const uint8_t*)PC_FlatPtr((uint32_t)seg * 16, 256);
    uint32_t phys = *(const uint32_t*)(info + 0x28);
    *pitch = *(const uint16_t*)(info + 0x10);
    if ((rr.eax & 0xFFFF) != 0x004F || phys == 0 || !(info[0] & 0x80)) {
        return "hostprobe: no mode 0x112 with a linear frame buffer\r\n";
    }
    rr.eax = 0x4F02;
    rr.ebx = 0x4112;
    RealInt10(&rr);
    r = {};
    r.eax = 0x0800;
    r.ebx = phys >> 16;
    r.ecx = phys & 0xFFFF;
    r.esi = (480u * *pitch) >> 16;
    r.edi = (480u * *pitch) & 0xFFFF;
    Int(0x31, &r);
    *lfb = (r.ebx & 0xFFFF) << 16 | (r.ecx & 0xFFFF);
    return 0;
}

// The vectors 1Ch and 23h as they were, for the end.
struct OldVectors {
    uint32_t tickOff, breakOff;
    uint16_t tickSel, breakSel;
};

void HookVectors(OldVectors* old) {
    uint32_t newOff, breakOff;
    uint16_t newSel, breakSel;
    GetVector(0x1C, &old->tickOff, &old->tickSel);
    GetVector(0x23, &old->breakOff, &old->breakSel);
    PC_HandlerVector(0x1C, TickBody, &newOff, &newSel);
    PC_HandlerVector(0x23, BreakBody, &breakOff, &breakSel);
    SetVector(0x1C, newOff, newSel);
    SetVector(0x23, breakOff, breakSel);
}

// Stripes until a key or a break; the frames painted.
uint32_t PaintUntilKey(uint32_t lfb, uint16_t pitch) {
    uint32_t frames = 0;
    for (;;) {
        PC_Regs r = {};
        r.eax = 0x0B00;
        Int(0x21, &r);
        if ((r.eax & 0xFF) == 0xFF || Breaks != 0) {
            return frames;
        }
        uint32_t colour = 0x00FF0000u >> (8 * ((Ticks / 20) % 3));
        for (uint32_t y = 0; y < 480; y++) {
            uint32_t* row = (uint32_t*)PC_FlatPtr(lfb + y * pitch, 2560);
            for (uint32_t x = 0; x < 640; x++) {
                row[x] = (x / 64 + frames) % 2 ? colour : 0x00FFFFFF;
            }
        }
        frames++;
    }
}

// The key that ended the run, or 0x100 after a break.
uint32_t ReadKey(void) {
    if (Breaks != 0) {
        return 0x100;
    }
    PC_Regs r = {};
    r.eax = 0x0800;
    Int(0x21, &r);
    return r.eax & 0xFF;
}

} // namespace

int DOS_Main(int, char**) {
    uint32_t lfb = 0;
    uint16_t pitch = 0;
    const char* failure = OpenMode(&lfb, &pitch);
    if (failure != 0) {
        Print(failure);
        return 1;
    }
    OldVectors old;
    HookVectors(&old);
    SetDivisor(5965);
#ifdef PROBE_FAULT
    __asm__ volatile("ud2");
#endif
    uint32_t frames = PaintUntilKey(lfb, pitch);
    uint32_t key = ReadKey();
    SetVector(0x1C, old.tickOff, old.tickSel);
    SetVector(0x23, old.breakOff, old.breakSel);
    SetDivisor(0);
    PC_Regs r = {};
    r.eax = 0x0003;
    Int(0x10, &r);
    Print("hostprobe: ticks ");
    PrintNumber(Ticks);
    Print(" frames ");
    PrintNumber(frames);
    Print(" key ");
    PrintNumber(key);
    Print("\r\n");
    return 7;
}
