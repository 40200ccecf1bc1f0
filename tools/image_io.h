// Writing and reading the canvas as image files, for the capture tool and tests.
// Every writer goes through a temporary file beside the target and renames it
// into place, so a failed write never leaves a partial file behind.
#ifndef TOOLS_IMAGE_IO_H
#define TOOLS_IMAGE_IO_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace shot {

// A file written under a temporary name beside the target and renamed into
// place by Commit(). Dropping it uncommitted removes the temporary file, and so
// does a SIGINT, SIGTERM or SIGHUP once RemoveTemporaryFilesOnSignals() is set.
class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();
    bool Open(const std::string& path, std::string* error);
    FILE* Stream() const { return stream_; }
    const std::string& TempName() const { return temp_; }
    bool Commit(std::string* error);
    // Closes and removes the temporary file.
    void Discard();

  private:
    std::string path_, temp_;
    FILE* stream_ = nullptr;
    int slot_ = -1;
};

// The temporary name for path: in the same folder, the file name cut so that the
// temporary one is no longer than the system allows (so a name of 255 bytes
// works), then ".tmp-XXXXXX" for mkstemp.
std::string TemporaryName(const std::string& path);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every open
// AtomicFile's temporary file and then let the signal end the process.
void RemoveTemporaryFilesOnSignals();

// The picture as the screen shows it: the low 24 bits of each word as RGB.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
bool WritePpm(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
// The canvas words exactly: little-endian 32-bit 0xAARRGGBB, alpha kept.
bool WriteRaw(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);

// The canvas words exactly, as an RGBA PNG whose alpha is the words' top byte.
bool WritePngWords(const std::string& path, const uint32_t* pixels, int width, int height,
                   std::string* error);

// Reads a PNG into words 0xAARRGGBB; with keepAlpha false the top byte is 0, so
// the words compare with the low 24 bits of a canvas.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
             std::string* error, bool keepAlpha = false);

} // namespace shot

#endif
