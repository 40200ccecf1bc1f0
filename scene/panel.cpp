// The static control panel. It is the same picture at every time: it is painted
// once at set-up into the backdrop, which every frame writes back
// (scene/backdrop.cpp, scene/frame.cpp).
#include "core/gfx.h"
#include "scene/parts.h"

#include <stdio.h>

namespace {

constexpr uint32_t KVX_PanelColour = 0xFF607080;
constexpr uint32_t KVX_ListColour = 0xFF000000;
constexpr uint32_t KVX_HeaderColour = 0xFF808080;
constexpr uint32_t KVX_TextColour = 0xFFFFFFFF;

void KVX_DrawText(uint32_t* canvas, const char* text, int32_t x, int32_t y) {
    GFX_Text(text, canvas, x, y, SCR_Width, SCR_Height, KVX_TextColour);
}

void KVX_DrawButton(uint32_t* canvas, const KVX_Button& b) {
    GFX_Button(canvas, b.area.x, b.area.y, b.area.w, b.area.h, b.label);
}

// A list panel with its header strip, its sunken frame and its row numbers 0 .. rows-1.
void KVX_DrawList(uint32_t* canvas, const KVX_List& l) {
    GFX_FillRect(canvas, KVX_ListX, l.y, KVX_ListWidth, l.h, KVX_ListColour);
    GFX_FillRect(canvas, KVX_ListX, l.y, KVX_ListWidth, KVX_ListHeader, KVX_HeaderColour);
    GFX_Bevel(canvas, KVX_ListX, l.y, KVX_ListWidth, l.h, 0);
    char text[16];
    for (int32_t i = 0; i < l.rows; i++) {
        snprintf(text, sizeof text, "%02x", (unsigned)i);
        KVX_DrawText(canvas, text, KVX_ListNumberX, l.firstY + KVX_ListPitch * i);
    }
}

} // namespace

void KVX_DrawPanel(uint32_t* canvas) {
    GFX_FillSpan(canvas, KVX_PanelColour, KVX_PanelHeight * SCR_Width);

    for (int32_t i = 0; i < KVX_ButtonRows; i++) {
        int32_t y = KVX_ButtonTop + KVX_ButtonPitch * i;
        for (int32_t c = 0; c < 2; c++) {
            GFX_Button(canvas, KVX_ButtonColumnX[c], y, KVX_ButtonWidth, KVX_ButtonHeight,
                       KVX_ButtonLabels[i][c]);
        }
    }
    for (const KVX_Button& b : KVX_LowButtons) {
        KVX_DrawButton(canvas, b);
    }

    char label[16];
    for (int32_t i = 0; i < KVX_Banks; i++) {
        snprintf(label, sizeof label, "%02x-%02x", (unsigned)(8 * i), (unsigned)(8 * i + 8));
        GFX_Button(canvas, KVX_BankX, KVX_ButtonTop + KVX_ButtonPitch * i, KVX_BankWidth,
                   KVX_ButtonHeight, label);
    }
    KVX_DrawButton(canvas, KVX_BankButton);

    for (const KVX_List& l : KVX_Lists) {
        KVX_DrawList(canvas, l);
    }

    // Position box; its sunken frame paints over the strip's side columns.
    const KVX_Area& box = KVX_PositionBox;
    const KVX_Area& strip = KVX_PositionStrip;
    GFX_FillRect(canvas, box.x, box.y, box.w, box.h, KVX_ListColour);
    GFX_FillRect(canvas, strip.x, strip.y, strip.w, strip.h, KVX_PanelColour);
    GFX_Bevel(canvas, strip.x, strip.y, strip.w, strip.h, 1);
    GFX_Bevel(canvas, box.x, box.y, box.w, box.h, 0);
    KVX_DrawText(canvas, "00 00", KVX_PositionTextX, KVX_PositionTextY);
}
