// Output files that never lie: written under a temporary name beside the real
// target and renamed into place when complete, so that a failure, a signal or a
// limit leaves either the whole new file or what was there before.
#ifndef TOOLS_OUT_FILE_H
#define TOOLS_OUT_FILE_H

#include <cstdio>
#include <string>

namespace shot {

// Once at the start of a tool, before it opens anything: descriptors 0, 1 and 2
// are made sure to be open (on /dev/null where they were closed), so that no
// file of ours becomes standard error; SIGINT, SIGTERM, SIGHUP and SIGPIPE
// remove every open AtomicFile's temporary file and then end the process as
// the signal does; SIGXFSZ is ignored, so that a file-size limit is a failed
// write (EFBIG) like a full disk.
void GuardOutputs();

// For a program that handles its own interrupts (trackview, under SDL): the
// descriptors made sure to be open; SIGPIPE and SIGXFSZ ignored, so that a
// closed pipe or a file-size limit is a failed write and not a death that
// leaves a temporary file.
void GuardWrites();

// Opens fd 0, 1 and 2 on /dev/null where they are closed.
void OpenStandardDescriptors();

// Whether path can take an output file, checked before any work: a directory
// (or a link to one) and anything other than a regular file, a character device
// or a FIFO is refused with a message.
bool CheckTarget(const std::string& path, std::string* error);

// A file written under a temporary name and renamed into place by Commit().
// A link is followed: the temporary file lies beside the link's target, which
// is replaced. A character device or a FIFO (/dev/null, /dev/stdout, a named
// pipe) is written straight, never replaced. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. Dropping it uncommitted
// removes the temporary file.
class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();
    bool Open(const std::string& path, std::string* error);
    FILE* Stream() const { return stream_; }
    // The name being written: the temporary file, or the target itself when it
    // is written straight.
    const std::string& TempName() const { return temp_.empty() ? target_ : temp_; }
    bool Commit(std::string* error);
    // Closes and removes the temporary file.
    void Discard();

  private:
    std::string path_, target_, temp_;
    FILE* stream_ = nullptr;
    int slot_ = -1;
    int mode_ = -1; // the replaced file's permission bits, -1 for a new file
};

// The temporary name for path: in the same folder, the file name cut so that the
// temporary one is no longer than the system allows (so a name of 255 bytes
// works), then ".tmp-XXXXXX" for mkstemp.
std::string TemporaryName(const std::string& path);

} // namespace shot

#endif
