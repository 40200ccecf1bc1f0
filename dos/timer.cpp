/*
 * Counts ticks by hooking interrupt 0x1C and reprogramming timer channel 0; TIMER_Install saves
 * the old vector that TIMER_Remove puts back, so it must run first.
 */
#include "timer.h"

#include "console.h"
#include "seam.h"

volatile uint32_t TIMER_Ticks;
TIMER_FarPtr TIMER_OldVector;

void TIMER_Reset(void) {
    TIMER_Ticks = 0;
    TIMER_OldVector = TIMER_FarPtr{};
}

void TIMER_SetDivisor(uint16_t divisor) {
    PC_OutByte(0x43, 0x36); // channel 0, low byte then high byte, mode 3, binary
    PC_OutByte(0x40, (uint8_t)(divisor & 0xFF));
    PC_OutByte(0x40, (uint8_t)(divisor >> 8));
}

void TIMER_SetRate(int32_t rate) {
    // A rate of 200 gives 5965; below 19 the quotient no longer fits 16 bits.
    TIMER_SetDivisor((uint16_t)(1193180 / rate));
}

uint32_t TIMER_GetTicks(void) {
    return TIMER_Ticks;
}

void TIMER_Handler(void) {
    TIMER_Ticks = TIMER_Ticks + 1;
    PC_OutByte(0x20, 0x20); // non-specific end of interrupt to the master 8259
}

int TIMER_Install(void) {
    if (!DOS_GetVector(0x1C, &TIMER_OldVector)) {
        return 0;
    }
    TIMER_FarPtr handler;
    PC_HandlerVector(0x1C, TIMER_Handler, &handler.offset, &handler.selector);
    if (!DOS_SetVector(0x1C, handler)) {
        return 0;
    }
    // Comes last, so a failed hook leaves the divisor untouched.
    TIMER_SetRate(TIMER_Rate);
    return 1;
}

int TIMER_Remove(void) {
    int restored = DOS_SetVector(0x1C, TIMER_OldVector);
    // About 18.2 Hz, set even when restoring the vector failed.
    TIMER_SetDivisor(0xFFFF);
    return restored;
}
