#include "tools/out_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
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
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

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

} // namespace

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
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveTempsAndDie;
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
    struct stat st;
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
    std::string temp = TemporaryName(target_);
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    // Created and published with the signals held, so that no signal falls
    // between the two.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    int fd = mkstemp(name.data());
    if (fd >= 0) {
        temp_ = name.data();
        slot_ = PublishTemp(temp_);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (fd < 0) {
        *error = Describe(path, "cannot create");
        return false;
    }
    stream_ = fdopen(fd, "wb");
    if (stream_ == nullptr) {
        close(fd);
        *error = Describe(path, "cannot create");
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
    // mkstemp creates the file readable by its owner only: a replaced file keeps
    // its bits, a new one gets the usual mode.
    mode_t bits = 0666;
    if (mode_ >= 0) {
        bits = static_cast<mode_t>(mode_);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        bits &= ~mask;
    }
    if (chmod(temp_.c_str(), bits) != 0 || std::rename(temp_.c_str(), target_.c_str()) != 0) {
        *error = Describe(path_, "cannot write");
        Discard();
        return false;
    }
    WithdrawTemp(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

} // namespace shot
