#include "offset.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

struct Case {
    std::string text;
    std::uint32_t bits; // the binary32 value that the text must give
};

constexpr std::uint32_t kPlusZero = 0x00000000;
constexpr std::uint32_t kMinusZero = 0x80000000;
constexpr std::uint32_t kOne = 0x3F800000;
constexpr std::uint32_t kOneUp = 0x3F800001; // 1 + 2^-23
constexpr std::uint32_t kFltMax = 0x7F7FFFFF;

const Case kCases[] = {
    // Plain numbers and their signs.
    {"0", kPlusZero},
    {"-0", kMinusZero},
    {"+2.5", 0x40200000},
    {"-2.5", 0xC0200000},
    {"10", 0x41200000},
    {".5", 0x3F000000},
    {"5.", 0x40A00000},
    {"0.1", 0x3DCCCCCD}, // the nearest binary32
    // Exponents; "e" that no digit follows is exponent 0.
    {"1e1", 0x41200000},
    {"1E1", 0x41200000},
    {"1e+1", 0x41200000},
    {"25e-1", 0x40200000},
    {"1e", kOne},
    {"1e+", kOne},
    {"1e-", kOne},
    {"1ex", kOne},
    {"0e99999", kPlusZero},
    {"0e999999999999999999999999", kPlusZero},
    {"-0.000e+12345678901234567890", kMinusZero},
    // Leading white space, and the first character that does not fit.
    {" \t\n\v\f\r7", 0x40E00000},
    {"1.5mm", 0x3FC00000},
    {"1,5", kOne},
    {"1.2.3", 0x3F99999A},
    {"0x10", kPlusZero},
    {"7 8", 0x40E00000},
    // No number at all.
    {"", kPlusZero},
    {"abc", kPlusZero},
    {".", kPlusZero},
    {"e5", kPlusZero},
    {"+", kPlusZero},
    {"-", kMinusZero},
    {"-abc", kMinusZero},
    {"-.", kMinusZero},
    {"+-1", kPlusZero},
    {"-+1", kMinusZero},
    {" - 1", kMinusZero},
    // The words inf and nan are letters like any other, but for INF and
    // NAN right after a sign.
    {"inf", kPlusZero},
    {"INF", kPlusZero},
    {"NAN", kPlusZero},
    {"nan", kPlusZero},
    {"+Inf", kPlusZero},
    {"-inf", kMinusZero},
    {"-nan", kMinusZero},
    {"-Infinity", kMinusZero},
    // Underflow rounds to zero and keeps the sign.
    {"1e-50", kPlusZero},
    {"-1e-50", kMinusZero},
    {"1e-99999999999999999999", kPlusZero},
    {"1e-45", 0x00000001}, // the smallest subnormal
    {"1e-40", 0x000116C2},
    // Either side of the edge between subnormal and normal values.
    {"1.1754942e-38", 0x007FFFFF},  // the largest subnormal
    {"1.17549435e-38", 0x00800000}, // the smallest normal value
    // Half the smallest subnormal ties to even, zero; a hair more is not a tie.
    {"7."
     "006492321624085354618647916449580656401309709382578858785341419448955413429303007433190941810"
     "60791015625e-46",
     kPlusZero},
    {"7."
     "006492321624085354618647916449580656401309709382578858785341419448955413429303007433190941810"
     "60791015626e-46",
     0x00000001},
    // The largest value, and the last decimal that still rounds to it.
    {"3.4028234663852886e38", kFltMax},
    {"-3.40282356779733661637539395458142568447e38", 0xFF7FFFFF},
    // Rounded from all the digits: the first 19 alone round otherwise.
    // 1 + 2^-24 is the tie between 1 and the next binary32 up.
    {"1.000000059604644775390625", kOne},
    {"1.0000000596046447753906250000000000001", kOneUp},
    {"1.00000005960464477550", kOneUp},
    {"10000000596046447753906250000000000001e-37", kOneUp},
    {"0." + std::string(50, '0') + "1000000059604644775390625000001e51", kOneUp},
    {"1.000000059604644775" + std::string(300, '0') + "1", kOne},
    {"1.0000000596046447753906" + std::string(300, '0') + "1", kOne},
    {"1.000000059604644775390625" + std::string(300, '0') + "1", kOneUp},
    // 100,000 digits: an exact tie, the same a hair above it, and a value
    // whose digits all lie far behind the point.
    {"1.000000059604644775390625" + std::string(100000, '0'), kOne},
    {"1.000000059604644775390625" + std::string(100000, '0') + "1", kOneUp},
    {"0." + std::string(100000, '0') + "1e100001", kOne},
};

// Shown by the offset text, not by the struct's raw bytes; a long text by
// its two ends and its length, which keeps the test's name short and
// apart from the others. A failure message shows the whole text.
void PrintTo(const Case& c, std::ostream* os) {
    constexpr std::size_t kEnd = 16;
    if (c.text.size() <= 3 * kEnd) {
        *os << '"' << c.text << '"';
    } else {
        *os << '"' << c.text.substr(0, kEnd) << "..." << c.text.substr(c.text.size() - kEnd)
            << "\" (" << c.text.size() << " characters)";
    }
}

class OffsetSyntax : public ::testing::TestWithParam<Case> {};

TEST_P(OffsetSyntax, GivesTheNearestBinary32) {
    const Case& c = GetParam();
    float value = 123.0f;
    ASSERT_TRUE(ParseOffset(c.text.c_str(), &value)) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), c.bits) << c.text << " gave " << value;
}

INSTANTIATE_TEST_SUITE_P(Table, OffsetSyntax, ::testing::ValuesIn(kCases));

// Offsets that the tool refuses: infinite, not a number, or beyond the
// largest binary32 value once rounded.
const char* const kOutOfRange[] = {
    "+INF",
    "-INF",
    "+NAN",
    "-NAN",
    "-INFINITY",
    "+NAN(123)",
    " -INF",
    "1e39",
    "-1e39",
    "3.5e38",
    "1e99999999999999999999",
    "3.40282356779733661637539395458142568448e38", // ties up to 2^128
    "340282356779733661637539395458142568448",
};

class OffsetRange : public ::testing::TestWithParam<const char*> {};

TEST_P(OffsetRange, IsRefused) {
    float value = 123.0f;
    EXPECT_FALSE(ParseOffset(GetParam(), &value));
    EXPECT_EQ(value, 123.0f) << "a refused offset leaves the value alone";
}

INSTANTIATE_TEST_SUITE_P(Table, OffsetRange, ::testing::ValuesIn(kOutOfRange));

} // namespace
