/*
 * Holds FindTag and FindTagPortable to the answer of a plain loop that compares one aligned word
 * at a time. Both must give the offset of the first tag, or the buffer's size when there is none.
 */
#include "scan.h"
#include "support.h"

#include <cstring>

namespace {

std::size_t Reference(const Bytes& b) {
    for (std::size_t i = 0; i + 4 <= b.size(); i += 4) {
        if (std::memcmp(&b[i], "SZYX", 4) == 0) return i;
    }
    return b.size();
}

void ExpectBothFind(const Bytes& b, const std::string& what) {
    std::size_t want = Reference(b);
    EXPECT_EQ(FindTag(b.data(), b.size()), want) << what;
    EXPECT_EQ(FindTagPortable(b.data(), b.size()), want) << what;
}

// Words that differ from the tag in one bit or one byte, in each position
// of a stride, then the tag planted at every word of three strides.
TEST(FindTag, FindsTheFirstAlignedTagAnywhere) {
    Bytes misses;
    for (std::size_t byte = 0; byte < 4; byte++) {
        for (unsigned char flip : {0x01, 0x02, 0x80, 0xFF}) {
            Bytes word = {'S', 'Z', 'Y', 'X'};
            word[byte] ^= flip;
            misses.insert(misses.end(), word.begin(), word.end());
        }
        PutWord(&misses, 0);
        PutWord(&misses, 1);
    }
    // Eight bytes keep the buffer in whole words, while the tag in them starts one byte past a
    // word and must not count.
    PutText(&misses, "xSZYXyzw");
    ExpectBothFind(misses, "near misses only");

    for (std::size_t size = 0; size <= 200; size += 4) {
        Bytes b = Prefix(misses, size);
        while (b.size() < size) PutWord(&b, 0x01020304u);
        ExpectBothFind(b, "no tag, " + std::to_string(size) + " bytes");
        for (std::size_t at = 0; at < size; at += 4) {
            Bytes planted = b;
            std::memcpy(&planted[at], "SZYX", 4);
            // A second tag behind the first exposes a search that reports a later match.
            if (at + 8 <= size) std::memcpy(&planted[at + 4], "SZYX", 4);
            ExpectBothFind(planted, "tag at " + std::to_string(at) + " of " + std::to_string(size));
        }
    }
}

} // namespace
