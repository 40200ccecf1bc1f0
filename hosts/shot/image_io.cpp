#include "hosts/shot/image_io.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <memory>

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

bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    if (!WritePngTo(file.Stream(), path, pixels, width, height, error)) {
        return false;
    }
    return file.Commit(error);
}

bool WritePngTo(FILE* stream, const std::string& path, const uint32_t* pixels, int width,
                int height, std::string* error) {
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
    png_init_io(png, stream);
    errno = 0;
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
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
    // The header is all that has been read: a few bytes may claim any size.
    if (image.width > MaxPictureSide || image.height > MaxPictureSide) {
        *error = path + ": unreadable picture: its header claims " + std::to_string(image.width) +
                 " x " + std::to_string(image.height) + " pixels, more than " +
                 std::to_string(MaxPictureSide) + " a side";
        png_image_free(&image);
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
