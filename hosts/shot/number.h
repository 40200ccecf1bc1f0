// The numbers of trackshot's command line and of the web page's parameters (hosts/web/web.cpp),
// read by one definition so that both take exactly the same texts. Header only, and free of
// any platform header: the page's WebAssembly compiles it with its own C library.
#ifndef TOOLS_NUMBER_H
#define TOOLS_NUMBER_H

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>

namespace number {

// The whole of text[0 .. length) as strtod reads it (leading white space, a sign, a decimal
// or hexadecimal number): a finite value that is 0 or of the normal range. So a text with
// anything after the number, a byte 0 inside, an overflow, an underflow to 0 or to a
// subnormal value is refused. Underflow is judged by the value, not by errno, which C
// libraries set differently for subnormal results (glibc for inexact ones, musl never).
inline bool Read(const char* text, size_t length, double* value) {
    if (length == 0) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end != text + length || !std::isfinite(v)) {
        return false;
    }
    if (v == 0 ? errno == ERANGE : std::fabs(v) < DBL_MIN) {
        return false;
    }
    *value = v;
    return true;
}

// Seconds from 0 to 100000000, which keeps 10 x seconds, the scene's line number, within 32
// bits: the text's number in single precision, rounded from the text as the hosts' clocks
// are single-precision SceneTimes.
constexpr double MaxSeconds = 100000000.0;
inline bool ReadSeconds(const char* text, size_t length, float* value) {
    double v;
    if (!Read(text, length, &v) || v < 0 || v > MaxSeconds) {
        return false;
    }
    *value = std::strtof(text, nullptr);
    return true;
}

// Frames a second: above 0, at most 1000.
constexpr double MaxRate = 1000;
inline bool ReadRate(const char* text, size_t length, double* value) {
    double v;
    if (!Read(text, length, &v) || !(v > 0) || v > MaxRate) {
        return false;
    }
    *value = v;
    return true;
}

} // namespace number

#endif
