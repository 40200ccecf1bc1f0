#include "console.h"

#include "dpmi.h"
#include "seam.h"

volatile int DOS_BreakSeen;
TIMER_FarPtr DOS_OldBreak;
int DOS_BreakHooked;

void DOS_ResetConsole(void) {
    DOS_BreakSeen = 0;
    DOS_OldBreak = TIMER_FarPtr{};
    DOS_BreakHooked = 0;
}

static uint32_t DOS_Call(uint32_t eax, uint32_t edx) {
    PC_Regs r = {};
    r.eax = eax;
    r.edx = edx;
    PC_Int(0x21, &r);
    return r.eax;
}

int DOS_KeyWaiting(void) {
    return (DOS_Call(0x0B00, 0) & 0xFF) == 0xFF;
}

uint8_t DOS_ReadChar(void) {
    return (uint8_t)DOS_Call(0x0800, 0);
}

void DOS_ConsumeKey(void) {
    // Function and cursor keys arrive as 0 and a scan code; leaving the second half queued
    // would hand a stray character to the prompt. The test keeps a lost half from blocking.
    if (DOS_ReadChar() == 0 && DOS_KeyWaiting()) {
        DOS_ReadChar();
    }
}

void DOS_PrintLine(const char* text) {
    for (; *text; text++) {
        DOS_Call(0x0200, (uint8_t)*text);
    }
    DOS_Call(0x0200, '\r');
    DOS_Call(0x0200, '\n');
}

int DOS_GetVector(uint8_t vector, TIMER_FarPtr* out) {
    PC_Regs r = {};
    r.eax = 0x3500 | vector;
    PC_Int(0x21, &r);
    if (r.flags & PC_Carry) {
        return 0;
    }
    out->offset = r.ebx;
    out->selector = r.es;
    return 1;
}

int DOS_SetVector(uint8_t vector, TIMER_FarPtr handler) {
    PC_Regs r = {};
    r.eax = 0x2500 | vector;
    r.edx = handler.offset;
    r.ds = handler.selector;
    PC_Int(0x21, &r);
    return (r.flags & PC_Carry) ? 0 : 1;
}

// Runs inside DOS when it sees Ctrl-C or Ctrl-Break; returning with IRETD lets DOS carry on.
static void DOS_BreakHandler(void) {
    DOS_BreakSeen = 1;
}

int DOS_HookBreak(void) {
    if (!DOS_GetVector(0x23, &DOS_OldBreak)) {
        return 0;
    }
    TIMER_FarPtr handler;
    PC_HandlerVector(0x23, DOS_BreakHandler, &handler.offset, &handler.selector);
    DOS_BreakHooked = DOS_SetVector(0x23, handler);
    return DOS_BreakHooked;
}

void DOS_UnhookBreak(void) {
    if (DOS_BreakHooked && DOS_SetVector(0x23, DOS_OldBreak)) {
        DOS_BreakHooked = 0;
    }
}

static int DOS_FromBcd(uint8_t bcd, int limit) {
    int high = bcd >> 4, low = bcd & 15;
    if (high > 9 || low > 9 || high * 10 + low >= limit) {
        return -1;
    }
    return high * 10 + low;
}

int DOS_ResetClock(void) {
    RealModeRegs r;
    memset(&r, 0, sizeof r);
    r.eax = 0x0200; // INT 1Ah 02h: read the real-time clock (BCD)
    if (!DPMI_RealInt(0x1A, &r) || (r.flags & PC_Carry)) {
        return 0;
    }
    int hours = DOS_FromBcd((uint8_t)(r.ecx >> 8), 24);
    int minutes = DOS_FromBcd((uint8_t)r.ecx, 60);
    int seconds = DOS_FromBcd((uint8_t)(r.edx >> 8), 60);
    if (hours < 0 || minutes < 0 || seconds < 0) {
        return 0;
    }
    // 1193180 / 65536 counts a second = 18 + 13532 / 65536, kept in 32 bits.
    uint32_t s = (uint32_t)(hours * 3600 + minutes * 60 + seconds);
    uint32_t count = s * 18 + ((s * 13532) >> 16);
    memset(&r, 0, sizeof r);
    r.eax = 0x0100; // INT 1Ah 01h: set the tick count (and clear the midnight flag)
    r.ecx = count >> 16;
    r.edx = count & 0xFFFF;
    return DPMI_RealInt(0x1A, &r);
}
