/*
 * Builds model data by appending to a byte vector, with PutWord writing the lowest byte first on
 * any host. PutBlock lays out a tag, header and records on top of it, and PutPlainBlock and
 * SampleModel choose the contents. Filler supplies the opaque words and carries its state from one
 * call to the next.
 */
#include "model.h"

#include <cstring>

void PutWord(Bytes* out, std::uint32_t word) {
    for (int i = 0; i < 4; i++) out->push_back(static_cast<unsigned char>(word >> (8 * i)));
}

std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void PutText(Bytes* out, const char* text) {
    out->insert(out->end(), text, text + std::strlen(text));
}

void PutTag(Bytes* out) {
    PutText(out, "SZYX");
}

void PutBlock(Bytes* out, const std::uint32_t header[3], const RecordBits records[32]) {
    PutTag(out);
    for (int i = 0; i < 3; i++) PutWord(out, header[i]);
    for (int i = 0; i < 32; i++) {
        PutWord(out, records[i].x);
        PutWord(out, records[i].y);
        PutWord(out, records[i].z);
        PutWord(out, records[i].dummy);
    }
}

void PutPlainBlock(Bytes* out) {
    const std::uint32_t header[3] = {32, 16, 0};
    RecordBits records[32];
    for (int i = 0; i < 32; i++) {
        // Record 3 holds 3, 1.5, -3 and 0xD0000003, so a record or word out of place shows by its
        // value.
        records[i] = {FloatBits(float(i)), FloatBits(float(i) * 0.5f), FloatBits(-float(i)),
                      0xD0000000u | std::uint32_t(i)};
    }
    PutBlock(out, header, records);
}

Bytes SampleModel() {
    Bytes out;
    PutText(&out, "TSMD");
    PutWord(&out, 1);
    PutText(&out, "aSZYXbcd"); // not a tag: it does not start on a word
    // These 48 bytes bring the part before the block to 64, which keeps the tag on a word
    // boundary.
    for (int i = 0; i < 12; i++) PutWord(&out, 0x01010101u * std::uint32_t(i));

    const std::uint32_t header[3] = {32, 16, 0x3F800000u};
    RecordBits records[32];
    for (int i = 0; i < 32; i++) {
        // A ring of 32 points, 8 to a quarter, stepping up in z.
        static const float ring[8][2] = {{1, 0},  {0.75f, 0.5f},  {0.5f, 0.75f},
                                         {0, 1},  {-0.5f, 0.75f}, {-0.75f, 0.5f},
                                         {-1, 0}, {-0.75f, -0.5f}};
        int radius = 1 + i / 8; // a whole number: the rings grow by one
        // For i = 9 the radius is 2 and the point (1.5, 1). The products are exact in binary, so
        // the bytes do not depend on rounding.
        float x = ring[i % 8][0] * float(radius);
        float y = ring[i % 8][1] * float(radius);
        records[i] = {FloatBits(x), FloatBits(y), FloatBits(0.125f * float(i)),
                      0xA5000000u | std::uint32_t(i) << 8 | 0x5Au};
    }
    PutBlock(&out, header, records);

    PutTag(&out); // a second tag is only data
    for (int i = 0; i < 14; i++) PutWord(&out, 0xFEEDF00Du ^ std::uint32_t(i));
    PutText(&out, "END.");
    return out;
}

// The state must not start at 0, because shifts and xors keep it there and every word would be 0.
std::uint32_t Filler::Next() {
    for (;;) {
        // xorshift64*: plenty for opaque words.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        auto word = static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Du) >> 32);
        // A word equal to the tag is dropped and the loop draws the next one.
        if (word != 0x58595A53u) return word; // "SZYX" read little-endian
    }
}

Bytes Words(std::size_t count, std::uint64_t seed) {
    Bytes bytes;
    Filler filler{seed};
    for (std::size_t i = 0; i < count; i++) PutWord(&bytes, filler.Next());
    return bytes;
}
