// The offset syntax against the C library's strtof: on the decimal number
// that the syntax accepts, both must give the same bits, and a value that
// strtof takes to infinity must be refused.

#include "offset.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at p, read a second way: digits with at
// most one point, then an exponent only where digits follow its "e".
std::size_t DecimalLength(const char* p) {
    std::size_t n = 0;
    std::size_t digits = 0;
    for (; IsDigit(p[n]); n++) digits++;
    if (p[n] == '.') {
        n++;
        for (; IsDigit(p[n]); n++) digits++;
    }
    if (digits == 0) return 0;
    if (p[n] == 'e' || p[n] == 'E') {
        std::size_t m = n + 1;
        if (p[m] == '+' || p[m] == '-') m++;
        if (IsDigit(p[m])) {
            while (IsDigit(p[m])) m++;
            n = m;
        }
    }
    return n;
}

[[noreturn]] void Fail(const std::string& text, const char* why) {
    std::fprintf(stderr, "offset \"%s\": %s\n", text.c_str(), why);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str(); // an argument ends at its first zero byte

    float got = 123.0f;
    bool bOk = ParseOffset(text.c_str(), &got);

    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) p++;
    bool bNegative = *p == '-';
    if (*p == '+' || *p == '-') {
        p++;
        if (std::strncmp(p, "INF", 3) == 0 || std::strncmp(p, "NAN", 3) == 0) {
            if (bOk) Fail(text, "a sign and INF or NAN must be refused");
            return 0;
        }
    }
    std::size_t length = DecimalLength(p);
    float want = 0.0f;
    if (length > 0) {
        std::string number(p, length);
        char* end = nullptr;
        want = std::strtof(number.c_str(), &end);
        if (end != number.c_str() + length) Fail(text, "strtof took another prefix");
    }
    if (bNegative) want = -want;

    if (std::isinf(want)) {
        if (bOk || got != 123.0f) Fail(text, "an offset beyond binary32 must be refused");
    } else if (!bOk) {
        Fail(text, "refused an offset in range");
    } else if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) {
        Fail(text, "bits differ from strtof");
    }
    return 0;
}
