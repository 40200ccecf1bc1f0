// Stand-in for builds without giflib: .gif is known, and says what is missing.
#include "hosts/shot/gif_writer.h"

namespace shot {

std::vector<int> GifDelays(const Options& options) {
    return std::vector<int>(options.times.size(), 10);
}

std::unique_ptr<FrameSink> MakeGifSink(const Options&, const std::string& path,
                                       std::string* error) {
    *error = "cannot write " + path + ": this trackshot was built without giflib (install " +
             "libgif-dev and build again)";
    return nullptr;
}

} // namespace shot
