// The VESA presenter: finds and sets a VBE mode with a linear frame buffer, maps it, and copies
// the canvas into it every frame.
#ifndef DOS_VESA_H
#define DOS_VESA_H

#include <stdint.h>

#include "dpmi.h"

// Converts `count` canvas pixels (4 bytes each) at src into the frame buffer at dst.
typedef void (*VESA_RowConverter)(void* dst, const void* src, uint32_t count);

extern DosBuffer VESA_InfoBuffer; // 32 paragraphs: the VbeInfoBlock
extern uint32_t VESA_InfoFlat;
extern DosBuffer VESA_ModeBuffer; // 16 paragraphs: the ModeInfoBlock last queried
extern uint32_t VESA_ModeFlat;
extern RealModeRegs VESA_Regs;    // every VBE call goes through it; fields carry over
extern uint32_t VESA_FrameBuffer; // flat address of the mapped linear frame buffer
extern int VESA_RowByRow;         // 1 when scan lines are padded
extern VESA_RowConverter VESA_Converter;
extern uint16_t VESA_Mode; // the mode set, 0 while none is
// Rows the last present wrote.
extern uint32_t VESA_RowsPresented;
// Why VESA_Open failed: one line for the user, or 0.
extern const char* VESA_Error;

// 1 when a mode is set and mapped; 0 when none fits (the display then is as it was).
int VESA_Open(int32_t width, int32_t height, int32_t depth);
// The whole image onto the screen.
void VESA_Blit(const uint32_t* image, int32_t byteCount);
// Only rows top .. bottom - 1 of the image, the caller's word that the others equal what it
// presented last; the whole image when the screen does not show that (after a mode set, or
// when another image was presented last).
void VESA_BlitRows(const uint32_t* image, int32_t byteCount, int32_t top, int32_t bottom);
uint32_t VESA_TextMode(void);

int VESA_GetInfo(void);
uint16_t VESA_FindMode(int32_t width, int32_t height, uint8_t bitsPerPixel);
int VESA_SetMode(uint16_t mode);
uint32_t VESA_MapFrameBuffer(void);
int VESA_SetBestMode(int32_t width, int32_t height, int32_t depth);
void VESA_CopyRows(const uint32_t* image, int32_t byteCount, int32_t top, int32_t bottom,
                   VESA_RowConverter converter);
void VESA_Copy32(void* dst, const void* src, uint32_t count);
void VESA_Pack24(void* dst, const void* src, uint32_t count);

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

#endif
