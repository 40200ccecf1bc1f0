// The VESA presenter: finds and sets a VBE mode with a linear frame buffer, maps it, and copies
// the canvas into it every frame.
#ifndef DOS_VESA_H
#define DOS_VESA_H

#include <stdint.h>

#include "dpmi.h"

// Converts `count` canvas pixels (4 bytes each) at src into the frame buffer at dst.
typedef void (*VESA_RowConverter)(void* dst, const void* src, uint32_t count);

// 1 when a mode is set and mapped; 0 when none fits (the display then is as it was, and
// VESA_Error says why).
int VESA_Open(int32_t width, int32_t height, int32_t depth);
// Puts byteCount bytes of the image on the screen, the whole image.
void VESA_Blit(const uint32_t* image, int32_t byteCount);
// Only rows top .. bottom - 1 of the image, the caller's word that the others equal what it
// presented last; the whole image when the screen does not show that (after a mode set, or
// when another image was presented last). At 24 bits per pixel the first call takes a shadow
// of the screen from the heap (1,228,800 bytes at 640 x 480), and from then on the presents
// of either function write only the spans of those rows that differ from it; without room
// for it, every row goes out as at 32.
void VESA_BlitRows(const uint32_t* image, int32_t byteCount, int32_t top, int32_t bottom);
// Back to text mode 3; returns what the BIOS left in EAX.
uint32_t VESA_TextMode(void);
// Sets a VBE mode with its linear frame buffer and maps it: 1 when done, 0 (with VESA_Error,
// and text mode when the mode was set) when refused.
int VESA_SetMode(uint16_t mode);
// The two row converters: 32-bit pixels as they are, and packed to 24 bits.
void VESA_Copy32(void* dst, const void* src, uint32_t count);
void VESA_Pack24(void* dst, const void* src, uint32_t count);
// Every value of the presenter back to what it is when the program is loaded; frees nothing.
void VESA_Reset(void);

// Every VBE call goes through these registers; the fields carry over from call to call.
extern RealModeRegs VESA_Regs;
// 1 when the mode's scan lines are padded, so that the canvas goes out row by row.
extern int VESA_RowByRow;
// The converter for the mode set: VESA_Copy32 or VESA_Pack24.
extern VESA_RowConverter VESA_Converter;
// The mode set, 0 while none is.
extern uint16_t VESA_Mode;
// Rows the last present went over, and the pixels it wrote: all of those rows', or at 24 bits
// per pixel with the shadow only the spans that differed.
extern uint32_t VESA_RowsPresented;
extern uint32_t VESA_PixelsWritten;
// Why VESA_Open failed: one line for the user, or 0.
extern const char* VESA_Error;

#endif
