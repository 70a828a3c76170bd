// The copy pass on any bytes and offsets. The first 12 bytes of an input
// are the three offsets as little-endian binary32, the 13th picks the
// kernel copy, the rest is the file. Checked on every input: the outcome,
// the output's length, every byte outside the coordinates of the first
// block unchanged, and each coordinate the binary32 sum.

#include "block.h"
#include "copy.h"
#include "messages.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint32_t Word(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

[[noreturn]] void Fail(const char* why, std::size_t at) {
    std::fprintf(stderr, "copy pass: %s (byte %zu)\n", why, at);
    std::abort();
}

int FileWith(const std::uint8_t* data, std::size_t size) {
    int fd = memfd_create("trimshift-fuzz", 0);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::vector<std::uint8_t> Contents(int fd) {
    std::vector<std::uint8_t> bytes;
    lseek(fd, 0, SEEK_SET);
    std::uint8_t chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The report is not checked here; keep it off the fuzzer's console.
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 13) return 0;
    const float d[3] = {std::bit_cast<float>(Word(data)), std::bit_cast<float>(Word(data + 4)),
                        std::bit_cast<float>(Word(data + 8))};
    bool bByKernel = data[12] & 1;
    const std::uint8_t* file = data + 13;
    std::size_t length = size - 13;

    int in = FileWith(file, length);
    int out = FileWith(nullptr, 0);
    bool bOverlong = false;
    Outcome outcome = CopyPass(in, out, Offsets{d[0], d[1], d[2]}, bByKernel, kReport, &bOverlong);
    std::fflush(stdout);
    std::vector<std::uint8_t> got = Contents(out);
    close(in);
    close(out);

    std::size_t tag = length;
    for (std::size_t i = 0; i + 4 <= length; i += 4) {
        if (std::memcmp(file + i, "SZYX", 4) == 0) {
            tag = i;
            break;
        }
    }
    // What a copy of one item at a time writes: everything when the block
    // is whole; otherwise up to the last whole header word or record.
    std::size_t want = length;
    if (tag < length && length - tag < kBlockSize) {
        std::size_t have = length - tag;
        want = tag + (have < kRecordsAt
                          ? have / kWordSize * kWordSize
                          : kRecordsAt + (have - kRecordsAt) / kRecordSize * kRecordSize);
        if (outcome != Outcome::ReadFailedInBlock) Fail("a short block must fail the read", want);
    } else if (outcome != Outcome::Done) {
        Fail("a complete input must be copied", 0);
    }
    if (got.size() != want) Fail("output length", got.size());
    if (bOverlong) Fail("an output that could be cut was told overlong", got.size());

    for (std::size_t i = 0; i < want; i++) {
        std::size_t inBlock = i - tag;
        bool bCoordinate = i >= tag + kRecordsAt && i < tag + kBlockSize &&
                           (inBlock - kRecordsAt) % kRecordSize < 3 * kWordSize;
        if (!bCoordinate && got[i] != file[i]) Fail("a byte outside the coordinates changed", i);
    }
    for (std::size_t at = tag + kRecordsAt; at + kRecordSize <= want && at < tag + kBlockSize;
         at += kRecordSize) {
        for (int k = 0; k < 3; k++) {
            float sum = std::bit_cast<float>(Word(file + at + 4 * k)) + d[k];
            if (Word(got.data() + at + 4 * k) != std::bit_cast<std::uint32_t>(sum))
                Fail("a coordinate is not the binary32 sum", at + 4 * std::size_t(k));
        }
    }
    return 0;
}
