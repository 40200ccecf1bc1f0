#include "testkit/frame_search.h"

#include "core/gfx.h"
#include "scene/parts.h"
#include "scene/regions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace testkit {

namespace {

constexpr int W = SCR_Width, H = SCR_Height;
// The most frames a screenshot without vertical sync holds.
constexpr int MaxFrames = 3;

// The rows as the program holds them after a number of rebuilds, generated in
// order from the generator's start.
struct Rows {
    int64_t rebuilds = 0;
    int draws = DrawsWin;
    void Reset(int which) {
        draws = which;
        UseDraws(draws);
        KVX_ClearPattern();
        rebuilds = 0;
    }
    void Advance() {
        KVX_UpdatePattern(0.0f); // a time in a rebuild window: one rebuild
        rebuilds++;
    }
    void Reach(int64_t n) {
        if (n < rebuilds) {
            Reset(draws);
        }
        while (rebuilds < n) {
            Advance();
        }
    }
    // The rows' text, to be put back into the scene's rows by Show.
    static constexpr size_t RowText = KVX_RowChars + 1;
    using Text = std::vector<char>;
    void Save(Text* text) const {
        text->resize(KVX_PatternCount * RowText);
        for (int r = 0; r < KVX_PatternCount; r++) {
            memcpy(text->data() + r * RowText, PatternRows[r], RowText);
        }
    }
    static void Show(const Text& text) {
        for (int r = 0; r < KVX_PatternCount; r++) {
            KVX_SetPatternRow(r, text.data() + r * RowText);
        }
    }
};

// The oscilloscopes' traces.
void DrawTraces(uint32_t* canvas, float seconds) {
    for (int32_t row = 0; row < KVX_ScopeBands; row++) {
        KVX_DrawTraceRow(canvas, row, seconds);
    }
}

// The frame of KVX_Render without its rebuild: the rows stay what Rows made.
void Paint(uint32_t* canvas, float seconds) {
    KVX_PaintFrame(canvas, seconds);
}

// Whether row y of two pictures is equal over the compared pixels of x0 .. x1 - 1.
bool RowEqual(const uint32_t* a, const uint32_t* b, int y, int x0, int x1,
              const std::vector<uint8_t>& keep) {
    for (int x = x0; x < x1; x++) {
        size_t i = static_cast<size_t>(y) * W + x;
        if (keep[i] && ((a[i] ^ b[i]) & shot::ColourBits) != 0) {
            return false;
        }
    }
    return true;
}

size_t CountDiffering(const uint32_t* a, const uint32_t* b, int y0, int y1, int x0, int x1,
                      const std::vector<uint8_t>& keep) {
    size_t n = 0;
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) {
            size_t i = static_cast<size_t>(y) * W + x;
            n += keep[i] && ((a[i] ^ b[i]) & shot::ColourBits) != 0;
        }
    }
    return n;
}

// A row caught while a frame went up: from x0 up to some pixel it equals `upper`, from
// there to x1 `lower`. That pixel, or -1 when the row is not such a row.
int SplitAt(const uint32_t* upper, const uint32_t* lower, const uint32_t* shot, int y, int x0,
            int x1, const std::vector<uint8_t>& keep) {
    int x = x0;
    for (; x < x1; x++) {
        size_t i = static_cast<size_t>(y) * W + x;
        if (keep[i] && ((upper[i] ^ shot[i]) & shot::ColourBits) != 0) {
            break;
        }
    }
    if (x == x0 || x == x1) {
        return -1;
    }
    for (int rest = x; rest < x1; rest++) {
        size_t i = static_cast<size_t>(y) * W + rest;
        if (keep[i] && ((lower[i] ^ shot[i]) & shot::ColourBits) != 0) {
            return -1;
        }
    }
    return x;
}

struct Searcher {
    const shot::Image& shot;
    const Host& host;
    const Options& options;
    std::vector<uint8_t> keep;       // the mask, pixel by pixel
    std::vector<uint8_t> labelsOnly; // the view outside the rows' text, within the mask
    std::vector<uint32_t> canvas = std::vector<uint32_t>(static_cast<size_t>(W) * H);
    Rows rows;
    int64_t maxStep = 0;

    Searcher(const shot::Image& s, const Host& h, const Options& o)
        : shot(s), host(h), options(o), keep(static_cast<size_t>(W) * H),
          labelsOnly(static_cast<size_t>(W) * H) {
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                size_t i = static_cast<size_t>(y) * W + x;
                keep[i] = options.mask.Compares(x, y);
                labelsOnly[i] =
                    keep[i] && y >= KVX_ViewArea.y &&
                    !(x >= KVX_RowTextArea.x && x < KVX_RowTextArea.x + KVX_RowTextArea.w);
            }
        }
        maxStep = static_cast<int64_t>(std::floor(options.maxSeconds * host.stepsPerSecond));
    }

    const uint32_t* Shot() const { return shot.pixels.data(); }

    // The lines of the cycle (0 .. 63) whose line numbers and bar the view shows: every
    // row equal to one line's, or with bands to one of two consecutive lines'.
    std::vector<int32_t> Lines() {
        std::vector<std::vector<uint8_t>> equal(64, std::vector<uint8_t>(H));
        rows.Reset(host.draws); // empty rows: only the line numbers are painted
        for (int32_t line = 0; line < 64; line++) {
            Paint(canvas.data(), static_cast<float>(line / 10.0 + 0.05));
            for (int y = KVX_ViewArea.y; y < H; y++) {
                equal[line][y] = RowEqual(canvas.data(), Shot(), y, 0, W, labelsOnly);
            }
        }
        std::vector<int32_t> found;
        for (int32_t line = 0; line < 64; line++) {
            bool all = true;
            for (int y = KVX_ViewArea.y; y < H && all; y++) {
                all = equal[line][y] || (options.bands && equal[(line + 1) & 63][y]);
            }
            if (all) {
                found.push_back(line);
            }
        }
        return found;
    }

    // The steps up to maxStep whose line of the cycle is `line`.
    std::vector<int64_t> StepsOfLine(int32_t line) {
        std::vector<int64_t> steps;
        for (int64_t n = line;; n += 64) {
            // The first step at or after n / 10 s, give or take the rounding of the time.
            int64_t s = std::max<int64_t>(0, n * host.stepsPerSecond / 10 - 1);
            if (s > maxStep) {
                break;
            }
            for (; s <= maxStep && KVX_PatternLine(SecondsOf(host, s)) <= n; s++) {
                if (KVX_PatternLine(SecondsOf(host, s)) == n) {
                    steps.push_back(s);
                }
            }
        }
        return steps;
    }

    // Rows y0 .. y1 - 1 of the oscilloscopes, equal to the frame at a step or not.
    void ScopeRows(int64_t step, std::vector<uint32_t>* into, std::vector<uint8_t>* equal,
                   size_t* differing) {
        into->resize(static_cast<size_t>(W) * H);
        // The whole panel's backdrop: the traces' rows end above the boxes' last rows.
        KVX_DrawBackdropRows(into->data(), 0, KVX_PanelArea.h);
        DrawTraces(into->data(), SecondsOf(host, step));
        const KVX_Area& a = KVX_ScopeArea;
        equal->assign(H, 1);
        for (int y = a.y; y < a.y + a.h; y++) {
            (*equal)[y] = RowEqual(into->data(), Shot(), y, a.x, a.x + a.w, keep);
        }
        if (differing) {
            *differing = CountDiffering(into->data(), Shot(), a.y, a.y + a.h, a.x, a.x + a.w, keep);
        }
    }

    // The steps whose oscilloscopes the screenshot shows (with bands: the first of three
    // consecutive steps that together hold every row), and the closest step.
    std::vector<int64_t> Times(const std::vector<int32_t>& lines, int64_t* closest) {
        std::vector<int64_t> steps;
        for (int32_t line : lines) {
            for (int64_t s : StepsOfLine(line)) {
                steps.push_back(s);
            }
        }
        std::sort(steps.begin(), steps.end());
        std::vector<int64_t> found;
        size_t best = SIZE_MAX;
        *closest = steps.empty() ? 0 : steps.front();
        std::vector<std::vector<uint8_t>> eq(static_cast<size_t>(options.spread));
        std::vector<std::vector<uint32_t>> frames(static_cast<size_t>(options.spread));
        const KVX_Area& a = KVX_ScopeArea;
        for (int64_t s : steps) {
            size_t differing = 0;
            ScopeRows(s, &frames[0], &eq[0], &differing);
            if (differing < best) {
                best = differing;
                *closest = s;
            }
            if (!options.bands) {
                if (differing == 0) {
                    found.push_back(s);
                }
                continue;
            }
            for (int d = 1; d < options.spread; d++) {
                ScopeRows(s + d, &frames[d], &eq[d], nullptr);
            }
            bool all = true;
            for (int y = 0; y < H && all; y++) {
                bool any = false;
                for (int d = 0; d < options.spread && !any; d++) {
                    any = eq[d][y] != 0;
                }
                // Or a row split between two of the frames.
                for (int d1 = 0; d1 < options.spread && !any; d1++) {
                    for (int d2 = 0; d2 < options.spread && !any; d2++) {
                        any = d1 != d2 && SplitAt(frames[d1].data(), frames[d2].data(), Shot(), y,
                                                  a.x, a.x + a.w, keep) >= 0;
                    }
                }
                all = any;
            }
            if (all) {
                found.push_back(s);
            }
        }
        return found;
    }

    // How many pixels of one line of the rows' text at a time differ from the
    // screenshot's (its rows above the next line's).
    size_t LineDiffering(float seconds, int32_t line) {
        const int32_t y0 = KVX_PatternLineBottom(line) - 16, y1 = y0 + 15;
        KVX_DrawBackdropRows(canvas.data(), y0, KVX_PatternLineBottom(line));
        KVX_DrawPatternLine(canvas.data(), seconds, line);
        return CountDiffering(canvas.data(), Shot(), y0, y1, KVX_RowTextArea.x,
                              KVX_RowTextArea.x + KVX_RowTextArea.w, keep);
    }

    // Whether the frame at a step made a rebuild.
    bool InWindow(int64_t step) { return (KVX_PatternLine(SecondsOf(host, step)) & 63) == 0; }

    // With the time found, the rebuild count: each rebuild in order, first against the
    // first line of the rows, then the whole frame (with bands, every row against one of
    // the nine frames).
    bool Rebuilds(int64_t step, Result* result, int64_t* closest, size_t* closestCount) {
        rows.Reset(host.draws);
        history.clear();
        pending.clear();
        const int spread = options.bands ? options.spread : 1;
        for (int64_t n = 0; n <= options.maxRebuilds; n++) {
            if (n > 0) {
                rows.Advance();
            }
            size_t differing = SIZE_MAX;
            for (int d = 0; d < spread; d++) {
                differing = std::min(differing, LineDiffering(SecondsOf(host, step + d), 0));
            }
            // With bands the first line may be where one frame gives way to the next; the
            // last line is not then.
            for (int d = 0; d < spread && options.bands && differing != 0; d++) {
                if (LineDiffering(SecondsOf(host, step + d), KVX_ViewLines - 1) == 0) {
                    differing = 0;
                }
            }
            if (differing < *closestCount) {
                *closestCount = differing;
                *closest = n;
            }
            if (!options.bands) {
                if (differing != 0) {
                    continue;
                }
                Paint(canvas.data(), SecondsOf(host, step));
                if (shot::Compare(shot, Image(), options.mask).count == 0) {
                    result->bands = {Band{0, H, step, n}};
                    return true;
                }
                continue;
            }
            // With bands, the rows of the rebuilds around one whose first line matched,
            // once the later of them are made: the last few kept, so that none is made twice.
            if (history.size() > 2 * static_cast<size_t>(options.spread)) {
                history.push_back(std::move(history.front()));
                history.pop_front();
            } else {
                history.emplace_back();
            }
            rows.Save(&history.back());
            if (differing == 0) {
                pending.push_back(n);
            }
            while (!pending.empty() &&
                   (pending.front() + options.spread <= n || n == options.maxRebuilds)) {
                int64_t m = pending.front();
                pending.pop_front();
                if (BandsFrom(step, m, n, result)) {
                    return true;
                }
            }
        }
        return false;
    }

    // The rows of the last rebuilds, the latest last, and the rebuilds whose first line
    // matched that wait for their later neighbours.
    std::deque<Rows::Text> history;
    std::deque<int64_t> pending;

    shot::Image Image() const {
        shot::Image image;
        image.width = W;
        image.height = H;
        image.pixels = canvas;
        return image;
    }

    // Every row of the screenshot equal to one of the frames at step .. step + 2, after m
    // rebuilds or, where those frames rebuilt, up to as many fewer or more (n is the
    // latest made, the last in history): the bands.
    bool BandsFrom(int64_t step, int64_t m, int64_t n, Result* result) {
        struct Frame {
            int64_t step, rebuilds;
            std::vector<uint32_t> pixels;
        };
        std::vector<Frame> frames;
        // Each of the (at most three) frames in the screenshot rebuilt once at most.
        int64_t extra = 0;
        for (int d = 0; d < options.spread; d++) {
            extra += InWindow(step + d) ? 1 : 0;
        }
        extra = std::min<int64_t>(extra, MaxFrames - 1);
        Rows::Text current;
        rows.Save(&current);
        for (int64_t e = std::max<int64_t>(0, m - extra); e <= std::min(m + extra, n); e++) {
            int64_t back = n - e; // 0: the latest
            if (back >= static_cast<int64_t>(history.size())) {
                continue;
            }
            Rows::Show(history[history.size() - 1 - back]);
            for (int d = 0; d < options.spread; d++) {
                Paint(canvas.data(), SecondsOf(host, step + d));
                frames.push_back(Frame{step + d, e, canvas});
            }
        }
        Rows::Show(current);
        // Band by band from the top, each as long as one frame holds.
        std::vector<Band> bands;
        for (int y = 0; y < H;) {
            int best = -1, bestEnd = y;
            for (size_t f = 0; f < frames.size(); f++) {
                int end = y;
                while (end < H && RowEqual(frames[f].pixels.data(), Shot(), end, 0, W, keep)) {
                    end++;
                }
                // As far as another, the band above's frame goes on: no needless band.
                bool same = !bands.empty() && frames[f].step == bands.back().step &&
                            frames[f].rebuilds == bands.back().rebuilds;
                if (end > bestEnd || (end == bestEnd && end > y && same)) {
                    best = static_cast<int>(f);
                    bestEnd = end;
                }
            }
            int left = 0;
            if (best < 0 && !bands.empty()) {
                // A row split between the band above and the one that begins in it.
                const Band& above = bands.back();
                const Frame* upper = nullptr;
                for (const Frame& f : frames) {
                    if (f.step == above.step && f.rebuilds == above.rebuilds) {
                        upper = &f;
                    }
                }
                for (size_t f = 0; f < frames.size() && upper != nullptr; f++) {
                    int x = SplitAt(upper->pixels.data(), frames[f].pixels.data(), Shot(), y, 0, W,
                                    keep);
                    if (x < 0) {
                        continue;
                    }
                    int end = y + 1;
                    while (end < H && RowEqual(frames[f].pixels.data(), Shot(), end, 0, W, keep)) {
                        end++;
                    }
                    if (end > bestEnd) {
                        best = static_cast<int>(f);
                        bestEnd = end;
                        left = x;
                    }
                }
            }
            if (best < 0) {
                return false;
            }
            bands.push_back(Band{y, bestEnd, frames[best].step, frames[best].rebuilds, left});
            y = bestEnd;
        }
        result->bands = bands;
        return true;
    }
};

} // namespace

// The host's arithmetic and draws are chosen before each search.
bool SceneReady() {
    static bool ready = KVX_Init() != 0;
    return ready;
}

bool HostByName(const std::string& name, Host* host) {
    if (name == "win" || name == "page") {
        *host = Host{name, 1000, KVX_SCOPES_WIN, DrawsWin};
    } else if (name == "dos") {
        *host = Host{name, 200, KVX_SCOPES_DOS, DrawsDos};
    } else if (name == "page-dos") {
        *host = Host{name, 1000, KVX_SCOPES_DOS, DrawsDos};
    } else {
        return false;
    }
    return true;
}

const char* HostNames() {
    return "win, dos, page, page-dos";
}

float SecondsOf(const Host& host, int64_t step) {
    // trackscr: (float)(elapsed / 1000.0); trackdos: (float)((double)ticks / 200.0);
    // the page: (float)(elapsed / 1000.0).
    return static_cast<float>(static_cast<double>(step) / host.stepsPerSecond);
}

shot::Image PaintFrame(const Host& host, int64_t step, int64_t rebuilds) {
    shot::Image image;
    if (!SceneReady()) {
        return image;
    }
    KVX_UseScopes(host.scopes);
    Rows rows;
    rows.Reset(host.draws);
    rows.Reach(rebuilds);
    image.width = W;
    image.height = H;
    image.pixels.resize(static_cast<size_t>(W) * H);
    Paint(image.pixels.data(), SecondsOf(host, step));
    return image;
}

Result FindFrame(const shot::Image& shot, const Host& host, const Options& options,
                 const std::string& name, const std::string& dir) {
    Result result;
    if (!SceneReady() || shot.width != W || shot.height != H) {
        result.message = "picture " + name + ": the screenshot is " + std::to_string(shot.width) +
                         "x" + std::to_string(shot.height) + ", not 640x480";
        return result;
    }
    KVX_UseScopes(host.scopes);
    Searcher s(shot, host, options);
    std::vector<int32_t> lines = s.Lines();
    // Without any line whose numbers match the time is still searched, to name the closest.
    if (lines.empty()) {
        for (int32_t line = 0; line < 64; line++) {
            lines.push_back(line);
        }
    }
    int64_t closestStep = 0, closestRebuilds = 0;
    size_t closestCount = SIZE_MAX;
    std::vector<int64_t> steps = s.Times(lines, &closestStep);
    for (int64_t step : steps) {
        if (s.Rebuilds(step, &result, &closestRebuilds, &closestCount)) {
            result.equal = true;
            return result;
        }
    }
    if (steps.empty()) {
        size_t ignored = SIZE_MAX;
        s.Rebuilds(closestStep, &result, &closestRebuilds, &ignored);
    } else {
        closestStep = steps.front();
    }
    shot::Image expected = PaintFrame(host, closestStep, closestRebuilds);
    if (options.bands) {
        // Each row from whichever of the three steps' frames comes closest to it, so
        // that the difference shows what no frame explains.
        std::vector<uint8_t> keep(static_cast<size_t>(W) * H);
        for (int y = 0; y < H; y++) {
            for (int x = 0; x < W; x++) {
                keep[static_cast<size_t>(y) * W + x] = options.mask.Compares(x, y);
            }
        }
        // The frames of the spread's steps after as many rebuilds as a band may differ by.
        Rows rows;
        rows.Reset(host.draws);
        const int64_t first = std::max<int64_t>(0, closestRebuilds - (MaxFrames - 1));
        rows.Reach(first);
        std::vector<std::vector<uint32_t>> frames(1, expected.pixels);
        std::vector<size_t> rowDiffering(H);
        std::vector<size_t> source(H, 0); // the frame each row was taken from
        for (int y = 0; y < H; y++) {
            rowDiffering[y] =
                CountDiffering(expected.pixels.data(), shot.pixels.data(), y, y + 1, 0, W, keep);
        }
        for (int64_t e = first; e <= closestRebuilds + (MaxFrames - 1); e++) {
            if (e > first) {
                rows.Advance();
            }
            for (int d = 0; d < options.spread; d++) {
                frames.emplace_back(static_cast<size_t>(W) * H);
                std::vector<uint32_t>& other = frames.back();
                Paint(other.data(), SecondsOf(host, closestStep + d));
                for (int y = 0; y < H; y++) {
                    size_t n =
                        CountDiffering(other.data(), shot.pixels.data(), y, y + 1, 0, W, keep);
                    if (n < rowDiffering[y]) {
                        rowDiffering[y] = n;
                        source[y] = frames.size() - 1;
                        std::copy_n(other.begin() + y * W, W, expected.pixels.begin() + y * W);
                    }
                }
            }
        }
        // A row caught while a frame went up: the row above's frame, then the row below's.
        for (int y = 1; y + 1 < H; y++) {
            if (rowDiffering[y] == 0 || source[y - 1] == source[y + 1]) {
                continue;
            }
            const uint32_t* upper = frames[source[y - 1]].data();
            const uint32_t* lower = frames[source[y + 1]].data();
            size_t left = 0,
                   right = CountDiffering(lower, shot.pixels.data(), y, y + 1, 0, W, keep);
            size_t best = rowDiffering[y];
            int split = -1;
            for (int x = 0; x <= W; x++) {
                if (left + right < best) {
                    best = left + right;
                    split = x;
                }
                if (x < W) {
                    left += CountDiffering(upper, shot.pixels.data(), y, y + 1, x, x + 1, keep);
                    right -= CountDiffering(lower, shot.pixels.data(), y, y + 1, x, x + 1, keep);
                }
            }
            if (split >= 0) {
                rowDiffering[y] = best;
                std::copy_n(upper + y * W, split, expected.pixels.begin() + y * W);
                std::copy_n(lower + y * W + split, W - split,
                            expected.pixels.begin() + y * W + split);
            }
        }
    }
    result.bands = {Band{0, H, closestStep, closestRebuilds}};
    result.difference = shot::Compare(shot, expected, options.mask);
    result.message = shot::CheckPicture(name, dir, shot, expected, options.mask);
    return result;
}

} // namespace testkit
