// mk3do: writes the model files that the project's demo, tests and
// benchmark use.
//
//   mk3do sample OUT              the shipped sample
//   mk3do big OUT BYTES WHERE     BYTES of opaque words, WHERE being
//                                 "first" (a block in the first 4 KiB),
//                                 "last" (a block in the last 4 KiB) or
//                                 "none" (no tag at all)

#include "block.h"
#include "model.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool WriteBytes(std::FILE* f, const Bytes& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

bool WriteBig(std::FILE* f, unsigned long long size, const char* where) {
    unsigned long long blockAt = ~0ull;
    if (std::strcmp(where, "first") == 0) {
        blockAt = 64;
    } else if (std::strcmp(where, "last") == 0) {
        blockAt = size - 4096;
    } else if (std::strcmp(where, "none") != 0) {
        return false;
    }
    if (size % 4 != 0 || (blockAt != ~0ull && size < 4096)) return false;

    Filler filler{0x9E3779B97F4A7C15u};
    Bytes chunk;
    unsigned long long at = 0;
    while (at < size) {
        chunk.clear();
        while (chunk.size() < (1u << 20) && at < size) {
            if (at == blockAt) {
                PutPlainBlock(&chunk);
                at += kBlockSize;
            } else {
                PutWord(&chunk, filler.Next());
                at += 4;
            }
        }
        if (!WriteBytes(f, chunk)) return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool bSample = argc == 3 && std::strcmp(argv[1], "sample") == 0;
    bool bBig = argc == 5 && std::strcmp(argv[1], "big") == 0;
    if (!bSample && !bBig) {
        std::fputs("usage: mk3do sample OUT | mk3do big OUT BYTES first|last|none\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) {
        std::perror(argv[2]);
        return 1;
    }
    bool bOk = bSample ? WriteBytes(f, SampleModel())
                       : WriteBig(f, std::strtoull(argv[3], nullptr, 10), argv[4]);
    if (std::fclose(f) != 0) bOk = false;
    if (!bOk) {
        std::fprintf(stderr, "mk3do: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
