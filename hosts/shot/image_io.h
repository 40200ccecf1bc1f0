// Writing and reading the canvas as image files, for the capture tool and tests.
// Every writer goes through a temporary file beside the target and renames it
// into place, so a failed write never leaves a partial file behind.
#ifndef TOOLS_IMAGE_IO_H
#define TOOLS_IMAGE_IO_H

#include "hosts/shot/out_file.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace shot {

// The picture as the screen shows it: the low 24 bits of each word as RGB.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
// The same PNG into an open stream (path names it in messages); the caller
// flushes and closes.
bool WritePngTo(FILE* stream, const std::string& path, const uint32_t* pixels, int width,
                int height, std::string* error);
bool WritePpm(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);
// The canvas words exactly: little-endian 32-bit 0xAARRGGBB, alpha kept.
bool WriteRaw(const std::string& path, const uint32_t* pixels, int width, int height,
              std::string* error);

// The canvas words exactly, as an RGBA PNG whose alpha is the words' top byte.
bool WritePngWords(const std::string& path, const uint32_t* pixels, int width, int height,
                   std::string* error);

// The largest picture the readers take, in pixels a side: trackshot's largest
// is 5120 x 3840.
constexpr unsigned MaxPictureSide = 16384;

// Reads a PNG into words 0xAARRGGBB; with keepAlpha false the top byte is 0, so
// the words compare with the low 24 bits of a canvas.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height,
             std::string* error, bool keepAlpha = false);

} // namespace shot

#endif
