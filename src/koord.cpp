/*
 * Converts a 16-byte little-endian record, three binary32 floats and one 32-bit word, between
 * bytes and a struct, and shifts the floats by an offset.
 */
#include "koord.h"

#include <bit>

namespace {

// Working byte by byte makes host byte order and buffer alignment irrelevant: 00 00 80 3F gives
// 0x3F800000, which LoadKoord turns into 1.0f.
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

} // namespace

KoordRecord LoadKoord(const unsigned char* bytes) {
    return KoordRecord{std::bit_cast<float>(LoadLE32(bytes)),
                       std::bit_cast<float>(LoadLE32(bytes + 4)),
                       std::bit_cast<float>(LoadLE32(bytes + 8)), LoadLE32(bytes + 12)};
}

void StoreKoord(const KoordRecord& record, unsigned char* bytes) {
    StoreLE32(std::bit_cast<std::uint32_t>(record.x), bytes);
    StoreLE32(std::bit_cast<std::uint32_t>(record.y), bytes + 4);
    StoreLE32(std::bit_cast<std::uint32_t>(record.z), bytes + 8);
    // The fourth word is stored as loaded, since ShiftKoord leaves it alone.
    StoreLE32(record.dummy, bytes + 12);
}

void ShiftKoord(KoordRecord* record, const Offsets& offsets) {
    record->x = record->x + offsets.dx;
    record->y = record->y + offsets.dy;
    record->z = record->z + offsets.dz;
}
