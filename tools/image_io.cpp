#include "tools/image_io.h"

#include <png.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <memory>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shot {

namespace {

std::string Describe(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

std::vector<uint8_t> ToRgb(const uint32_t* pixels, int width, int height) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0, n = static_cast<size_t>(width) * height; i < n; i++) {
        rgb[3 * i + 0] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    return rgb;
}

bool WriteAll(AtomicFile& file, const void* data, size_t size, const std::string& path,
              std::string* error) {
    if (std::fwrite(data, 1, size, file.Stream()) != size) {
        *error = Describe(path, "cannot write");
        return false;
    }
    return true;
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

// libpng's failures end in one message of ours instead of its own on stderr.
struct PngTrouble {
    std::string message;
    int error = 0;
};

[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
    auto* trouble = static_cast<PngTrouble*>(png_get_error_ptr(png));
    trouble->error = errno;
    trouble->message = message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

} // namespace

void RemoveTemporaryFilesOnSignals() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = RemoveTempsAndDie;
        sigfillset(&action.sa_mask); // one handler at a time
        sigaction(sig, &action, nullptr);
    }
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
    std::string temp = TemporaryName(path);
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
    // mkstemp creates the file readable by its owner only; give it the usual mode.
    mode_t mask = umask(0);
    umask(mask);
    chmod(temp_.c_str(), 0666 & ~mask);
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
        *error = Describe(path_, "cannot write");
        Discard();
        return false;
    }
    WithdrawTemp(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
}

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    PngTrouble trouble;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, PngFailed, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        *error = path + ": out of memory";
        return false;
    }
    std::vector<uint8_t> rgb = ToRgb(pixels, width, height);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; y++) {
        rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        errno = trouble.error;
        *error = errno != 0 ? Describe(path, "cannot write")
                            : path + ": cannot write the PNG: " + trouble.message;
        return false;
    }
    png_init_io(png, file.Stream());
    errno = 0;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file.Commit(error);
}

bool WritePngWords(const std::string& path, const uint32_t* pixels, int width, int height,
                   std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_stdio(&image, file.Stream(), 0, pixels, 0, nullptr)) {
        *error = path + ": " + image.message;
        return false;
    }
    return file.Commit(error);
}

bool WritePpm(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::vector<uint8_t> rgb = ToRgb(pixels, width, height);
    return WriteAll(file, header.data(), header.size(), path, error) &&
           WriteAll(file, rgb.data(), rgb.size(), path, error) && file.Commit(error);
}

bool WriteRaw(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    size_t count = static_cast<size_t>(width) * height;
    std::vector<uint8_t> bytes(count * 4);
    for (size_t i = 0; i < count; i++) {
        for (int b = 0; b < 4; b++) {
            bytes[4 * i + b] = static_cast<uint8_t>(pixels[i] >> (8 * b));
        }
    }
    return WriteAll(file, bytes.data(), bytes.size(), path, error) && file.Commit(error);
}

bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
             std::string* error, bool keepAlpha) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        *error = path + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> words(static_cast<size_t>(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, words.data(), 0, nullptr)) {
        *error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    // BGRA bytes read as little-endian words give 0xAARRGGBB.
    if (!keepAlpha) {
        for (uint32_t& w : words) {
            w &= 0x00FFFFFFu;
        }
    }
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    *pixels = std::move(words);
    return true;
}

} // namespace shot
