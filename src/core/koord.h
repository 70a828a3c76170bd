#pragma once

#include "block.h"

#include <cstdint>

// One coordinate record as it is stored: three little-endian binary32
// values and a fourth word that the file declares as binary32 but that is
// never looked at, so it is kept as raw bits and cannot be altered.
struct KoordRecord {
    float x;
    float y;
    float z;
    std::uint32_t dummy;
};

struct Offsets {
    float dx;
    float dy;
    float dz;
};

KoordRecord LoadKoord(const unsigned char* bytes);
void StoreKoord(const KoordRecord& record, unsigned char* bytes);

// IEEE single-precision addition, rounded to nearest even; subnormals take
// part like any other value.
void ShiftKoord(KoordRecord* record, const Offsets& offsets);
