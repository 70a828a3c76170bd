#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 as zip files hold it (polynomial 0xEDB88320, reflected): the
// CRC of n more bytes, after `crc`, the CRC of the bytes before them (0
// at the start).
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* p, std::size_t n);
