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
// file of ours becomes standard error; every signal whose default action ends
// the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, the real-time signals, a CPU limit's SIGXCPU, a
// fault's SIGSEGV or SIGABRT, ...) removes every open AtomicFile's temporary
// file and then ends the process by that same signal, so that its parent sees
// what ended it. A signal ignored or handled when the tool starts is left so.
// SIGXFSZ is ignored, so that a file-size limit is a failed write (EFBIG) like
// a full disk. SIGKILL cannot be caught: it leaves the temporary file.
void GuardOutputs();

// For a program that handles its own interrupts (trackview, under SDL): the
// descriptors made sure to be open; SIGPIPE and SIGXFSZ ignored, so that a
// closed pipe or a file-size limit is a failed write and not a death that
// leaves a temporary file.
void GuardWrites();

// For a tool none of whose outputs may replace a file (trackshot -n): every
// AtomicFile opened from now on refuses a name that is there (a dangling link
// included), and takes its name at the end only if it is still free.
void SetNoReplace(bool on);

// Called with the name a file is about to take, just before it takes it: the
// tests' way to make a file appear there at that moment. Null: none.
void SetBeforePlacing(void (*hook)(const std::string& target));

// Gives the file temp the name target only where no file of that name is there
// (renameat2 with RENAME_NOREPLACE; link then unlink, for a file system without
// it). Returns 0, or the errno: EEXIST where the name is taken.
enum class NewName { Rename, Link };
int PlaceNew(const std::string& temp, const std::string& target, NewName how);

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
// permission bits; a new one gets what the system gives any new file (0666
// less the umask, or the folder's default ACL). Dropping it uncommitted
// removes the temporary file. Under SetNoReplace, see there.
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
    bool Create(std::string* error);
    bool TakeNewName(std::string* error);

    std::string path_, target_, temp_;
    FILE* stream_ = nullptr;
    int slot_ = -1;
    int mode_ = -1;          // the permission bits the file is to have
    bool placed_ = false;    // the temporary file has them already
    bool noReplace_ = false; // SetNoReplace's setting when it was opened
};

// The temporary name for path: in the same folder, the file name cut so that the
// temporary one is no longer than the system allows (so a name of 255 bytes
// works), then ".tmp-XXXXXX" for mkstemp.
std::string TemporaryName(const std::string& path);

} // namespace shot

#endif
