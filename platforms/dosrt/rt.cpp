// See rt.h. The build compiles this file without floating-point contraction, so the
// sine's exact-product steps stay exact.
#include "platforms/dosrt/rt.h"
#include "platforms/dosrt/rand.h"

// ---------------------------------------------------------------------------------------
// Heap: a bump pointer over the free region and a list of freed blocks, first fit.

namespace {

struct DOSRT_Block {
    size_t size; // bytes including this header
    DOSRT_Block* next;
    size_t pad[2];
};
static_assert(sizeof(DOSRT_Block) % 16 == 0 || sizeof(void*) == 8, "header keeps alignment");

constexpr size_t DOSRT_Align = 16;
constexpr size_t DOSRT_Header = (sizeof(DOSRT_Block) + DOSRT_Align - 1) & ~(DOSRT_Align - 1);

uintptr_t DOSRT_HeapTop;
uintptr_t DOSRT_HeapEnd;
DOSRT_Block* DOSRT_FreeList;
uint32_t DOSRT_RandNext = 1;

} // namespace

void DOSRT_HeapInit(uintptr_t start, uintptr_t end) {
    start = (start + DOSRT_Align - 1) & ~(uintptr_t)(DOSRT_Align - 1);
    DOSRT_HeapTop = start;
    DOSRT_HeapEnd = end > start ? end : start;
    DOSRT_FreeList = nullptr;
}

size_t DOSRT_HeapLeft(void) {
    return DOSRT_HeapEnd - DOSRT_HeapTop;
}

void* DOSRT_Malloc(size_t size) {
    if (size > DOSRT_HeapEnd - DOSRT_HeapTop && DOSRT_FreeList == nullptr) {
        return nullptr;
    }
    if (size > ~(size_t)0 - DOSRT_Header - DOSRT_Align) {
        return nullptr;
    }
    size_t need = (size + DOSRT_Header + DOSRT_Align - 1) & ~(DOSRT_Align - 1);
    for (DOSRT_Block** link = &DOSRT_FreeList; *link != nullptr; link = &(*link)->next) {
        DOSRT_Block* b = *link;
        if (b->size < need) {
            continue;
        }
        if (b->size - need >= DOSRT_Header + DOSRT_Align) {
            DOSRT_Block* rest = (DOSRT_Block*)((char*)b + need);
            rest->size = b->size - need;
            rest->next = b->next;
            b->size = need;
            *link = rest;
        } else {
            *link = b->next;
        }
        return (char*)b + DOSRT_Header;
    }
    if (need > DOSRT_HeapEnd - DOSRT_HeapTop) {
        return nullptr;
    }
    DOSRT_Block* b = (DOSRT_Block*)DOSRT_HeapTop;
    b->size = need;
    DOSRT_HeapTop += need;
    return (char*)b + DOSRT_Header;
}

void DOSRT_Free(void* block) {
    if (block == nullptr) {
        return;
    }
    DOSRT_Block* b = (DOSRT_Block*)((char*)block - DOSRT_Header);
    if ((uintptr_t)b + b->size == DOSRT_HeapTop) {
        DOSRT_HeapTop = (uintptr_t)b; // the last block goes back to the bump region
        return;
    }
    b->next = DOSRT_FreeList;
    DOSRT_FreeList = b;
}

// ---------------------------------------------------------------------------------------
// Memory and strings.

void* DOSRT_MemSet(void* dst, int value, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    unsigned char v = (unsigned char)value;
    while (count > 0 && ((uintptr_t)d & 3) != 0) {
        *d++ = v;
        count--;
    }
    uint32_t word = v * 0x01010101u;
    uint32_t* w = (uint32_t*)(void*)d;
    for (; count >= 4; count -= 4) {
        *w++ = word;
    }
    d = (unsigned char*)w;
    while (count-- > 0) {
        *d++ = v;
    }
    return dst;
}

void* DOSRT_MemCpy(void* dst, const void* src, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    if ((((uintptr_t)d | (uintptr_t)s) & 3) == 0) {
        uint32_t* wd = (uint32_t*)(void*)d;
        const uint32_t* ws = (const uint32_t*)(const void*)s;
        for (; count >= 4; count -= 4) {
            *wd++ = *ws++;
        }
        d = (unsigned char*)wd;
        s = (const unsigned char*)ws;
    }
    while (count-- > 0) {
        *d++ = *s++;
    }
    return dst;
}

void* DOSRT_MemMove(void* dst, const void* src, size_t count) {
    unsigned char* d = (unsigned char*)dst;
    const unsigned char* s = (const unsigned char*)src;
    if (d <= s || d >= s + count) {
        return DOSRT_MemCpy(dst, src, count);
    }
    while (count-- > 0) {
        d[count] = s[count];
    }
    return dst;
}

int DOSRT_MemCmp(const void* a, const void* b, size_t count) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (size_t i = 0; i < count; i++) {
        if (x[i] != y[i]) {
            return x[i] < y[i] ? -1 : 1;
        }
    }
    return 0;
}

size_t DOSRT_StrLen(const char* s) {
    size_t n = 0;
    while (s[n] != 0) {
        n++;
    }
    return n;
}

char* DOSRT_StrCpy(char* dst, const char* src) {
    char* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

char* DOSRT_StrCat(char* dst, const char* src) {
    DOSRT_StrCpy(dst + DOSRT_StrLen(dst), src);
    return dst;
}

// ---------------------------------------------------------------------------------------
// Formatted printing.

namespace {

struct DOSRT_Out {
    char* dst;
    size_t size;
    size_t len;
};

void DOSRT_Put(DOSRT_Out* out, char c) {
    if (out->len + 1 < out->size) {
        out->dst[out->len] = c;
    }
    out->len++;
}

void DOSRT_PutRepeat(DOSRT_Out* out, char c, int count) {
    for (int i = 0; i < count; i++) {
        DOSRT_Put(out, c);
    }
}

// One conversion as the format spells it: "%-08.3lx" and the like.
struct DOSRT_Conversion {
    bool left, zero, plus, space;
    int width, precision;        // precision < 0: none
    bool widthArg, precisionArg; // '*': the value comes from the arguments
    int longs;                   // 'l' modifiers
    bool sizeT;                  // 'z'
    char kind;                   // the conversion character, or 0 at the end of the format
};

void DOSRT_PutField(DOSRT_Out* out, const DOSRT_Conversion& conv, const char* prefix,
                    const char* body, int bodyLen, bool numeric) {
    int prefixLen = (int)DOSRT_StrLen(prefix);
    int zeros = 0;
    if (numeric && conv.precision > bodyLen) {
        zeros = conv.precision - bodyLen;
    }
    int total = prefixLen + zeros + bodyLen;
    int pad = conv.width > total ? conv.width - total : 0;
    if (numeric && conv.zero && !conv.left && conv.precision < 0) {
        zeros += pad;
        pad = 0;
    }
    if (!conv.left) {
        DOSRT_PutRepeat(out, ' ', pad);
    }
    for (int i = 0; i < prefixLen; i++) {
        DOSRT_Put(out, prefix[i]);
    }
    DOSRT_PutRepeat(out, '0', zeros);
    for (int i = 0; i < bodyLen; i++) {
        DOSRT_Put(out, body[i]);
    }
    if (conv.left) {
        DOSRT_PutRepeat(out, ' ', pad);
    }
}

// value /= base, returning the remainder, in 32-bit steps: a 64-bit division would call the
// compiler's helper library, whose 32-bit build needs a newer CPU than the i586.
unsigned DOSRT_DivSmall(unsigned long long* value, unsigned base) {
    uint32_t hi = (uint32_t)(*value >> 32);
    uint32_t lo = (uint32_t)*value;
    uint32_t qhi = hi / base;
    uint32_t r = hi % base;
    uint32_t mid = (r << 16) | (lo >> 16);
    uint32_t qmid = mid / base;
    r = mid % base;
    uint32_t low = (r << 16) | (lo & 0xFFFF);
    uint32_t qlo = low / base;
    r = low % base;
    *value = ((unsigned long long)qhi << 32) | ((unsigned long long)qmid << 16) | qlo;
    return r;
}

void DOSRT_PutNumber(DOSRT_Out* out, const DOSRT_Conversion& conv, unsigned long long value,
                     bool negative, unsigned base, bool upper, bool isSigned) {
    char digits[24];
    int n = 0;
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    while (value != 0) {
        digits[n++] = set[DOSRT_DivSmall(&value, base)];
    }
    if (n == 0 && conv.precision != 0) {
        digits[n++] = '0';
    }
    char body[24];
    for (int i = 0; i < n; i++) {
        body[i] = digits[n - 1 - i];
    }
    const char* prefix = "";
    if (isSigned) {
        prefix = negative ? "-" : conv.plus ? "+" : conv.space ? " " : "";
    }
    DOSRT_PutField(out, conv, prefix, body, n, true);
}

// Parsing: reads the conversion that starts at p, just after its '%', and returns the address of
// its conversion character (or of the format's end when the format stops short).
const char* DOSRT_ParseConversion(const char* p, DOSRT_Conversion* conv) {
    *conv = DOSRT_Conversion{false, false, false, false, 0, -1, false, false, 0, false, 0};
    for (;; p++) {
        if (*p == '-') {
            conv->left = true;
        } else if (*p == '0') {
            conv->zero = true;
        } else if (*p == '+') {
            conv->plus = true;
        } else if (*p == ' ') {
            conv->space = true;
        } else {
            break;
        }
    }
    if (*p == '*') {
        conv->widthArg = true;
        p++;
    } else {
        while (*p >= '0' && *p <= '9') {
            conv->width = conv->width * 10 + (*p++ - '0');
        }
    }
    if (*p == '.') {
        p++;
        conv->precision = 0;
        if (*p == '*') {
            conv->precisionArg = true;
            p++;
        } else {
            while (*p >= '0' && *p <= '9') {
                conv->precision = conv->precision * 10 + (*p++ - '0');
            }
        }
    }
    while (*p == 'h') {
        p++;
    }
    while (*p == 'l') {
        conv->longs++;
        p++;
    }
    if (*p == 'z') {
        conv->sizeT = true;
        p++;
    }
    conv->kind = *p;
    return p;
}

// Conversion: takes the arguments of one parsed conversion and writes its text. [start, end]
// is the conversion as the format spells it, copied as it stands when it is none we know.
void DOSRT_Convert(DOSRT_Out* out, DOSRT_Conversion conv, const char* start, const char* end,
                   va_list* args) {
    if (conv.widthArg) {
        conv.width = va_arg(*args, int);
        if (conv.width < 0) {
            conv.left = true;
            conv.width = -conv.width;
        }
    }
    if (conv.precisionArg) {
        conv.precision = va_arg(*args, int);
    }
    switch (conv.kind) {
    case 'd':
    case 'i': {
        long long v = conv.longs >= 2   ? va_arg(*args, long long)
                      : conv.longs == 1 ? va_arg(*args, long)
                      : conv.sizeT      ? (long long)va_arg(*args, size_t)
                                        : va_arg(*args, int);
        unsigned long long mag = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
        DOSRT_PutNumber(out, conv, mag, v < 0, 10, false, true);
        break;
    }
    case 'u':
    case 'x':
    case 'X': {
        unsigned long long v = conv.longs >= 2   ? va_arg(*args, unsigned long long)
                               : conv.longs == 1 ? va_arg(*args, unsigned long)
                               : conv.sizeT      ? va_arg(*args, size_t)
                                                 : va_arg(*args, unsigned);
        DOSRT_PutNumber(out, conv, v, false, conv.kind == 'u' ? 10 : 16, conv.kind == 'X', false);
        break;
    }
    case 'c': {
        char c = (char)va_arg(*args, int);
        DOSRT_Conversion plain = conv;
        plain.precision = -1;
        DOSRT_PutField(out, plain, "", &c, 1, false);
        break;
    }
    case 's': {
        const char* s = va_arg(*args, const char*);
        if (s == nullptr) {
            s = "(null)";
        }
        int len = 0;
        while (s[len] != 0 && (conv.precision < 0 || len < conv.precision)) {
            len++;
        }
        DOSRT_PutField(out, conv, "", s, len, false);
        break;
    }
    case '%':
        DOSRT_Put(out, '%');
        break;
    default:
        // Not a conversion this runtime knows: copy it as it stands.
        for (const char* q = start; q <= end && *q != 0; q++) {
            DOSRT_Put(out, *q);
        }
        break;
    }
}

} // namespace

int DOSRT_VFormat(char* dst, size_t size, const char* format, va_list args) {
    DOSRT_Out out = {dst, size, 0};
    va_list ap;
    va_copy(ap, args);
    for (const char* p = format; *p != 0; p++) {
        if (*p != '%') {
            DOSRT_Put(&out, *p);
            continue;
        }
        const char* start = p;
        DOSRT_Conversion conv;
        p = DOSRT_ParseConversion(p + 1, &conv);
        DOSRT_Convert(&out, conv, start, p, &ap);
        if (*p == 0) {
            p--;
        }
    }
    va_end(ap);
    if (size > 0) {
        dst[out.len < size ? out.len : size - 1] = 0;
    }
    return (int)out.len;
}

int DOSRT_Format(char* dst, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = DOSRT_VFormat(dst, size, format, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------------------
// rand.

int DOSRT_Rand(void) {
    return DOSRT_RandStep(&DOSRT_RandNext);
}

void DOSRT_SeedRand(unsigned seed) {
    DOSRT_RandNext = seed;
}

// ---------------------------------------------------------------------------------------
// Sine. The argument is reduced by the nearest multiple k of pi/2, with pi/2 held as three
// doubles and k * (pi/2) formed exactly (Dekker's product), so the reduced argument keeps full
// precision; the Taylor series to the 19th (sine) and 20th (cosine) power then evaluates it on
// |r| <= pi/4 far below one unit in the last place.

namespace {

constexpr double DOSRT_PiHalf1 = 0x1.921fb54442d18p+0;
constexpr double DOSRT_PiHalf2 = 0x1.1a62633145c07p-54;
constexpr double DOSRT_PiHalf3 = -0x1.f1976b7ed8fbcp-110;
constexpr double DOSRT_TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double DOSRT_RoundMagic = 0x1.8p52;

// hi + lo = a * b exactly (Veltkamp split, no fused multiply-add needed).
void DOSRT_TwoProd(double a, double b, double* hi, double* lo) {
    const double split = 134217729.0; // 2^27 + 1
    double p = a * b;
    double ta = split * a;
    double ah = ta - (ta - a);
    double al = a - ah;
    double tb = split * b;
    double bh = tb - (tb - b);
    double bl = b - bh;
    *hi = p;
    *lo = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// hi + lo = a + b exactly.
void DOSRT_TwoSum(double a, double b, double* hi, double* lo) {
    double s = a + b;
    double bb = s - a;
    *hi = s;
    *lo = (a - (s - bb)) + (b - bb);
}

// sin(x + y) for |x| <= about pi/4, |y| tiny against x.
double DOSRT_KernelSin(double x, double y) {
    double z = x * x;
    double p = -0x1.2f49b46814157p-57;  // -1/19!
    p = 0x1.952c77030ad4ap-49 + z * p;  // 1/17!
    p = -0x1.ae7f3e733b81fp-41 + z * p; // -1/15!
    p = 0x1.6124613a86d09p-33 + z * p;  // 1/13!
    p = -0x1.ae64567f544e4p-26 + z * p; // -1/11!
    p = 0x1.71de3a556c734p-19 + z * p;  // 1/9!
    p = -0x1.a01a01a01a01ap-13 + z * p; // -1/7!
    p = 0x1.1111111111111p-7 + z * p;   // 1/5!
    p = -0x1.5555555555555p-3 + z * p;  // -1/3!
    return x + (x * z * p + y * (1.0 - 0.5 * z));
}

// cos(x + y) for |x| <= about pi/4, |y| tiny against x.
double DOSRT_KernelCos(double x, double y) {
    double z = x * x;
    double q = 0x1.e542ba4020225p-62;   // 1/20!
    q = -0x1.6827863b97d97p-53 + z * q; // -1/18!
    q = 0x1.ae7f3e733b81fp-45 + z * q;  // 1/16!
    q = -0x1.93974a8c07c9dp-37 + z * q; // -1/14!
    q = 0x1.1eed8eff8d898p-29 + z * q;  // 1/12!
    q = -0x1.27e4fb7789f5cp-22 + z * q; // -1/10!
    q = 0x1.a01a01a01a01ap-16 + z * q;  // 1/8!
    q = -0x1.6c16c16c16c17p-10 + z * q; // -1/6!
    q = 0x1.5555555555555p-5 + z * q;   // 1/4!
    double hz = 0.5 * z;
    double w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * z * q - x * y));
}

} // namespace

double DOSRT_Sin(double x) {
    double ax = x < 0 ? -x : x;
    if (!(ax <= 0x1.fffffffffffffp+1023)) {
        return x - x; // NaN for NaN and both infinities
    }
    if (ax < 0x1p-27) {
        return x; // sin x = x to the last bit
    }
    if (ax <= 0x1.921fb54442d18p-1) {
        return DOSRT_KernelSin(x, 0.0);
    }
    // k = x * 2/pi rounded to the nearest integer (exact for |x| < 2^51).
    double k = (x * DOSRT_TwoOverPi + DOSRT_RoundMagic) - DOSRT_RoundMagic;
    double ph, pl;
    DOSRT_TwoProd(k, DOSRT_PiHalf1, &ph, &pl);
    double rh, rl;
    DOSRT_TwoSum(x - ph, -pl, &rh, &rl); // x - ph is exact: ph lies within a factor 2 of x
    double qh, ql;
    DOSRT_TwoProd(k, DOSRT_PiHalf2, &qh, &ql);
    double th, tl;
    DOSRT_TwoSum(rh, -qh, &th, &tl);
    tl += rl - ql - k * DOSRT_PiHalf3;
    DOSRT_TwoSum(th, tl, &rh, &rl);
    double km = k - 4.0 * (double)(int64_t)(k * 0.25);
    int quadrant = ((int)km) & 3;
    switch (quadrant) {
    case 0:
        return DOSRT_KernelSin(rh, rl);
    case 1:
        return DOSRT_KernelCos(rh, rl);
    case 2:
        return -DOSRT_KernelSin(rh, rl);
    default:
        return -DOSRT_KernelCos(rh, rl);
    }
}
