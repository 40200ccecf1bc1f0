// Window and letterbox geometry: whole-number scaling keeps every scene pixel an
// equal square block.
#include "view.h"

#include "core/gfx.h"

int VIEW_ScaleFor(int w, int h) {
    int sx = w / SCR_Width;
    int sy = h / SCR_Height;
    int s = sx < sy ? sx : sy;
    return s < 1 ? 1 : s;
}

VIEW_Rect VIEW_FitRect(int w, int h) {
    VIEW_Rect r;
    if (w >= SCR_Width && h >= SCR_Height) {
        int s = VIEW_ScaleFor(w, h);
        r.w = SCR_Width * s;
        r.h = SCR_Height * s;
    } else if ((int64_t)w * SCR_Height <= (int64_t)h * SCR_Width) {
        r.w = w;
        r.h = (int)((int64_t)w * SCR_Height / SCR_Width);
    } else {
        r.w = (int)((int64_t)h * SCR_Width / SCR_Height);
        r.h = h;
    }
    if (r.w < 0)
        r.w = 0;
    if (r.h < 0)
        r.h = 0;
    r.x = (w - r.w) / 2;
    r.y = (h - r.h) / 2;
    return r;
}
