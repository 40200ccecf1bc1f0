// trackshot's video output through FFmpeg's libraries: .mp4 (H.264, yuv420p),
// .webm (VP9), .mkv (FFV1 in RGB, lossless) and .y4m (YUV4MPEG2, yuv420p), one
// file holding every frame of the run, or the YUV4MPEG2 stream on stdout.
//
// The writers live in a plug-in, trackshot-video.so beside the program, loaded
// with the first video; only it links FFmpeg's libraries, so that stills and
// --help start without them. The plug-in takes the rest of the capture code
// (files, progress, frame times) from the program, which exports it.
#ifndef TOOLS_VIDEO_WRITER_H
#define TOOLS_VIDEO_WRITER_H

#include "hosts/shot/shot.h"

#include <memory>
#include <string>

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

// Matroska (and WebM) keep times in whole milliseconds.
bool Milliseconds(const VideoFormat& f);
// The lowest frame rate a container holds, as the text of a number.
const char* LowestRate(const VideoFormat& f);

// The plug-in to load instead of the one beside the program (the tests' own).
void SetVideoPlugin(const std::string& path);

// The plug-in's entry, looked up by this name: MakeVideoSink's work.
using VideoSinkMaker = FrameSink* (*)(const Options& options, const VideoFormat& format,
                                      const std::string& path, std::string* error);
#define TRACKSHOT_VIDEO_ENTRY "trackshot_video_sink_1"

} // namespace shot

#endif
