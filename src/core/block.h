#pragma once

#include <cstddef>

// The Helm coordinate block, counted from the first byte of its tag word:
// the tag, three header words copied as they are, then 32 records. The
// file is read as 4-byte words, and the tag is looked for only at a word.
constexpr std::size_t kWordSize = 4;
constexpr std::size_t kHeaderWords = 3;
constexpr std::size_t kRecordsAt = kWordSize + kHeaderWords * kWordSize;
constexpr std::size_t kRecordSize = 16;
constexpr std::size_t kRecordCount = 32;
constexpr std::size_t kBlockSize = kRecordsAt + kRecordCount * kRecordSize;
