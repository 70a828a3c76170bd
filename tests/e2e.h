// The end-to-end suite's fixture: the real binary on real files, every
// test checking standard output, standard error, the exit status and the
// bytes of the output file.

#pragma once

#include "block.h"
#include "support.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The sample: 64 bytes of words, the block at 64, 64 bytes after it.
constexpr std::size_t kSampleTag = 64;
constexpr std::size_t kRecords = kSampleTag + 16;
constexpr std::size_t kBlockEnd = kSampleTag + kBlockSize;

inline Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes Block() {
    Bytes b;
    PutPlainBlock(&b);
    return b;
}

inline Bytes Text(const char* text) {
    Bytes b;
    PutText(&b, text);
    return b;
}

// A command that only root can run (a mount, a loop device), run as root:
// false where the tests are not root or the system refuses it.
inline bool RunAsRoot(const std::string& command) {
    return getuid() == 0 && std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class EndToEnd : public TempDirTest {
  protected:
    // Runs the tool from `in` (written to a file first) to the file "out".
    RunResult Run(const Bytes& in, std::vector<std::string> offsets = kOffsets,
                  const RunOptions& options = {}) {
        WriteBytes(Path("in"), in);
        std::vector<std::string> args = {Path("in"), Path("out")};
        args.insert(args.end(), offsets.begin(), offsets.end());
        return RunTool(args, options);
    }
    void ExpectOutput(const Bytes& want) {
        ASSERT_TRUE(Exists(Path("out")));
        Bytes out = ReadBytes(Path("out"));
        EXPECT_EQ(out.size(), want.size());
        EXPECT_TRUE(out == want) << "output bytes differ";
    }
};
