// MakeVideoSink of builds with FFmpeg's libraries: the writers are in the
// plug-in, loaded the first time a video is written.
#include "tools/video_writer.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace shot {

namespace {

std::string pluginPath;

// trackshot-video.so in the folder of the running program.
std::string BesideTheProgram() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return "trackshot-video.so";
    }
    std::string path(self, static_cast<size_t>(n));
    return path.substr(0, path.find_last_of('/') + 1) + "trackshot-video.so";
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

void SetVideoPlugin(const std::string& path) {
    pluginPath = path;
}

std::unique_ptr<FrameSink> MakeVideoSink(const Options& options, const VideoFormat& format,
                                         const std::string& path, std::string* error) {
    if (format.maxCrf < 0 && std::string(format.muxer) == "yuv4mpegpipe" && options.fps <= 0) {
        *error = "a YUV4MPEG2 stream has one frame rate: give --from, --to and --fps";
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
