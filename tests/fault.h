// What the fault suites share: the model they fault and the one rule a
// script relies on, by which every faulted run is judged.

#pragma once

#include "block.h"
#include "support.h"

#include <string>
#include <vector>

// Where SweepModel() has its block.
constexpr std::size_t kSweepTag = 128;
constexpr std::size_t kNoBlock = ~std::size_t(0);

// Whether byte `at` of the output lies in the block at `tag`, `from` bytes
// or more into it.
bool InBlock(std::size_t at, std::size_t tag, std::size_t from);

// About 1 KiB: words before the block (one with "SZYX" off the word grid),
// the block, and words after it that include a second tag.
Bytes SweepModel();

// The report of a run whose output stopped at byte `reached` of an input
// with its block at `tag`: what a copy of one item at a time shows. A
// record is reported once read, before it is written: after a failed write
// the report includes the record that the write lost, after a failed read
// only the records that reached the output.
enum class Failed { Read, Write };
std::string ReportUpTo(const std::string& report, std::size_t tag, std::size_t reached,
                       Failed failed);

bool IsPrefix(const Bytes& prefix, const Bytes& whole);

// The one rule a script relies on, which every run here is judged by:
// status 0 with nothing on standard error means a whole result, one of
// `results` to the byte with its report; a message with status 0 means
// nothing was written, the output as it was found (`before`, or no file);
// -1 means no output, or a prefix of a result, or, where the run was
// refused before it wrote, the output as it was found.
struct Before {
    bool bExists;
    Bytes bytes;
};
void JudgeRun(const RunResult& r, const std::vector<Shifted>& results, const std::string& out,
              const Before& before);

// strace fails one system call of the run without touching the tool. Under
// wine a failed call reaches the tool through wine's own Windows file
// layer, so there the sweeps would test wine; they run on every other build.
bool CanInjectFaults();

// A run under strace that fails or holds calls on these files alone, each
// injection as strace's own inject= takes it ("read:error=EIO:when=2"),
// with strace's log of those calls in `log`.
std::vector<std::string> Injecting(const std::vector<std::string>& files,
                                   const std::vector<std::string>& injections,
                                   const std::string& log = "/dev/null");

// The calls of this name in a log of strace.
std::size_t CallsIn(const std::string& log, const std::string& call);

class FaultTest : public TempDirTest {};
