// The conversions between the UTF-16 that Windows names files in and the
// UTF-8 that the tool works in.

#include "utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* what;
    std::u16string utf16;
    std::string utf8;
};

const Case kCases[] = {
    {"empty", u"", ""},
    {"ASCII", u"ship 1.3do", "ship 1.3do"},
    {"Latin-1", u"\u00DC", "\xC3\x9C"},
    {"Cyrillic", u"\u043C\u043E\u0434", "\xD0\xBC\xD0\xBE\xD0\xB4"},
    {"Chinese", u"\u6A21\u578B", "\xE6\xA8\xA1\xE5\x9E\x8B"},
    {"last of the BMP", u"\uFFFF", "\xEF\xBF\xBF"},
    {"emoji, a surrogate pair", u"\U0001F680", "\xF0\x9F\x9A\x80"},
    {"the last code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    // Windows lets a file name hold a surrogate without its partner.
    {"lone high surrogate", std::u16string(1, char16_t(0xD83D)), "\xED\xA0\xBD"},
    {"lone low surrogate", std::u16string(1, char16_t(0xDE80)) + u"x", "\xED\xBA\x80x"},
    {"low before high", std::u16string{char16_t(0xDE80), char16_t(0xD83D)},
     "\xED\xBA\x80\xED\xA0\xBD"},
};

TEST(Utf8, ConvertsBothWays) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8);
        EXPECT_TRUE(Utf16FromUtf8(c.utf8) == c.utf16);
    }
}

// Every UTF-16 string comes back as it was: each single code unit, and
// each pair of them, which covers every surrogate neighbourhood.
TEST(Utf8, EveryUtf16StringComesBack) {
    for (char32_t a = 0; a <= 0xFFFF; a++) {
        std::u16string one(1, char16_t(a));
        ASSERT_TRUE(Utf16FromUtf8(Utf8FromUtf16(one)) == one) << std::hex << unsigned(a);
    }
    const char16_t edges[] = {0x0000, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF, 0xD800,
                              0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    for (char16_t a : edges) {
        for (char16_t b : edges) {
            std::u16string two{a, b};
            EXPECT_TRUE(Utf16FromUtf8(Utf8FromUtf16(two)) == two)
                << std::hex << unsigned(a) << " " << unsigned(b);
        }
    }
}

// Bytes that are not UTF-8 become U+FFFD, one per byte, and never combine
// into a character that was not there.
TEST(Utf8, MalformedBytesBecomeReplacements) {
    const std::pair<std::string, std::u16string> cases[] = {
        {"\x80", u"\uFFFD"},
        {"a\xFF"
         "b",
         u"a\uFFFDb"},
        {"\xC3", u"\uFFFD"},                               // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},                     // overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},           // overlong "/"
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // beyond U+10FFFF
        // A pair written as two halves is not read as the pair.
        {"\xED\xA0\xBD\xED\xBA\x80", std::u16string{char16_t(0xD83D), 0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& [bytes, units] : cases) EXPECT_TRUE(Utf16FromUtf8(bytes) == units) << bytes;
}

} // namespace
