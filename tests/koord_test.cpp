#include "koord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

namespace {

// The file is little-endian whatever the host: the bytes below must give
// these values, and storing them back must give these bytes.
TEST(KoordRecord, LoadsAndStoresLittleEndian) {
    const unsigned char bytes[16] = {0x00, 0x00, 0x80, 0x3F,  // 1.0
                                     0x00, 0x00, 0x20, 0xC0,  // -2.5
                                     0x01, 0x00, 0x00, 0x80,  // -2^-149
                                     0x78, 0x56, 0x34, 0x12}; // dummy
    KoordRecord r = LoadKoord(bytes);
    EXPECT_EQ(r.x, 1.0f);
    EXPECT_EQ(r.y, -2.5f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(r.z), 0x80000001u);
    EXPECT_EQ(r.dummy, 0x12345678u);

    unsigned char back[16] = {};
    StoreKoord(r, back);
    EXPECT_EQ(0, std::memcmp(back, bytes, sizeof bytes));
}

TEST(KoordRecord, ShiftAddsEachOffsetToItsOwnAxis) {
    KoordRecord r{1.0f, 2.0f, 4.0f, 0x7F800001u};
    ShiftKoord(&r, Offsets{0.5f, -8.0f, 0.25f});
    EXPECT_EQ(r.x, 1.5f);
    EXPECT_EQ(r.y, -6.0f);
    EXPECT_EQ(r.z, 4.25f);
    EXPECT_EQ(r.dummy, 0x7F800001u);
}

// A NaN coordinate comes back as the same NaN, quiet, whatever the offset
// and whatever the machine's adder makes of NaNs (RISC-V's makes its own).
TEST(KoordRecord, ShiftKeepsANansSignAndPayload) {
    const struct {
        std::uint32_t in, out;
    } cases[] = {{0x7FC00000u, 0x7FC00000u},
                 {0x7FC12345u, 0x7FC12345u},
                 {0xFFC00001u, 0xFFC00001u},
                 {0x7F800001u, 0x7FC00001u},
                 {0xFFA00000u, 0xFFE00000u}};
    for (const auto& c : cases) {
        for (float d : {0.0f, -0.0f, 1.5f, -3e38f}) {
            KoordRecord r{std::bit_cast<float>(c.in), std::bit_cast<float>(c.in),
                          std::bit_cast<float>(c.in), 0};
            ShiftKoord(&r, Offsets{d, d, d});
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.x), c.out) << std::hex << c.in << " + " << d;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(r.z), c.out) << std::hex << c.in << " + " << d;
        }
    }
}

} // namespace
