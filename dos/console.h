// DOS services of the program: console keys, interrupt vectors, Ctrl-C, the time of day.
#ifndef DOS_CONSOLE_H
#define DOS_CONSOLE_H

#include <stdint.h>

#include "timer.h"

// Set by the Ctrl-C / Ctrl-Break handler; the loop ends on it like on a key.
extern volatile int DOS_BreakSeen;
// The Ctrl-C handler that was in place, and whether ours is.
extern TIMER_FarPtr DOS_OldBreak;
extern int DOS_BreakHooked;

// 1 when a character is waiting on standard input (function 0Bh).
int DOS_KeyWaiting(void);
// Reads one character without echo (function 08h).
uint8_t DOS_ReadChar(void);
// Reads the waiting key whole: a 0 and the scan code that follows it count as one key.
void DOS_ConsumeKey(void);
// Writes a line (and CR LF) to standard output, character by character.
void DOS_PrintLine(const char* text);
// Functions 35h and 25h; 0 when the host refuses.
int DOS_GetVector(uint8_t vector, TIMER_FarPtr* out);
int DOS_SetVector(uint8_t vector, TIMER_FarPtr handler);
// Takes over Ctrl-C / Ctrl-Break (interrupt 0x23) so that DOS does not end the program while
// the timer is hooked (0 when the host refuses); DOS_UnhookBreak puts the old handler back.
int DOS_HookBreak(void);
void DOS_UnhookBreak(void);
// Sets the BIOS time-of-day count again from the real-time clock. 1 when done.
int DOS_ResetClock(void);
// Every value of this module back to what it is when the program is loaded.
void DOS_ResetConsole(void);

#endif
