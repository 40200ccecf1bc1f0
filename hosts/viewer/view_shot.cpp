// S's picture file. Where the file system has unnamed files (O_TMPFILE), the
// PNG is written into one in the target's folder and given its name only once
// complete (linkat): nothing of it is ever seen under another name, and a
// process killed halfway, even by SIGKILL, leaves nothing behind. Elsewhere
// trackshot's writer, through a temporary name and a rename.
#include "view.h"

#include "hosts/shot/image_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <string>

void (*VIEW_ShotHook)(void) = NULL;

// The message into the caller's buffer; errno is kept.
static int VIEW_Failed(const std::string& message, char* error, size_t size) {
    int saved = errno;
    snprintf(error, size, "%s", message.c_str());
    errno = saved;
    return 0;
}

int VIEW_WriteShot(const char* name, const uint32_t* pixels, int w, int h, char* error,
                   size_t size) {
    std::string path = name;
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    std::string message;
#ifdef O_TMPFILE
    int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        FILE* stream = fdopen(fd, "wb");
        if (!stream) {
            close(fd);
            return VIEW_Failed(path + ": " + strerror(errno), error, size);
        }
        int ok = shot::WritePngTo(stream, path, pixels, w, h, &message) && fflush(stream) == 0;
        if (!ok && message.empty())
            message = path + ": cannot write: " + strerror(errno);
        if (ok && VIEW_ShotHook)
            VIEW_ShotHook();
        char self[64];
        snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        // Through /proc (AT_EMPTY_PATH alone would need a privilege), which
        // refuses a name that is taken.
        if (ok && linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
            (errno != ENOENT || linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) != 0)) {
            ok = 0;
            message = path + ": cannot give the file its name: " + strerror(errno);
        }
        int saved = errno;
        fclose(stream);
        errno = saved;
        return ok ? 1 : VIEW_Failed(message, error, size);
    }
#endif
    if (!shot::WritePng(path, pixels, w, h, &message))
        return VIEW_Failed(message, error, size);
    return 2;
}
