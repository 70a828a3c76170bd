#include "offset.h"

#include <charconv>
#include <cstdint>
#include <cstring>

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

    // The decimal order of the leading nonzero digit tells an overflow from
    // an underflow when the exact value has no binary32 neighbour.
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
    std::from_chars_result r = std::from_chars(start, p, magnitude, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (order >= 0) return false;
        magnitude = 0.0f; // below half the smallest subnormal
    }
    *value = bNegative ? -magnitude : magnitude;
    return true;
}
