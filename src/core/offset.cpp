#include "offset.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <version>

// Correct rounding from any number of digits is a library's job. Where the
// C++ library converts floating point (its feature macro says so), that is
// std::from_chars; elsewhere (older libc++, as on macOS and FreeBSD, and in
// the browser build) the C library's strtof, which rounds correctly too.
// strtof follows the locale, but this program never sets one, so it reads
// the "C" locale's point; and it only ever sees text that the syntax check
// below has already accepted, so its wider syntax never comes into play.
#if defined(__cpp_lib_to_chars) && !defined(TRIMSHIFT_OFFSET_STRTOF)
#include <charconv>
#define TRIMSHIFT_OFFSET_FROM_CHARS 1
#else
#include <cstdlib>
#include <string>
#endif

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exponents are kept within a range far beyond any binary32 value, so that
// a long run of exponent digits cannot overflow the arithmetic below.
constexpr std::int64_t kExponentCap = 1'000'000'000;

// Rounds the decimal number [start, end), digits with an optional point and
// exponent, to binary32. Returns false when it rounds beyond the largest
// value; a number too small for a subnormal gives zero.
bool RoundDecimal(const char* start, const char* end, [[maybe_unused]] std::int64_t order,
                  float* magnitude) {
#ifdef TRIMSHIFT_OFFSET_FROM_CHARS
    std::from_chars_result r = std::from_chars(start, end, *magnitude, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // The decimal order of the leading nonzero digit tells an overflow
        // from an underflow when the exact value has no binary32 neighbour.
        if (order >= 0) return false;
        *magnitude = 0.0f; // below half the smallest subnormal
    }
    return true;
#else
    const std::string number(start, end);
    *magnitude = std::strtof(number.c_str(), nullptr);
    // Overflow is the one range error that gives an infinity; an underflow
    // comes back correctly rounded, down to zero.
    return !std::isinf(*magnitude);
#endif
}

} // namespace

bool ParseOffset(const char* text, float* value) {
    const char* p = text;
    while (IsSpace(*p)) p++;

    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        p++;
        if (std::strncmp(p, "INF", 3) == 0 || std::strncmp(p, "NAN", 3) == 0) return false;
    }

    const char* start = p;
    bool bDigits = false;
    bool bNonzero = false;
    std::int64_t order = 0;
    while (IsDigit(*p)) {
        bDigits = true;
        if (bNonzero) {
            order++;
        } else if (*p != '0') {
            bNonzero = true;
        }
        p++;
    }
    if (*p == '.') {
        p++;
        while (IsDigit(*p)) {
            bDigits = true;
            if (!bNonzero) {
                order--;
                bNonzero = *p != '0';
            }
            p++;
        }
    }
    if (!bDigits) {
        *value = bNegative ? -0.0f : 0.0f;
        return true;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        bool bMinus = false;
        if (*q == '+' || *q == '-') bMinus = *q++ == '-';
        if (IsDigit(*q)) {
            std::int64_t exponent = 0;
            for (; IsDigit(*q); q++) {
                if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
            }
            order += bMinus ? -exponent : exponent;
            p = q;
        }
    }

    float magnitude = 0.0f;
    if (!RoundDecimal(start, p, order, &magnitude)) return false;
    *value = bNegative ? -magnitude : magnitude;
    return true;
}
