// Prints the binary32 bits that the tool makes of offsets, one line each,
// so that builds for other machines and libraries can be compared with
// this machine's, line by line:
//
//   offset_bits FILE...   the text of each file (to its first zero byte)
//   offset_bits -n COUNT  COUNT decimal texts from a fixed seed: digits
//                         with a point and an exponent, spread over the
//                         whole binary32 range and beyond both of its ends
//
// A refused offset prints "refused".

#include "offset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Print(const std::string& text) {
    float value = 0.0f;
    if (!ParseOffset(text.c_str(), &value)) {
        std::puts("refused");
        return;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::printf("%08lx\n", static_cast<unsigned long>(bits));
}

// splitmix64: the same numbers on every machine.
std::uint64_t Next(std::uint64_t* state) {
    std::uint64_t z = (*state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::string Generated(std::uint64_t* state) {
    std::string text;
    std::uint64_t r = Next(state);
    if (r & 1) text += '-';
    std::size_t digits = 1 + (r >> 1) % 40;
    std::size_t point = (r >> 8) % (digits + 1);
    for (std::size_t i = 0; i < digits; i++) {
        if (i == point) text += '.';
        text += static_cast<char>('0' + Next(state) % 10);
    }
    int exponent = static_cast<int>((r >> 16) % 121) - 80; // -80 to 40
    text += 'e';
    text += std::to_string(exponent);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-n") == 0) {
        std::uint64_t state = 2026;
        for (long i = std::atol(argv[2]); i > 0; i--) Print(Generated(&state));
        return 0;
    }
    for (int i = 1; i < argc; i++) {
        std::FILE* f = std::fopen(argv[i], "rb");
        if (!f) {
            std::fprintf(stderr, "offset_bits: cannot open %s\n", argv[i]);
            return 1;
        }
        std::string text;
        int c;
        while ((c = std::fgetc(f)) != EOF && c != 0) text += static_cast<char>(c);
        std::fclose(f);
        Print(text);
    }
    return 0;
}
