// The web page's host: the canvas and the RGBA picture, with the scene clock and
// the frame-rate overlay of hosts/meter/. The page's JavaScript owns the display, the
// keys and the clocks; it hands the readings in as whole milliseconds and shows
// the RGBA picture this module leaves in WEB_Rgba. The functions have C linkage so
// that the page can call them by name.
#ifndef WEB_WEB_H
#define WEB_WEB_H

#include <stdint.h>

extern "C" {

// Which oscilloscopes the page shows (WEB_Init's host argument).
enum { WEB_HOST_WIN = 0, WEB_HOST_DOS = 1 };

// Module state, exposed for the page and for tests.
extern uint32_t* WEB_Canvas; // SCR_Width x SCR_Height pixels 0xAARRGGBB
extern uint8_t* WEB_Rgba;    // the same picture as R, G, B, A bytes, alpha 255

// Allocates and clears the canvas and the RGBA buffer, selects the oscilloscopes,
// sets up the scene and opens the first measuring window at tickMs.
// 1 on success, 0 on failure (nothing is shown then).
int WEB_Init(int host, uint32_t tickMs);
// The address of the RGBA picture (WEB_Rgba), for the page's ImageData.
uint8_t* WEB_Pixels(void);
// The address of the canvas words (WEB_Canvas), for a page that shows them as they are.
uint32_t* WEB_Words(void);
// Whether each frame also fills the RGBA picture (1, the default); a page that
// shows the canvas words itself turns it off.
extern int WEB_Convert;
void WEB_UseRgba(int on);

// One animation frame: the scene at elapsedMs, whole milliseconds since the loop
// started (METER_SceneTime), then the overlay and the RGBA picture.
void WEB_Frame(uint32_t elapsedMs, uint32_t tickMs);
// One still frame at the given time in seconds, for looking closely. The scene is
// painted once per time: a call again at the same time (the overlay toggled) puts
// the overlay on a copy of it, so the rows do not change (a second render inside a
// cycle's first 0.1 s would draw new ones). Only if the copy cannot be allocated
// is the scene painted again.
void WEB_Still(double seconds, uint32_t tickMs);
// Before the first still frame: the rows a page rendering fps frames a second since
// 0 shows at seconds (KVX_WarmUp).
void WEB_WarmUp(double seconds, double fps);

// The page's numbers, read as trackshot reads its own (hosts/shot/number.h): WEB_TextSpace gives
// room for a text of length bytes (null when out of memory), which the page fills;
// WEB_ReadSeconds reads it as a still time (?t=), WEB_ReadRate as frames a second (&fps=):
// the value, or -1 when trackshot would refuse the text.
char* WEB_TextSpace(uint32_t length);
double WEB_ReadSeconds(const char* text, uint32_t length);
double WEB_ReadRate(const char* text, uint32_t length);

// The rows of the canvas that differ from the picture last handed over through
// this call, as top | bottom << 16 (rows top .. bottom - 1; top == bottom when
// none does), for a page that uploads only those. Every row on the first call
// (and on every call if the copy it keeps could not be allocated).
uint32_t WEB_ChangedRows(void);
// Switches the frame-rate overlay (METER_Toggle), for the page's Space key.
void WEB_ToggleFps(void);

// 0xAARRGGBB pixels -> R, G, B, 255 bytes.
void WEB_ToRgba(const uint32_t* src, uint8_t* dst, uint32_t count);
}

#endif
