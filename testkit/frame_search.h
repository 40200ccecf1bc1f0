// The frame search: which frame of a running program a screenshot shows. A
// program paints its scene at times on its host's clock grid (whole
// milliseconds, or ticks of 1/200 s), and the pattern rows it shows are those of
// its N-th rebuild since it started, N depending on how many frames fell into
// the cycles' first tenths of a second. Given a screenshot and a host, the
// search finds a time on that grid and a rebuild count whose whole frame equals
// the screenshot, or the closest frame and where it differs, through the one
// picture comparison (shot::CheckPicture).
//
// It is fast because it goes by parts: the line numbers name the line of the
// cycle, the oscilloscopes then the time within it, and only then are the
// rebuilds generated in order, each first held against one line of the rows.
#ifndef TESTKIT_FRAME_SEARCH_H
#define TESTKIT_FRAME_SEARCH_H

#include "testkit/picture_check.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

// What a host makes of its clock and its draws.
struct Host {
    std::string name;
    int stepsPerSecond = 1000; // the clock grid: 1000 (milliseconds) or 200 (DOS ticks)
    int scopes = 0;            // KVX_SCOPES_WIN or KVX_SCOPES_DOS
    int draws = 0;             // which generator the rows come from: DrawsWin or DrawsDos
};

enum { DrawsWin = 0, DrawsDos = 1 };

// win: trackscr.exe (milliseconds, single-precision scopes, the Windows C
// runtime's rand); dos: trackdos.exe (ticks of 1/200 s, double-precision
// scopes, DOSRT_Rand's sequence); page: the web page as ?host=win (whole
// milliseconds, as win); page-dos: the page as ?host=dos (whole milliseconds,
// as dos otherwise). False for any other name.
bool HostByName(const std::string& name, Host* host);
const char* HostNames();

// The scene time of a step of the host's clock, as the host computes it.
float SecondsOf(const Host& host, int64_t step);

struct Options {
    double maxSeconds = 120;     // the latest time looked at
    int64_t maxRebuilds = 50000; // the most rebuilds generated
    // A screenshot of a display without vertical sync may hold rows of two or
    // three consecutive frames, and a row where one gives way to the next: each
    // band of rows must then equal the frame at
    // one of `spread` consecutive steps (and, inside a rebuild window, after as
    // many rebuilds more or fewer as those frames may have made).
    bool bands = false;
    int spread = 3;
    shot::Mask mask; // the pixels compared: all by default
};

// Rows top .. bottom - 1 equal the frame at this step after this many rebuilds;
// the first of them from pixel `left` on only, when it was caught while the
// frame went up (the pixels before are the band above's).
struct Band {
    int top = 0, bottom = 0;
    int64_t step = 0;
    int64_t rebuilds = 0;
    int left = 0;
};

struct Result {
    bool equal = false;
    // The frame found (bands holds one band), or with bands every band; for a
    // screenshot that equals no frame, the closest frame's.
    std::vector<Band> bands;
    shot::Difference difference; // of the closest frame, when not equal
    std::string message;         // CheckPicture's, when not equal
};

// Searches; on a mismatch CheckPicture writes DIR/NAME-{actual,expected,diff}.png
// of the closest frame. The screenshot must be 640 x 480.
Result FindFrame(const shot::Image& shot, const Host& host, const Options& options,
                 const std::string& name, const std::string& dir);

// The frame a host shows at a step after this many rebuilds, as the search
// paints it (for tests and for a harness that wants the picture itself).
shot::Image PaintFrame(const Host& host, int64_t step, int64_t rebuilds);

// Sets the scene up once for the process (the search and a test that paints
// frames of its own share it); false when out of memory.
bool SceneReady();

// The generator the scene's rows are drawn from, from its first draw on.
void UseDraws(int draws);

} // namespace testkit

#endif
