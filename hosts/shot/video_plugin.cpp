// MakeVideoSink of builds with FFmpeg's libraries: the writers are in the
// plug-in, loaded the first time a video is written.
#include "hosts/shot/video_writer.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace shot {

namespace {

std::string pluginPath;

// trackshot-video.so in the folder of the running program (a build tree), or in
// lib/trackscene/plugins beside the folder it is installed in.
std::string BesideTheProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return "trackshot-video.so";
    }
    std::string dir(self, static_cast<size_t>(n));
    dir = dir.substr(0, dir.find_last_of('/') + 1);
    std::string beside = dir + "trackshot-video.so";
    if (access(beside.c_str(), F_OK) == 0) {
        return beside;
    }
    return dir + "../lib/trackscene/plugins/trackshot-video.so";
}

// The writer when the plug-in cannot be loaded: like a missing encoder, a
// failed write of the first frame.
class FailedSink : public FrameSink {
  public:
    explicit FailedSink(std::string why) : why_(std::move(why)) {}
    bool Frame(size_t, const Picture&, std::string* error) override {
        *error = why_;
        return false;
    }
    bool Finish(std::string* error) override {
        *error = why_;
        return false;
    }

  private:
    std::string why_;
};

} // namespace

bool Milliseconds(const VideoFormat& f) {
    return std::string(f.muxer) == "matroska" || std::string(f.muxer) == "webm";
}

// An MP4 track counts at least 10000 ticks a second in 32-bit frame durations, so a
// frame lasts at most 2^32 / 16384 s.
const char* LowestRate(const VideoFormat& f) {
    return std::string(f.muxer) == "mp4" ? "0.00001" : "0.000001";
}

// What the container cannot keep, refused before anything is rendered.
static bool CheckTiming(const Options& options, const VideoFormat& format, std::string* error) {
    if (options.fps > 0 && options.fps < std::strtod(LowestRate(format), nullptr)) {
        *error = std::string("frame rate too low for a .") + format.extension + ": at least " +
                 LowestRate(format);
        return false;
    }
    if (options.fps <= 0 && Milliseconds(format)) {
        std::vector<int64_t> ms = FrameStarts(options, 1000, 0);
        for (size_t i = 0; i + 1 < ms.size(); i++) {
            if (ms[i + 1] == ms[i]) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "times %.9g and %.9g are less than 1 ms apart; a .%s keeps "
                              "whole milliseconds",
                              options.times[i], options.times[i + 1], format.extension);
                *error = text;
                return false;
            }
        }
    }
    return true;
}

void SetVideoPlugin(const std::string& path) {
    pluginPath = path;
}

std::unique_ptr<FrameSink> MakeVideoSink(const Options& options, const VideoFormat& format,
                                         const std::string& path, std::string* error) {
    if (format.maxCrf < 0 && std::string(format.extension) == "y4m" && options.fps <= 0) {
        *error = "a YUV4MPEG2 stream has one frame rate: give --from, --to and --fps";
        return nullptr;
    }
    if (!CheckTiming(options, format, error)) {
        return nullptr;
    }
    static VideoSinkMaker make = nullptr;
    if (make == nullptr) {
        std::string plugin = pluginPath.empty() ? BesideTheProgram() : pluginPath;
        // Never closed: the writers' code must outlive every sink.
        void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* why = dlerror();
            return std::make_unique<FailedSink>((path == "-" ? std::string("stdout") : path) +
                                                ": cannot load the video writers (" +
                                                (why ? why : plugin) + ")");
        }
        make = reinterpret_cast<VideoSinkMaker>(dlsym(library, TRACKSHOT_VIDEO_ENTRY));
        if (make == nullptr) {
            return std::make_unique<FailedSink>(
                (path == "-" ? std::string("stdout") : path) + ": " + plugin +
                " is not trackshot's video plug-in of this version");
        }
    }
    return std::unique_ptr<FrameSink>(make(options, format, path, error));
}

} // namespace shot
