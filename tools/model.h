#pragma once

// Builds 3DO model files for the sample, the tests and the benchmark.
// Everything is encoded here byte by byte, little-endian, independently of
// the tool's own record code, so that a test built on it checks the tool.

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<unsigned char>;

struct RecordBits {
    std::uint32_t x, y, z, dummy; // raw bits of the four words
};

void PutWord(Bytes* out, std::uint32_t word);
void PutText(Bytes* out, const char* text);
void PutTag(Bytes* out);

// The tag, three header words and 32 records.
void PutBlock(Bytes* out, const std::uint32_t header[3], const RecordBits records[32]);
// A block whose records count up from 0, 1, 2 ... with distinct dummies.
void PutPlainBlock(Bytes* out);

std::uint32_t FloatBits(float value);

// The sample the project ships: 64 bytes of words, one block, then 64
// bytes that include a second tag word.
Bytes SampleModel();

// Filler words that never equal the tag, from a fixed seed.
struct Filler {
    std::uint64_t state;
    std::uint32_t Next();
};

// `count` filler words.
Bytes Words(std::size_t count, std::uint64_t seed = 1);
