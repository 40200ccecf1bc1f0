// The screen's layout: every box, button, list, oscilloscope and text position of the scene, in
// one place. The painters (panel.cpp, scopes.cpp, pattern.cpp), the regions that picture
// checks compare (regions.h), trackview's icons (scripts/cmake/icons.py reads KVX_Scopes) and
// the tests take their positions from here, so that a box moved or added here moves everywhere.
// Frames (GFX_Bevel) draw one pixel outside their area on each side, and their outline one
// more.
#ifndef SCENE_LAYOUT_H
#define SCENE_LAYOUT_H

#include "core/gfx.h"

#include <stdint.h>

// w x h pixels with top-left corner (x, y).
struct KVX_Area {
    int32_t x, y, w, h;
};

// ---- The control panel: the top 200 rows, the same picture at every time but for the scopes.
constexpr int32_t KVX_PanelHeight = 200;

// Two columns of nine labelled buttons, one row every 20 pixels from the top.
constexpr int32_t KVX_ButtonRows = 9;
constexpr int32_t KVX_ButtonTop = 2;
constexpr int32_t KVX_ButtonPitch = 20;
constexpr int32_t KVX_ButtonHeight = 16;
constexpr int32_t KVX_ButtonWidth = 52;
constexpr int32_t KVX_ButtonColumnX[2] = {294, 356};
constexpr const char* KVX_ButtonLabels[KVX_ButtonRows][2] = {
    {"About", "Ply S"}, {"Nibble", "Ply P"}, {"Zap", "Stop"}, {"CD", "Rec"},     {"Extend", "Rec"},
    {"Tran", "Disk"},   {"IEE", "Ins"},      {"SEE", "Samp"}, {"Adv", "Config"},
};
// The buttons below the two columns.
struct KVX_Button {
    KVX_Area area;
    const char* label;
};
constexpr KVX_Button KVX_LowButtons[] = {
    {{294, 182, 24, 16}, "Add"},
    {{322, 182, 24, 16}, "Sub"},
    {{356, 182, 52, 16}, "Help"},
};
// The bank buttons down the right edge, "00-08" to "38-40", one every KVX_ButtonPitch rows
// from KVX_ButtonTop, and the tall "Bank" button below them.
constexpr int32_t KVX_Banks = 8;
constexpr int32_t KVX_BankX = 592;
constexpr int32_t KVX_BankWidth = 44;
constexpr KVX_Button KVX_BankButton = {{592, 162, 44, 40}, "Bank"};

// The two lists: black with a grey header strip and a sunken frame, numbered rows from
// (KVX_ListNumberX, firstY) on, KVX_ListPitch rows apart.
struct KVX_List {
    int32_t y, h, rows, firstY;
};
constexpr int32_t KVX_ListX = 412;
constexpr int32_t KVX_ListWidth = 176;
constexpr int32_t KVX_ListHeader = 15;
constexpr int32_t KVX_ListNumberX = 414;
constexpr int32_t KVX_ListPitch = 15;
constexpr KVX_List KVX_Lists[] = {{4, 100, 6, 2}, {108, 85, 5, 109}};

// The position box: a black square, a raised strip across it and its text.
constexpr KVX_Area KVX_PositionBox = {2, 2, 50, 50};
constexpr KVX_Area KVX_PositionStrip = {1, 23, 50, 13};
constexpr int32_t KVX_PositionTextX = 4;
constexpr int32_t KVX_PositionTextY = 22;

// ---- The oscilloscopes: one row each, the box's top-left corner, the trace's cycles across
// the box (times 6.2831) and its speed (radians a second). Boxes of one top row form a band
// (KVX_ScopeBands); the bands lie apart.
struct KVX_Scope {
    int32_t x, y;
    float frequency, speed;
};
constexpr KVX_Scope KVX_Scopes[] = {
    // x, y, frequency, speed; the box's number
    {2, 80, 3.0f, 1.0f},     // 0
    {74, 80, 2.2f, 2.2f},    // 1
    {146, 80, 1.3f, 4.3f},   // 2
    {218, 80, 6.8f, 1.6f},   // 3
    {2, 147, 0.1f, 6.1f},    // 4
    {74, 147, 2.3f, 8.3f},   // 5
    {146, 147, 15.4f, 4.4f}, // 6
    {218, 147, 2.3f, 7.3f},  // 7
};
constexpr int32_t KVX_ScopeCount = (int32_t)(sizeof KVX_Scopes / sizeof KVX_Scopes[0]);
// A box's black inside and its sunken frame (one column wider); the trace's samples, one a
// column from KVX_TraceLeft, offsets from the centre row KVX_TraceCentre at most
// KVX_TraceReach rows either way.
constexpr int32_t KVX_ScopeWidth = 64;
constexpr int32_t KVX_ScopeFrameWidth = 65;
constexpr int32_t KVX_ScopeHeight = 45;
constexpr int32_t KVX_ScopeSamples = 64;
constexpr int32_t KVX_TraceLeft = 2;
constexpr int32_t KVX_TraceCentre = 22;
constexpr int32_t KVX_TraceReach = 22;

// The bands of boxes, top to bottom: how many, and each one's top row.
constexpr int32_t KVX_ScopeBandY(int32_t band) {
    int32_t y = -1;
    for (int32_t b = 0; b <= band; b++) {
        int32_t next = 0x7FFFFFFF;
        for (const KVX_Scope& s : KVX_Scopes) {
            if (s.y > y && s.y < next) {
                next = s.y;
            }
        }
        y = next;
    }
    return y;
}
constexpr int32_t KVX_CountScopeBands() {
    int32_t n = 0;
    while (n < KVX_ScopeCount && KVX_ScopeBandY(n) != 0x7FFFFFFF) {
        n++;
    }
    return n;
}
constexpr int32_t KVX_ScopeBands = KVX_CountScopeBands();

// Every box with its frame and outline: rows y - 1 .. y + h + 1, columns x - 1 .. x + w.
constexpr KVX_Area KVX_ScopesBounds() {
    int32_t x0 = 0x7FFFFFFF, y0 = 0x7FFFFFFF, x1 = 0, y1 = 0;
    for (const KVX_Scope& s : KVX_Scopes) {
        x0 = s.x - 1 < x0 ? s.x - 1 : x0;
        y0 = s.y - 1 < y0 ? s.y - 1 : y0;
        x1 = s.x + KVX_ScopeFrameWidth + 1 > x1 ? s.x + KVX_ScopeFrameWidth + 1 : x1;
        y1 = s.y + KVX_ScopeHeight + 2 > y1 ? s.y + KVX_ScopeHeight + 2 : y1;
    }
    return KVX_Area{x0, y0, x1 - x0, y1 - y0};
}

// ---- The pattern view below the panel: its black ground from KVX_ViewTop, the bar across it,
// and KVX_ViewLines lines of text KVX_LinePitch rows apart (a line's last row of glyphs is
// the next one's first): the line number at both sides, the row's text between them.
constexpr int32_t KVX_ViewTop = KVX_PanelHeight;
constexpr KVX_Area KVX_Bar = {0, 337, SCR_Width, 16};
constexpr int32_t KVX_ViewLines = 18;
constexpr int32_t KVX_FirstLineY = 202;
constexpr int32_t KVX_LinePitch = 15;
constexpr int32_t KVX_LineNumberX = 4;
constexpr int32_t KVX_LineNumberRightX = SCR_Width - 27;
constexpr int32_t KVX_RowTextX = 32;
// A row's text: eight cells of 9 characters ("c#2 .. 00"), the first three the note.
constexpr int KVX_RowChars = 72;
constexpr int KVX_CellChars = 9;
constexpr int KVX_NoteChars = 3;

// ---- The corner where a host draws its frame-rate overlay over the panel: hosts/meter/'s twelve
// glyphs of the scene's font, or the Windows program's text in the display's system font.
constexpr KVX_Area KVX_OverlayCorner = {0, 0, 128, 24};

#endif
