// What the fault suites share (fault.h).

#include "fault.h"

#include <algorithm>
#include <cstdlib>

// Without the kNoBlock test, tag + from would wrap: kNoBlock is the largest size_t, so with from 4
// the sum is 3 and offsets near the start would count as in the block.
bool InBlock(std::size_t at, std::size_t tag, std::size_t from) {
    return tag != kNoBlock && at >= tag + from && at < tag + kBlockSize;
}

Bytes SweepModel() {
    Bytes in;
    Filler filler{42};
    PutText(&in, "xSZYXyzw");
    while (in.size() < kSweepTag) PutWord(&in, filler.Next());
    // The block lands exactly at kSweepTag because the 8 bytes of text leave a whole number of
    // words up to 128; a text of another length could push it past.
    PutPlainBlock(&in);
    PutTag(&in);
    while (in.size() < 1024) PutWord(&in, filler.Next());
    return in;
}

std::string ReportUpTo(const std::string& report, std::size_t tag, std::size_t reached,
                       Failed failed) {
    if (tag == kNoBlock || reached < tag + 16) return "";
    // With tag 128 and reached 170, 26 / 16 gives 1 record after a failed read and 2 after a
    // failed write. The guard above keeps the subtraction from wrapping, and the cap of 32 holds
    // once the output runs past the records.
    std::size_t records = (reached - tag - 16) / 16 + (failed == Failed::Write ? 1 : 0);
    return ReportStart(report, std::min<std::size_t>(32, records));
}

bool IsPrefix(const Bytes& prefix, const Bytes& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

void JudgeRun(const RunResult& r, const std::vector<Shifted>& results, const std::string& out,
              const Before& before) {
    bool bExists = Exists(out);
    Bytes got = bExists ? ReadBytes(out) : Bytes();
    bool bAsFound = bExists == before.bExists && (!bExists || got == before.bytes);
    if (r.status == 0 && r.err.empty()) {
        bool bWhole = false;
        // Output and report must match the same entry. With no entries, a run that claims success
        // always fails here.
        for (const Shifted& want : results)
            bWhole = bWhole || (got == want.out && r.out == want.report);
        EXPECT_TRUE(bExists && bWhole)
            << "status 0 and no message, but no whole result: " << got.size() << " bytes, stdout "
            << r.out;
    } else if (r.status == 0) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "stderr: " << r.err;
        EXPECT_TRUE(bAsFound) << "a refusal with status 0 changed the output: " << r.err;
    } else {
        EXPECT_EQ(r.status, kAborted) << "stderr: " << r.err;
        bool bPrefix = false;
        for (const Shifted& want : results) bPrefix = bPrefix || IsPrefix(got, want.out);
        EXPECT_TRUE(!bExists || bPrefix || bAsFound)
            << "status -1 left " << got.size() << " bytes that are no prefix of a result";
    }
}

bool CanInjectFaults() {
    if (RunsUnder("wine")) return false;
    // The trial runs once per process, and fails where strace is missing or may not trace.
    static const bool bHave = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return bHave;
}

std::vector<std::string> Injecting(const std::vector<std::string>& files,
                                   const std::vector<std::string>& injections,
                                   const std::string& log) {
    std::vector<std::string> via = {"strace", "-o", log};
    // With no files there is no -P, so the injections apply to calls on any file.
    for (const std::string& file : files) via.insert(via.end(), {"-P", file});
    for (const std::string& injection : injections)
        via.insert(via.end(), {"-e", "inject=" + injection});
    return via;
}

std::size_t CallsIn(const std::string& log, const std::string& call) {
    Bytes text = ReadBytes(log);
    std::size_t calls = 0;
    for (std::size_t at = 0; at + call.size() < text.size(); at++) {
        bool bLineStart = at == 0 || text[at - 1] == '\n';
        // The line start and the "(" keep "read" from counting pread64 or readv.
        if (bLineStart && std::equal(call.begin(), call.end(), text.begin() + long(at)) &&
            text[at + call.size()] == '(')
            calls++;
    }
    return calls;
}
