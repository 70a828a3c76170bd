#include "utf8.h"

namespace {

bool IsHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void PutUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | c >> 6));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | c >> 12));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | c >> 18));
        out->push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void PutUtf16(std::u16string* out, char32_t c) {
    if (c < 0x10000) {
        out->push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out->push_back(static_cast<char16_t>(0xD800 | c >> 10));
        out->push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// The sequence that starts at text[i]: its code point and length, or a
// length of 0 when it is not one. Overlong forms, and a surrogate pair
// written as two three-byte halves, are refused, so that every code point
// has one form only and the conversion back gives the same bytes.
std::size_t Decode(std::string_view text, std::size_t i, char32_t* c) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    std::size_t n;
    char32_t min;
    if (lead < 0x80) {
        *c = lead;
        return 1;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
        n = 2, min = 0x80, *c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        n = 3, min = 0x800, *c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        n = 4, min = 0x10000, *c = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; k++) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        *c = *c << 6 | (byte(i + k) & 0x3F);
    }
    if (*c < min || *c > 0x10FFFF) return 0;
    return n;
}

} // namespace

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i++) {
        char32_t c = text[i];
        if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            i++;
        }
        PutUtf8(&out, c);
    }
    return out;
}

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    char16_t previous = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c;
        std::size_t n = Decode(text, i, &c);
        // A high and a low surrogate, each written alone, would come back
        // as one pair, and then as a four-byte sequence: not the same bytes.
        if (n == 0 || (IsLowSurrogate(c) && IsHighSurrogate(previous))) {
            c = 0xFFFD;
            n = 1;
        }
        PutUtf16(&out, c);
        previous = out.back();
        i += n;
    }
    return out;
}

#ifdef _WIN32
std::wstring WideFromUtf8(std::string_view text) {
    std::u16string units = Utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}
#endif
