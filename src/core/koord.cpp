#include "koord.h"

#include <cstring>

namespace {

std::uint32_t LoadLE32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreLE32(std::uint32_t v, unsigned char* p) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The bits of a binary32 value and back. A copy of the bytes, which every
// C++ library has: Emscripten 3.1.6's, which the browser's and Node's
// engines are built with, has no std::bit_cast.
static_assert(sizeof(float) == sizeof(std::uint32_t));

float FloatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint32_t BitsOfFloat(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

// x, y, z and the fourth word, a word each, in this order.
static_assert(kRecordSize == 4 * kWordSize);

KoordRecord LoadKoord(const unsigned char* bytes) {
    return KoordRecord{FloatFromBits(LoadLE32(bytes)), FloatFromBits(LoadLE32(bytes + 4)),
                       FloatFromBits(LoadLE32(bytes + 8)), LoadLE32(bytes + 12)};
}

void StoreKoord(const KoordRecord& record, unsigned char* bytes) {
    StoreLE32(BitsOfFloat(record.x), bytes);
    StoreLE32(BitsOfFloat(record.y), bytes + 4);
    StoreLE32(BitsOfFloat(record.z), bytes + 8);
    StoreLE32(record.dummy, bytes + 12);
}

namespace {

// x + d in single precision. The sum of a NaN and any offset the tool takes
// is that NaN, made quiet, with its sign and payload, as x86 and ARM add;
// RISC-V's adder gives its one canonical NaN instead, which would lose the
// coordinate's bits, so a NaN is passed on here, not added.
float Shifted(float x, float d) {
    if (x != x) return FloatFromBits(BitsOfFloat(x) | 0x00400000u);
    return x + d;
}

} // namespace

void ShiftKoord(KoordRecord* record, const Offsets& offsets) {
    record->x = Shifted(record->x, offsets.dx);
    record->y = Shifted(record->y, offsets.dy);
    record->z = Shifted(record->z, offsets.dz);
}
