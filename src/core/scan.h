#pragma once

#include <cstddef>

// The tag word that starts the Helm coordinate block; only its first four
// bytes are compared.
extern const char SZYX[5];

// Returns the offset of the first tag word in the n bytes at p, n being a
// whole number of words and p the start of a word, or n when there is none.
std::size_t FindTag(const unsigned char* p, std::size_t n);

// The same search without the host's vector instructions; FindTag uses it
// where there are none.
std::size_t FindTagPortable(const unsigned char* p, std::size_t n);
