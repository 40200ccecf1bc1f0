// trackshot's video output through FFmpeg's libraries: .mp4 (H.264, yuv420p),
// .webm (VP9), .mkv (FFV1 in RGB, lossless) and .y4m (YUV4MPEG2, yuv420p), one
// file holding every frame of the run, or the YUV4MPEG2 stream on stdout.
#ifndef TOOLS_VIDEO_WRITER_H
#define TOOLS_VIDEO_WRITER_H

#include "tools/shot.h"

#include <memory>
#include <string>

struct SwsContext;

namespace shot {

struct VideoFormat {
    const char* extension; // the output name's, lower case
    const char* muxer;     // libavformat's name of the container
    const char* encoder;   // libavcodec's name of the encoder
    const char* codec;     // what messages call it
    int maxCrf;            // the --crf range 0..maxCrf, -1 for a format without one
    int defaultCrf;
};

// The video format of an extension, or null.
const VideoFormat* FindVideoFormat(const std::string& extension);

// The writer for one video file ("-": standard output), or null and a message.
// The encoder and the file are opened with the first frame, so a missing
// encoder or an unwritable place is a failed write.
std::unique_ptr<FrameSink> MakeVideoSink(const Options& options, const VideoFormat& format,
                                         const std::string& path, std::string* error);

// The conversion of 0x00RRGGBB words to yuv420p that the .mp4, .webm and .y4m
// writers use (BT.709 or BT.601, limited range); null when it cannot be set up.
// Only in builds with FFmpeg's libraries; sws_freeContext frees it.
SwsContext* MakeYuvConverter(int width, int height, bool bt709);

} // namespace shot

#endif
