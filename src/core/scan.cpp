#include "scan.h"

#include "block.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const char SZYX[5] = "SZYX";

namespace {

// Strides are tested whole, without an early exit; only the stride that
// holds the tag is searched again word by word.
constexpr std::size_t kStride = 64;

std::size_t FindInWords(const unsigned char* p, std::size_t i, std::size_t n) {
    for (; i < n; i += kWordSize) {
        if (std::memcmp(p + i, SZYX, kWordSize) == 0) return i;
    }
    return n;
}

} // namespace

std::size_t FindTagPortable(const unsigned char* p, std::size_t n) {
    // Two words to a 64-bit value: after an exclusive or with the tag twice
    // over, a word that was the tag is a zero half, which the borrow test
    // detects in either half. Both sides are raw bytes in the host's order,
    // so it holds whatever the byte order.
    std::uint64_t tags;
    const char pair[8] = {SZYX[0], SZYX[1], SZYX[2], SZYX[3], SZYX[0], SZYX[1], SZYX[2], SZYX[3]};
    std::memcpy(&tags, pair, sizeof tags);
    constexpr std::uint64_t kLow = 0x0000000100000001u;
    constexpr std::uint64_t kHigh = 0x8000000080000000u;

    std::size_t i = 0;
    for (; i + kStride <= n; i += kStride) {
        std::uint64_t hits = 0;
        for (std::size_t k = 0; k < kStride; k += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + i + k, 8);
            v ^= tags;
            hits |= (v - kLow) & ~v & kHigh;
        }
        if (hits != 0) break;
    }
    return FindInWords(p, i, n);
}

std::size_t FindTag(const unsigned char* p, std::size_t n) {
#if defined(__SSE2__)
    std::uint32_t tag;
    std::memcpy(&tag, SZYX, kWordSize);
    const __m128i tags = _mm_set1_epi32(static_cast<int>(tag));
    std::size_t i = 0;
    for (; i + kStride <= n; i += kStride) {
        auto equal = [&](std::size_t k) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + k));
            return _mm_cmpeq_epi32(v, tags);
        };
        __m128i hits =
            _mm_or_si128(_mm_or_si128(equal(0), equal(16)), _mm_or_si128(equal(32), equal(48)));
        if (_mm_movemask_epi8(hits) != 0) break;
    }
    return FindInWords(p, i, n);
#else
    return FindTagPortable(p, n);
#endif
}
