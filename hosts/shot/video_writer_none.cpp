// Stand-in for builds without FFmpeg's libraries: the video formats are known,
// and say what is missing.
#include "hosts/shot/video_writer.h"

namespace shot {

std::unique_ptr<FrameSink> MakeVideoSink(const Options&, const VideoFormat& format,
                                         const std::string& path, std::string* error) {
    *error = "cannot write " + (path == "-" ? std::string("the stream") : path) +
             ": this trackshot was built without FFmpeg's libraries (install " +
             "libavformat-dev, libavcodec-dev, libswscale-dev and build again)";
    (void)format;
    return nullptr;
}

} // namespace shot
