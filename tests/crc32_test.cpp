#include "crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The CRC zip files hold: the standard check value, and the same CRC
// whatever the pieces the bytes come in, as they come from each write.
TEST(Crc32, IsTheZipCrcInAnyPieces) {
    const char* check = "123456789";
    EXPECT_EQ(Crc32(0, reinterpret_cast<const unsigned char*>(check), std::strlen(check)),
              0xCBF43926u);
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    std::uint32_t whole = Crc32(0, bytes.data(), bytes.size());
    for (std::size_t cut : {1u, 7u, 8u, 9u, 500u, 999u}) {
        std::uint32_t first = Crc32(0, bytes.data(), cut);
        EXPECT_EQ(Crc32(first, bytes.data() + cut, bytes.size() - cut), whole) << cut;
    }
}

} // namespace
