// The 200 Hz time base: channel 0 of the 8253/8254 and the BIOS user tick, interrupt 0x1C.
#ifndef DOS_TIMER_H
#define DOS_TIMER_H

#include <stdint.h>

// A protected-mode far pointer as DOS functions 35h and 25h take it.
struct TIMER_FarPtr {
    uint32_t offset;
    uint16_t selector;
};

enum { TIMER_Rate = 200 };

// Ticks counted by TIMER_Handler; never reset, wraps modulo 2^32.
extern volatile uint32_t TIMER_Ticks;
extern TIMER_FarPtr TIMER_OldVector;

// 1 when interrupt 0x1C is hooked and the timer runs at 200 Hz; 0 (nothing changed) when the
// vector could not be read or set.
int TIMER_Install(void);
// Puts the old vector back and the divisor to 0xFFFF; 0 when the vector could not be set.
int TIMER_Remove(void);
uint32_t TIMER_GetTicks(void);
void TIMER_SetRate(int32_t rate);
void TIMER_SetDivisor(uint16_t divisor);
// The body of the tick handler; the seam's interrupt entry and exit run it.
void TIMER_Handler(void);
// Every value of the timer module back to what it is when the program is loaded.
void TIMER_Reset(void);

#endif
