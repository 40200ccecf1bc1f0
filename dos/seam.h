// The seam between the DOS host and the machine it runs on.
//
// Everything in dos/ above this header is the same code in the real DOS program (32-bit flat
// protected mode under a DPMI 0.9 host) and in the simulated PC of platforms/dossim/, which
// the tests and trackdos-sim run on Linux. Each side implements the functions below once:
//   - the real side in a few lines of inline assembly (pointers ARE flat addresses there);
//   - the simulated side in platforms/dossim/ (flat addresses index a reserved 4 GiB range of
//     which only the parts a real PC would have are accessible, so a stray write faults).
//
// Contracts
//
// PC_Int(vector, regs)
//   Issues the software interrupt `vector` from protected mode. Only 0x10 (video BIOS, passed on
//   by the host), 0x21 (DOS, passed on by the host) and 0x31 (DPMI) are used. Every field of
//   *regs is loaded into its register before the interrupt and every field is written back with
//   the register's value afterwards. The interrupt is issued with the carry flag clear, and
//   `flags` receives EFLAGS as the interrupt left them (bit 0 = carry, a failed DPMI call).
//   `ds` and `es` are loaded into DS and ES for the interrupt; 0 stands for the program's own
//   data selector (the zero-based flat selector), so a caller that does not care leaves them 0.
//   After the call the program's own DS and ES are back in place; `ds` and `es` in the record
//   hold what the interrupt left in DS and ES (for example the selector of DOS function 35h).
//   Example, DPMI 0300h: EAX = 0x0300, BL = the real-mode interrupt, BH = 0, CX = 0,
//   ES:EDI = the 50-byte real-mode register record: es = 0 (own data selector, base 0) and
//   edi = PC_FlatAddr(&record, 50). The host reads the record there and writes the real-mode
//   registers back into it.
//
// PC_OutByte(port, value)
//   Writes one byte to an I/O port (0x43 and 0x40: the 8253/8254 timer; 0x20: the 8259).
//
// PC_FlatPtr(flat, size)
//   A pointer through which C code reaches the `size` bytes at the 32-bit flat (linear) address
//   `flat`: conventional memory at segment * 16 + offset, the BIOS ROM, a linear address that
//   DPMI 0800h returned. Real side: (void*)flat; `size` is only a hint for the simulation. The
//   pointer is valid until the next seam call.
//
// PC_FlatAddr(object, size)
//   The flat address of `size` bytes of the program's own memory (a static or heap object),
//   for a record handed to the platform by address (the 0300h register record). Real side:
//   (uint32_t)object.
//
// PC_HandlerVector(vector, body, &offset, &selector)
//   The protected-mode far pointer (32-bit offset, 16-bit code selector) to store with DOS
//   function 25h for `vector` (0x1C: timer tick; 0x23: Ctrl-C / Ctrl-Break), under which the
//   seam's interrupt entry runs `body`. The entry saves all general registers and DS, ES, FS,
//   GS, loads DS and ES with the program's data selector, clears the direction flag and calls
//   body() as an ordinary C function; the exit restores the registers and returns with a 32-bit
//   interrupt return (IRETD). The entry sends no end-of-interrupt: the body does that itself when
//   it needs to. A body is short, takes no address of a local (the host may run it on a stack of
//   its own) and may call PC_OutByte. One body per vector; calling again replaces it.
//
// The program and its runtime
//   The runtime calls `int DOS_Main(int argc, char** argv)` (dos/trackdos.h) once and ends the
//   program with DOS function 4Ch, AL = its result. Platform services that dos/ issues:
//   INT 21h: 02h (display a character, for the one-line failure message), 08h, 0Bh, 25h, 35h
//            (vectors 0x1C and 0x23, protected-mode vectors under the host);
//   INT 10h: AX = 0003h (text mode), straight from protected mode;
//   INT 31h: 0100h, 0300h (real-mode INT 10h for VBE 4F00h/4F01h/4F02h and INT 1Ah for
//            02h "read the real-time clock" / 01h "set the tick count"), 0800h.
//   The protected-mode INT 23h handler returns with IRETD: the host or DOS then carries on
//   without terminating the program (the program notes the break and ends through its normal
//   end).
//
// What dos/ code may use besides this header: <stdint.h>, <stddef.h>, and from the C library
// exactly malloc, memset and memcpy (declared below). No other library call, no exceptions, no
// RTTI, no static constructors. Pointers are 32 bits on the real side and 64 in the simulation:
// every flat address is a uint32_t and reaches memory only through PC_FlatPtr.
#ifndef DOS_SEAM_H
#define DOS_SEAM_H

#include <stddef.h>
#include <stdint.h>

#if defined(__STDC_HOSTED__) && __STDC_HOSTED__
#include <stdlib.h>
#include <string.h>
#else
extern "C" {
void* malloc(size_t size);
void* memset(void* dst, int value, size_t count);
void* memcpy(void* dst, const void* src, size_t count);
}
#endif

// Registers of a protected-mode software interrupt; all in and out (see above).
struct PC_Regs {
    uint32_t eax, ebx, ecx, edx, esi, edi, ebp;
    uint16_t ds, es;
    uint32_t flags;
};

enum { PC_Carry = 0x0001 };

void PC_Int(uint8_t vector, PC_Regs* regs);
void PC_OutByte(uint16_t port, uint8_t value);
void* PC_FlatPtr(uint32_t flat, uint32_t size);
uint32_t PC_FlatAddr(const void* object, uint32_t size);
void PC_HandlerVector(uint8_t vector, void (*body)(void), uint32_t* offset, uint16_t* selector);

#endif
