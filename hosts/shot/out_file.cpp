#include "hosts/shot/out_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shot {

namespace {

std::string Describe(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// The temporary files a signal handler removes: fixed slots that the handler
// reads without taking anything. A slot is claimed by setting its flag, filled,
// then published; the handler removes only published names.
constexpr int TempSlots = 8;
struct TempSlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a name
    char name[PATH_MAX];
};
TempSlot tempSlots[TempSlots];

int PublishTemp(const std::string& name) {
    if (name.size() >= PATH_MAX) {
        return -1;
    }
    for (int i = 0; i < TempSlots; i++) {
        int free = 0;
        if (tempSlots[i].state.compare_exchange_strong(free, 1)) {
            std::memcpy(tempSlots[i].name, name.c_str(), name.size() + 1);
            tempSlots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void WithdrawTemp(int slot) {
    if (slot >= 0) {
        tempSlots[slot].state.store(0);
    }
}

extern "C" void RemoveTempsAndDie(int sig) {
    for (TempSlot& s : tempSlots) {
        if (s.state.load() == 2) {
            unlink(s.name);
        }
    }
    // Held until the handler returns, then delivered as if never caught.
    struct sigaction fallback;
    std::memset(&fallback, 0, sizeof fallback);
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

// Every signal whose default action ends the process and that can be caught:
// those that end it (SIGALRM, SIGUSR1, the real-time ones, ...), those that dump
// a core (SIGQUIT, SIGABRT, SIGXCPU of a CPU limit, a fault's SIGSEGV, ...).
// SIGXFSZ is not among them: a file-size limit is a failed write.
std::vector<int> EndingSignals() {
    std::vector<int> sigs = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                             SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                             SIGXCPU, SIGPROF, SIGSYS,  SIGVTALRM, SIGIO};
#ifdef SIGSTKFLT
    sigs.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    sigs.push_back(SIGPWR);
#endif
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) {
        sigs.push_back(sig);
    }
    return sigs;
}

// Room for the handler when the main thread's stack has run out.
alignas(16) char signalStack[64 * 1024];

std::string Folder(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file that writing to path replaces: path itself, or the end of its chain
// of links, which need not exist yet.
bool FollowLinks(const std::string& path, std::string* target, std::string* error) {
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = at;
            return true;
        }
        std::vector<char> buffer(PATH_MAX + 1);
        ssize_t n = readlink(at.c_str(), buffer.data(), PATH_MAX);
        if (n < 0) {
            *error = Describe(path, "cannot follow the link");
            return false;
        }
        std::string next(buffer.data(), static_cast<size_t>(n));
        at = next[0] == '/' ? next : Folder(at) + next;
    }
    errno = ELOOP;
    *error = Describe(path, "cannot follow the link");
    return false;
}

enum class Kind { Missing, Regular, Straight, Refused };

// What path names, links followed; on Refused, the message.
Kind Classify(const std::string& path, struct stat* st, std::string* error) {
    if (stat(path.c_str(), st) != 0) {
        return Kind::Missing;
    }
    if (S_ISREG(st->st_mode)) {
        return Kind::Regular;
    }
    if (S_ISCHR(st->st_mode) || S_ISFIFO(st->st_mode)) {
        return Kind::Straight;
    }
    *error = path + (S_ISDIR(st->st_mode) ? ": is a directory"
                                          : ": not a regular file, a device or a FIFO");
    return Kind::Refused;
}

bool noReplace = false;
void (*beforePlacing)(const std::string&) = nullptr;

// Creates the file `pattern` names, its X's replaced by random letters, with
// O_EXCL so that nothing there is taken over; the name goes into *name.
int CreateUnique(const std::string& pattern, mode_t mode, std::string* name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t first = pattern.rfind("XXXXXX");
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char noise[6];
        if (getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
            // No random bytes: the time and the attempt still make names differ.
            uint64_t t = static_cast<uint64_t>(clock()) * 2654435761u + getpid() + attempt;
            for (unsigned char& b : noise) {
                b = static_cast<unsigned char>(t);
                t = t * 6364136223846793005u + 1442695040888963407u;
            }
        }
        *name = pattern;
        for (size_t i = 0; i < 6; i++) {
            (*name)[first + i] = letters[noise[i] % (sizeof letters - 1)];
        }
        int fd = open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void SetNoReplace(bool on) {
    noReplace = on;
}

void SetBeforePlacing(void (*hook)(const std::string&)) {
    beforePlacing = hook;
}

int PlaceNew(const std::string& temp, const std::string& target, NewName how) {
    if (how == NewName::Rename) {
        return renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
    }
    // link() takes no name that is there, not even a dangling link's.
    if (link(temp.c_str(), target.c_str()) != 0) {
        return errno;
    }
    unlink(temp.c_str());
    return 0;
}

void OpenStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() takes the lowest free number, which is fd itself.
            int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (got != fd && got >= 0) {
                close(got);
            }
        }
    }
}

void GuardOutputs() {
    OpenStandardDescriptors();
    stack_t stack;
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) != 0) {
        // Unless one is there already (a sanitizer's).
        std::memset(&stack, 0, sizeof stack);
        stack.ss_sp = signalStack;
        stack.ss_size = sizeof signalStack;
        sigaltstack(&stack, nullptr);
    }
    for (int sig : EndingSignals()) {
        // A signal ignored by whoever started us (nohup's SIGHUP, a background
        // job's SIGINT) stays ignored; one handled already (a sanitizer's fault
        // handlers) stays handled.
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) {
            continue;
        }
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveTempsAndDie;
        action.sa_flags = SA_ONSTACK;
        sigfillset(&action.sa_mask); // one handler at a time
        sigaction(sig, &action, nullptr);
    }
    std::signal(SIGXFSZ, SIG_IGN);
}

void GuardWrites() {
    OpenStandardDescriptors();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool CheckTarget(const std::string& path, std::string* error) {
    struct stat st;
    return Classify(path, &st, error) != Kind::Refused;
}

std::string TemporaryName(const std::string& path) {
    static const std::string suffix = ".tmp-XXXXXX";
    size_t slash = path.find_last_of('/');
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t keep = std::min(path.size() - base, static_cast<size_t>(NAME_MAX) - suffix.size());
    return path.substr(0, base + keep) + suffix;
}

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        WithdrawTemp(slot_);
        slot_ = -1;
        temp_.clear();
    }
}

bool AtomicFile::Open(const std::string& path, std::string* error) {
    Discard();
    path_ = path;
    noReplace_ = noReplace;
    placed_ = false;
    struct stat st;
    if (noReplace_) {
        // Neither over a file nor through a link, dangling or not.
        if (lstat(path.c_str(), &st) == 0) {
            *error = path + ": exists already, not replaced";
            return false;
        }
        target_ = path;
        mode_ = -1;
        return Create(error);
    }
    switch (Classify(path, &st, error)) {
    case Kind::Refused:
        return false;
    case Kind::Straight: {
        // Written as it is: a device or a pipe cannot be replaced, nor should be.
        target_ = path;
        int fd = open(path.c_str(), O_WRONLY | O_NOCTTY);
        stream_ = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (stream_ == nullptr) {
            *error = Describe(path, "cannot open");
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        return true;
    }
    case Kind::Regular:
        mode_ = static_cast<int>(st.st_mode & 07777);
        break;
    case Kind::Missing:
        mode_ = -1;
        break;
    }
    if (!FollowLinks(path, &target_, error)) {
        return false;
    }
    return Create(error);
}

bool AtomicFile::Create(std::string* error) {
    // A new file is created as any program creates one (0666, the umask and
    // the folder's default ACL applied by the system); a replacement stays
    // private until it takes its bits at the end.
    std::string temp;
    // Created and published with the signals held, so that no signal falls
    // between the two.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int fd = CreateUnique(TemporaryName(target_), mode_ >= 0 ? 0600 : 0666, &temp);
    if (fd >= 0) {
        temp_ = temp;
        slot_ = PublishTemp(temp_);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        *error = Describe(path_, "cannot create");
        return false;
    }
    struct stat st;
    if (mode_ < 0 && fstat(fd, &st) == 0) {
        // The writers may open it again by name (the video muxer does), so the
        // owner can write it until it is complete.
        mode_ = static_cast<int>(st.st_mode & 07777);
        if ((st.st_mode & S_IWUSR) == 0) {
            fchmod(fd, (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        } else {
            placed_ = true;
        }
    }
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        close(fd);
        *error = Describe(path_, "cannot create");
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(std::string* error) {
    bool ok = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    ok = (std::fclose(stream_) == 0) && ok;
    stream_ = nullptr;
    if (!ok) {
        *error = Describe(path_, "cannot write");
        Discard();
        return false;
    }
    if (temp_.empty()) {
        return true; // written straight
    }
    // The bits it is to have: a replaced file's, or those a new file got.
    if (!placed_ && chmod(temp_.c_str(), static_cast<mode_t>(mode_)) != 0) {
        *error = Describe(path_, "cannot write");
        Discard();
        return false;
    }
    if (beforePlacing != nullptr) {
        beforePlacing(target_);
    }
    if (noReplace_ ? !TakeNewName(error) : std::rename(temp_.c_str(), target_.c_str()) != 0) {
        if (!noReplace_) {
            *error = Describe(path_, "cannot write");
        }
        Discard();
        return false;
    }
    WithdrawTemp(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

bool AtomicFile::TakeNewName(std::string* error) {
    int code = PlaceNew(temp_, target_, NewName::Rename);
    if (code == EINVAL || code == ENOSYS || code == ENOTSUP) {
        // A file system without RENAME_NOREPLACE (NFS, some FUSE ones).
        code = PlaceNew(temp_, target_, NewName::Link);
    }
    if (code == 0) {
        return true;
    }
    if (code == EEXIST) {
        *error = path_ + ": exists already, not replaced";
    } else if (code == EPERM || code == ENOTSUP) {
        *error = path_ + ": this file system can neither refuse a name in use nor link, " +
                 "so -n cannot keep from replacing a file here";
    } else {
        errno = code;
        *error = Describe(path_, "cannot write");
    }
    return false;
}

} // namespace shot
