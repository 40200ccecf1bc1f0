#include "hosts/shot/gif_writer.h"

#include "core/gfx.h"
#include "hosts/shot/image_io.h"

#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace shot {

namespace {

constexpr int MaxDelay = 65535; // the field is 16 bits wide

struct Rect {
    int x0, y0, x1, y1; // inclusive
};

// Colours as the screen shows them (the low 24 bits), each with its index.
class Palette {
  public:
    bool Add(uint32_t rgb) {
        if (Find(rgb) >= 0) {
            return true;
        }
        if (colours_.size() == 256) {
            return false;
        }
        colours_.push_back(rgb);
        return true;
    }
    int Find(uint32_t rgb) {
        if (last_ < colours_.size() && colours_[last_] == rgb) {
            return static_cast<int>(last_);
        }
        for (size_t i = 0; i < colours_.size(); i++) {
            if (colours_[i] == rgb) {
                last_ = i;
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // A giflib colour map (its size a power of two, at least 2); the caller frees it.
    ColorMapObject* Map() const {
        int size = 1 << GifBitSize(static_cast<int>(colours_.size()));
        std::vector<GifColorType> entries(static_cast<size_t>(size), GifColorType{0, 0, 0});
        for (size_t i = 0; i < colours_.size(); i++) {
            entries[i].Red = static_cast<GifByteType>(colours_[i] >> 16);
            entries[i].Green = static_cast<GifByteType>(colours_[i] >> 8);
            entries[i].Blue = static_cast<GifByteType>(colours_[i]);
        }
        return GifMakeMapObject(size, entries.data());
    }

  private:
    std::vector<uint32_t> colours_;
    size_t last_ = 0;
};

// Why the last write failed: giflib's own message only guesses (disk full?).
int writeErrno = 0;

int WriteToFile(GifFileType* gif, const GifByteType* data, int size) {
    size_t n = std::fwrite(data, 1, static_cast<size_t>(size), static_cast<FILE*>(gif->UserData));
    if (n != static_cast<size_t>(size)) {
        writeErrno = errno;
    }
    return static_cast<int>(n);
}

std::string GifError(int code) {
    if ((code == E_GIF_ERR_WRITE_FAILED || code == E_GIF_ERR_DISK_IS_FULL) && writeErrno != 0) {
        return std::string("cannot write: ") + std::strerror(writeErrno);
    }
    return GifErrorString(code);
}

class GifSink : public FrameSink {
  public:
    GifSink(std::string path, std::vector<int> delays, bool quiet)
        : path_(std::move(path)), delays_(std::move(delays)),
          progress_(path_, delays_.size(), quiet) {}
    ~GifSink() override {
        if (gif_ != nullptr) {
            int ignored;
            EGifCloseFile(gif_, &ignored);
        }
    }

    bool Open(std::string* error) {
        if (!file_.Open(path_, error)) {
            return false;
        }
        int code = 0;
        gif_ = EGifOpen(file_.Stream(), WriteToFile, &code);
        if (gif_ == nullptr) {
            *error = path_ + ": " + GifError(code);
            return false;
        }
        EGifSetGifVersion(gif_, true);
        return true;
    }

    bool Frame(size_t index, const Picture& p, std::string* error) override {
        width_ = p.width;
        height_ = p.height;
        const size_t n = static_cast<size_t>(width_) * height_;
        cur_.resize(n);
        for (size_t i = 0; i < n; i++) {
            cur_[i] = p.pixels[i] & 0xFFFFFF;
        }
        Rect rect{0, 0, width_ - 1, height_ - 1};
        if (index == 0) {
            if (!Open(error)) {
                return false;
            }
            if (!Colours(rect, &global_) || !Begin(error)) {
                return Fail(index, error);
            }
        } else {
            rect = Changed();
        }
        bool ok = WriteFrame(index, rect, error);
        prev_.swap(cur_);
        progress_.Done(index + 1);
        return ok;
    }

    bool Finish(std::string* error) override {
        if (gif_ == nullptr) {
            *error = path_ + ": no frames to write";
            return false;
        }
        int code = 0;
        int result = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (result != GIF_OK) {
            *error = path_ + ": " + GifError(code);
            return false;
        }
        if (!file_.Commit(error)) {
            return false;
        }
        progress_.Wrote();
        return true;
    }

  private:
    bool Fail(size_t index, std::string* error) {
        if (error->empty()) {
            *error = path_ + ": frame " + std::to_string(index) +
                     " has more than 256 colours, more than a GIF holds without loss";
        }
        return false;
    }

    bool GifFailed(std::string* error) {
        *error = path_ + ": " + GifError(gif_->Error);
        return false;
    }

    // The screen and the endless loop, once the first frame has given the palette.
    bool Begin(std::string* error) {
        ColorMapObject* map = global_.Map();
        int result = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map);
        GifFreeMapObject(map);
        static const GifByteType app[] = "NETSCAPE2.0";
        static const GifByteType loop[] = {1, 0, 0}; // sub-block 1: repeat 0 = forever
        if (result != GIF_OK || EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 11, app) != GIF_OK ||
            EGifPutExtensionBlock(gif_, 3, loop) != GIF_OK ||
            EGifPutExtensionTrailer(gif_) != GIF_OK) {
            return GifFailed(error);
        }
        return true;
    }

    bool Colours(const Rect& r, Palette* palette) {
        for (int y = r.y0; y <= r.y1; y++) {
            for (int x = r.x0; x <= r.x1; x++) {
                if (!palette->Add(cur_[static_cast<size_t>(y) * width_ + x])) {
                    return false;
                }
            }
        }
        return true;
    }

    bool Covers(const Rect& r, Palette* palette) const {
        for (int y = r.y0; y <= r.y1; y++) {
            for (int x = r.x0; x <= r.x1; x++) {
                if (palette->Find(cur_[static_cast<size_t>(y) * width_ + x]) < 0) {
                    return false;
                }
            }
        }
        return true;
    }

    // The smallest rectangle holding every pixel that differs from the previous
    // frame; the rest of the picture stays from before. An unchanged frame is one
    // unchanged pixel, since a GIF image cannot be empty.
    Rect Changed() const {
        Rect r{width_, height_, -1, -1};
        for (int y = 0; y < height_; y++) {
            const uint32_t* a = &prev_[static_cast<size_t>(y) * width_];
            const uint32_t* b = &cur_[static_cast<size_t>(y) * width_];
            for (int x = 0; x < width_; x++) {
                if (a[x] != b[x]) {
                    r.x0 = std::min(r.x0, x);
                    r.x1 = std::max(r.x1, x);
                    r.y0 = std::min(r.y0, y);
                    r.y1 = y;
                }
            }
        }
        if (r.x1 < 0) {
            r = Rect{0, 0, 0, 0};
        }
        return r;
    }

    bool WriteFrame(size_t index, const Rect& r, std::string* error) {
        // Colours the first frame did not have come with a palette of their own.
        Palette local;
        Palette* palette = &global_;
        if (!Covers(r, &global_)) {
            if (!Colours(r, &local)) {
                return Fail(index, error);
            }
            palette = &local;
        }
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = delays_[index];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        ColorMapObject* map = palette == &local ? local.Map() : nullptr;
        int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
        int result = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext);
        if (result == GIF_OK) {
            // giflib keeps a copy of the last image's map and drops it unfreed
            // when an image without one follows: freed here before each image.
            GifFreeMapObject(gif_->Image.ColorMap);
            gif_->Image.ColorMap = nullptr;
            result = EGifPutImageDesc(gif_, r.x0, r.y0, w, h, false, map);
        }
        GifFreeMapObject(map);
        std::vector<GifPixelType> line(static_cast<size_t>(w));
        for (int y = r.y0; y <= r.y1 && result == GIF_OK; y++) {
            for (int x = r.x0; x <= r.x1; x++) {
                line[static_cast<size_t>(x - r.x0)] = static_cast<GifPixelType>(
                    palette->Find(cur_[static_cast<size_t>(y) * width_ + x]));
            }
            result = EGifPutLine(gif_, line.data(), w);
        }
        return result == GIF_OK || GifFailed(error);
    }

    std::string path_;
    std::vector<int> delays_;
    Progress progress_;
    int width_ = 0, height_ = 0;
    AtomicFile file_;
    GifFileType* gif_ = nullptr;
    Palette global_;
    std::vector<uint32_t> prev_, cur_;
};

} // namespace

std::vector<int> GifDelays(const Options& options) {
    std::vector<int64_t> starts = FrameStarts(options, 100, 0);
    std::vector<int> delays(options.times.size());
    for (size_t i = 0; i < delays.size(); i++) {
        delays[i] = static_cast<int>(std::min<int64_t>(starts[i + 1] - starts[i], MaxDelay));
    }
    return delays;
}

std::unique_ptr<FrameSink> MakeGifSink(const Options& options, const std::string& path,
                                       std::string* error) {
    std::vector<int> delays = GifDelays(options);
    if (!options.quiet && !delays.empty() && *std::min_element(delays.begin(), delays.end()) < 2) {
        std::fprintf(stderr,
                     "trackshot: note: some frames of %s last less than 2/100 s; many GIF "
                     "viewers show such frames for 1/10 s\n",
                     path.c_str());
    }
    (void)error; // the file is opened with the first frame, where a failure is a write error
    return std::make_unique<GifSink>(path, std::move(delays), options.quiet);
}

} // namespace shot
