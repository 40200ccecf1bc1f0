// The reference the library's frames must equal pixel for pixel: the screen painted from its
// written rules alone, one pixel and one glyph bit at a time, with every sine from the
// library. It shares no drawing code with the library: only the font's bitmap and the
// positions of the layout table (scene/layout.h), so that a fault in how the library paints
// a box, a glyph or a trace shows as a difference.
#include "scene/tests/reference_painter.h"

#include "core/gfx.h"
#include "scene/layout.h"
#include "scene/tools.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ref {

namespace {

// Colours of the screen.
constexpr uint32_t Outline = 0x00000000, Light = 0xFFF0F0F0, BevelDark = 0xFF404040;
constexpr uint32_t ButtonDark = 0xFF202020, ButtonFace = 0xFFA0A0A0, Label = 0x00000000;
constexpr uint32_t PanelGround = 0xFF607080, ListGround = 0xFF000000, ListHeader = 0xFF808080;
constexpr uint32_t PanelText = 0xFFFFFFFF, ScopeInside = 0x00000000, Trace = 0xFFFFFFFF;
constexpr uint32_t ViewGround = 0xFF000000, White = 0xFFFFFFFF, Pale = 0xFFFFFFC0;

struct Painter {
    uint32_t* canvas = nullptr;
    int variant = 0;
    std::vector<std::string> rows = std::vector<std::string>(64);

    // Pixel (x, y) by its linear index, so that x = -1 or x = SCR_Width lands on the
    // neighbouring row, as the frames of full-width bars do.
    void Put(int64_t x, int64_t y, uint32_t colour) { canvas[y * SCR_Width + x] = colour; }

    void Block(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
        for (int32_t row = y; row < y + h; row++) {
            for (int32_t col = x; col < x + w; col++) {
                Put(col, row, colour);
            }
        }
    }

    // The outline and the two edges: first the rows (above, top edge, bottom edge on row
    // y + h, below), then the columns, which so own the top edge's last pixel.
    void Edges(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t upper, uint32_t lower) {
        for (int32_t i = 0; i < w; i++) {
            Put(x + i, y - 1, Outline);
            Put(x + i, y, upper);
            Put(x + i, y + h, lower);
            Put(x + i, y + h + 1, Outline);
        }
        for (int32_t j = 0; j < h; j++) {
            Put(x - 1, y + j, Outline);
            Put(x, y + j, upper);
            Put(x + w - 1, y + j, lower);
            Put(x + w, y + j, Outline);
        }
    }

    void Sunken(const KVX_Area& a) { Edges(a.x, a.y, a.w, a.h, BevelDark, Light); }
    void Raised(const KVX_Area& a) { Edges(a.x, a.y, a.w, a.h, Light, BevelDark); }

    // Each set bit of each glyph row, clipped pixel by pixel to the canvas.
    void Write(const std::string& text, int64_t x, int64_t y, uint32_t colour) {
        for (unsigned char ch : text) {
            for (int64_t bitRow = 0; bitRow < 16; bitRow++) {
                for (int64_t bit = 0; bit < 8; bit++) {
                    const int64_t px = x + bit, py = y + bitRow;
                    const bool inside = px >= 0 && py >= 0 && px < SCR_Width && py < SCR_Height;
                    if (inside && (Font8x16[ch * 16 + bitRow] & (0x80 >> bit)) != 0) {
                        canvas[py * SCR_Width + px] = colour;
                    }
                }
            }
            x += 8;
        }
    }

    // Face, frame, and the label centred: spare width halved rounding down, spare height
    // truncated toward zero.
    void Button(const KVX_Area& a, const std::string& label) {
        Block(a.x, a.y, a.w, a.h, ButtonFace);
        Edges(a.x, a.y, a.w, a.h, Light, ButtonDark);
        const int32_t spare = a.w - 8 * static_cast<int32_t>(label.size());
        const int32_t left = static_cast<int32_t>(std::floor(spare / 2.0));
        Write(label, a.x + left, a.y + (a.h - 16) / 2, Label);
    }

    void Panel();
    void Scopes(float seconds);
    void Rebuild();
    void View(float seconds);
};

std::string Hex2(int value) {
    const char* digits = "0123456789abcdef";
    return std::string{digits[(value / 16) % 16], digits[value % 16]};
}

void Painter::Panel() {
    Block(0, 0, SCR_Width, KVX_PanelHeight, PanelGround);
    struct Labelled {
        KVX_Area area;
        std::string label;
    };
    std::vector<Labelled> buttons;
    for (int i = 0; i < KVX_ButtonRows; i++) {
        for (int side : {0, 1}) {
            buttons.push_back({{KVX_ButtonColumnX[side], KVX_ButtonTop + KVX_ButtonPitch * i,
                                KVX_ButtonWidth, KVX_ButtonHeight},
                               KVX_ButtonLabels[i][side]});
        }
    }
    for (const KVX_Button& b : KVX_LowButtons) {
        buttons.push_back({b.area, b.label});
    }
    for (int i = 0; i < KVX_Banks; i++) {
        buttons.push_back(
            {{KVX_BankX, KVX_ButtonTop + KVX_ButtonPitch * i, KVX_BankWidth, KVX_ButtonHeight},
             Hex2(8 * i) + "-" + Hex2(8 * i + 8)});
    }
    buttons.push_back({KVX_BankButton.area, KVX_BankButton.label});
    for (const Labelled& b : buttons) {
        Button(b.area, b.label);
    }
    for (const KVX_List& list : KVX_Lists) {
        Block(KVX_ListX, list.y, KVX_ListWidth, list.h, ListGround);
        Block(KVX_ListX, list.y, KVX_ListWidth, KVX_ListHeader, ListHeader);
        Sunken({KVX_ListX, list.y, KVX_ListWidth, list.h});
        for (int n = 0; n < list.rows; n++) {
            Write(Hex2(n), KVX_ListNumberX, list.firstY + KVX_ListPitch * n, PanelText);
        }
    }
    const KVX_Area& box = KVX_PositionBox;
    const KVX_Area& strip = KVX_PositionStrip;
    Block(box.x, box.y, box.w, box.h, ListGround);
    Block(strip.x, strip.y, strip.w, strip.h, PanelGround);
    Raised(strip);
    Sunken(box);
    Write("00 00", KVX_PositionTextX, KVX_PositionTextY, PanelText);
}

// Each box: the black inside, the sunken frame one column wider, then one trace pixel a
// sample at the truncated offset of 22 x the sine (rounded to single precision first in the
// Windows program's arithmetic).
void Painter::Scopes(float seconds) {
    for (const KVX_Scope& s : KVX_Scopes) {
        Block(s.x, s.y, KVX_ScopeWidth, KVX_ScopeHeight, ScopeInside);
        Sunken({s.x, s.y, KVX_ScopeFrameWidth, KVX_ScopeHeight});
        for (int k = 0; k < KVX_ScopeSamples; k++) {
            const double phase = static_cast<double>(seconds) * static_cast<double>(s.speed) +
                                 static_cast<double>(s.frequency) * 6.2831 * k / 64.0;
            double sine = std::sin(phase);
            if (variant != KVX_SCOPES_DOS) {
                sine = static_cast<double>(static_cast<float>(sine));
            }
            const int offset = static_cast<int>(static_cast<double>(22.0f) * sine);
            Put(s.x + KVX_TraceLeft + k, s.y + KVX_TraceCentre + offset, Trace);
        }
    }
}

// 64 rows, each the empty cell and then seven channels, a channel a note draw and, for a
// note, an octave draw, every cell closed by " .. 00".
void Painter::Rebuild() {
    static const char* const notes[12] = {"c.", "c#", "d.", "d#", "e.", "f.",
                                          "f#", "g.", "g#", "a.", "a#", "b."};
    for (std::string& row : rows) {
        row = "... .. 00";
        for (int channel = 0; channel < 7; channel++) {
            const int v = std::rand() & 31;
            if (v < 12) {
                row += notes[v];
                row += static_cast<char>('0' + std::rand() % 4);
            } else {
                row += "...";
            }
            row += " .. 00";
        }
    }
}

void Painter::View(float seconds) {
    // Rows 200 to the last but one; the last row is nobody's.
    Block(0, KVX_ViewTop, SCR_Width, SCR_Height - 1 - KVX_ViewTop, ViewGround);
    Block(KVX_Bar.x, KVX_Bar.y, KVX_Bar.w, KVX_Bar.h, PanelGround);
    Raised(KVX_Bar);
    const int n = static_cast<int>(10.0 * static_cast<double>(seconds));
    for (int i = 0; i < KVX_ViewLines; i++) {
        const int y = KVX_FirstLineY + KVX_LinePitch * i;
        const int idx = (n + i) & 63;
        const uint32_t colour = idx % 4 == 0 ? White : Pale;
        Write(Hex2(idx), KVX_LineNumberX, y, colour);
        Write(Hex2(idx), KVX_LineNumberRightX, y, colour);
        Write(rows[idx], KVX_RowTextX, y, Pale);
    }
}

Painter P;

} // namespace

void Init(int variant) {
    P = Painter();
    P.variant = variant;
}

// The panel, the scopes, the rows rebuilt in the first tenth of each 6.4 s, the view.
void Render(uint32_t* canvas, float seconds) {
    P.canvas = canvas;
    P.Panel();
    P.Scopes(seconds);
    if ((static_cast<int>(10.0 * static_cast<double>(seconds)) & 63) == 0) {
        P.Rebuild();
    }
    P.View(seconds);
}

void DrawScopes(uint32_t* canvas, float seconds) {
    P.canvas = canvas;
    P.Scopes(seconds);
}

void Done() {
    P = Painter();
}

} // namespace ref
