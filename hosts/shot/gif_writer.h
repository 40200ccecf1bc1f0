// trackshot's .gif output: every frame of a run in one animated GIF, lossless
// (the scene paints a handful of colours), each frame shown for its share of
// the run's rate.
#ifndef TOOLS_GIF_WRITER_H
#define TOOLS_GIF_WRITER_H

#include "hosts/shot/shot.h"

#include <memory>
#include <string>
#include <vector>

namespace shot {

// How long each frame of the run stays on screen, in hundredths of a second:
// at a rate the whole run keeps its length (30 fps gives 3, 3, 4, ...); for a
// list of times, each frame lasts until the next one's time.
std::vector<int> GifDelays(const Options& options);

// The writer for one .gif file, or null and a message.
std::unique_ptr<FrameSink> MakeGifSink(const Options& options, const std::string& path,
                                       std::string* error);

} // namespace shot

#endif
