// Faults at every point where they can happen, on the real binary: each
// leaves an exact prefix of the intended output and a status that says so.

#include "support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::size_t kTag = 128;
constexpr std::size_t kNoBlock = ~std::size_t(0);

bool InBlock(std::size_t at, std::size_t tag, std::size_t from) {
    return tag != kNoBlock && at >= tag + from && at < tag + 528;
}

// About 1 KiB: words before the block (one with "SZYX" off the word grid),
// the block, and words after it that include a second tag.
Bytes SweepModel() {
    Bytes in;
    Filler filler{42};
    PutText(&in, "xSZYXyzw");
    while (in.size() < kTag) PutWord(&in, filler.Next());
    PutPlainBlock(&in);
    PutTag(&in);
    while (in.size() < 1024) PutWord(&in, filler.Next());
    return in;
}

// The report of a run whose output stopped at byte `reached` of an input
// with its block at `tag`: what a copy of one item at a time shows. A
// record is reported once read, before it is written: after a failed write
// the report includes the record that the write lost, after a failed read
// only the records that reached the output.
enum class Failed { Read, Write };
std::string ReportUpTo(const std::string& report, std::size_t tag, std::size_t reached,
                       Failed failed) {
    if (tag == kNoBlock || reached < tag + 16) return "";
    std::size_t records = (reached - tag - 16) / 16 + (failed == Failed::Write ? 1 : 0);
    return ReportStart(report, std::min<std::size_t>(32, records));
}

bool IsPrefix(const Bytes& prefix, const Bytes& whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

class FaultTest : public TempDirTest {};

// A file-size limit at every byte N of the output, in shards that can run
// side by side.
constexpr std::size_t kShards = 8;

class WriteLimitSweep : public TempDirTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteLimitSweep, AtEveryByte) {
    // A thousand starts of wine under file-size limits bring its server
    // down now and then; there the chosen-byte cases of the end-to-end suite
    // stand for the sweep, which runs on every other build.
    if (RunsUnder("wine")) GTEST_SKIP() << "the sweep is not run under wine";
    Bytes in = SweepModel();
    Shifted want = Shift(in, 1.5f, -2.0f, 0.25f);
    WriteBytes(Path("in"), in);
    int failures = 0;
    std::size_t swept = 0;
    for (std::size_t n = GetParam(); n <= in.size() && failures < 5; n += kShards) {
        RunOptions options;
        options.fileSizeLimit = static_cast<long long>(n);
        RunResult r = RunTool({Path("in"), Path("out"), "1.5", "-2", "0.25"}, options);
        bool bWhole = n == in.size();
        bool bInBlock = InBlock(n, kTag, 4);
        std::string err = bWhole ? "" : bInBlock ? kWriteHelm : kWriteFile;
        std::string out = bWhole ? want.report : ReportUpTo(want.report, kTag, n, Failed::Write);
        bool bOk = r.status == (bWhole ? 0 : kAborted) && r.err == err && r.out == out &&
                   ReadBytes(Path("out")) == Prefix(want.out, n) && ReadBytes(Path("in")) == in;
        if (!bOk) {
            failures++;
            ADD_FAILURE() << "limit " << n << ": status " << r.status << ", stderr " << r.err;
        }
        swept++;
    }
    std::printf("write limit swept over %zu offsets\n", swept);
}

INSTANTIATE_TEST_SUITE_P(Shard, WriteLimitSweep, ::testing::Range<std::size_t>(0, kShards));

// strace fails one system call of the run without touching the tool. Under
// wine a failed call reaches the tool through wine's own Windows file
// layer, so there the sweeps would test wine; they run on every other build.
bool CanInjectFaults() {
    if (RunsUnder("wine")) return false;
    static const bool bHave = std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
    return bHave;
}

std::size_t CountCalls(const std::string& call, const std::string& path,
                       const std::vector<std::string>& args, const std::string& log) {
    RunOptions options;
    options.via = {"strace", "-o", log, "-P", path, "-e", "trace=" + call};
    RunTool(args, options);
    Bytes text = ReadBytes(log);
    std::size_t calls = 0;
    for (std::size_t at = 0; at + call.size() < text.size(); at++) {
        bool bLineStart = at == 0 || text[at - 1] == '\n';
        if (bLineStart && std::equal(call.begin(), call.end(), text.begin() + long(at)) &&
            text[at + call.size()] == '(')
            calls++;
    }
    return calls;
}

struct SweepCase {
    const char* name;
    Bytes in;
    std::size_t tag; // where the block is
};

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    cases.push_back({"1 KiB", SweepModel(), kTag});
    // The block across a 256 KiB boundary, and far into a file of 1 MiB.
    Bytes edge = Words((256 * 1024 - 260) / 4, 3);
    std::size_t edgeTag = edge.size();
    PutPlainBlock(&edge);
    Bytes more = Words(200000, 4);
    edge.insert(edge.end(), more.begin(), more.end());
    cases.push_back({"block across 256 KiB", edge, edgeTag});
    Bytes far = Words(190000, 5);
    std::size_t farTag = far.size();
    PutPlainBlock(&far);
    more = Words(70000, 6);
    far.insert(far.end(), more.begin(), more.end());
    cases.push_back({"block at 760000", far, farTag});
    // Scanned through many reads: the block in the last KiB of 3 MiB, and
    // no block at all.
    Bytes late = Words((3 << 20) / 4 - 200, 8);
    std::size_t lateTag = late.size();
    PutPlainBlock(&late);
    more = Words(68, 9);
    late.insert(late.end(), more.begin(), more.end());
    cases.push_back({"block at the end of 3 MiB", late, lateTag});
    Bytes none = Words((1 << 20) / 4, 10);
    cases.push_back({"no block", none, kNoBlock});
    return cases;
}

// Every read of the input, every write of the output, and every kernel
// copy from one to the other, fails in turn.
struct Injection {
    const char* call;  // the system call that fails
    const char* file;  // on this file of the run
    const char* error; // with this error
    Failed failed;
    // The kernel copy and the clone are only faster ways: where they fail,
    // the tool's own read and write loop takes over from where they
    // stopped, and the run ends as it would have without the fault.
    bool bTakenOver = false;
    // Every file system makes these calls; the others are made where the
    // output is cloned (pwrite64, the clone's ioctl) or where it is not
    // (write, copy_file_range).
    bool bRequired = false;
};

void PrintTo(const Injection& i, std::ostream* os) {
    *os << i.call << "-" << i.error;
}

class InjectionSweep : public TempDirTest, public ::testing::WithParamInterface<Injection> {};

TEST_P(InjectionSweep, AtEveryCall) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    const Injection& injection = GetParam();
    bool bRead = injection.failed == Failed::Read;
    std::size_t swept = 0;
    for (const SweepCase& c : SweepCases()) {
        SCOPED_TRACE(c.name);
        Shifted want = Shift(c.in, 1.5f, -2.0f, 0.25f);
        WriteBytes(Path("in"), c.in);
        std::vector<std::string> args = {Path("in"), Path("out"), "1.5", "-2", "0.25"};
        std::size_t calls = CountCalls(injection.call, Path(injection.file), args, Path("log"));
        // A call that this case makes on none of its files has nothing to
        // sweep: without a block there is no kernel copy, and where the
        // output is a clone of the input, no write of unchanged bytes.
        if (calls == 0) continue;
        for (std::size_t k = 1; k <= calls; k++) {
            SCOPED_TRACE(std::string(injection.call) + " " + std::to_string(k));
            RunOptions options;
            options.via = {"strace",
                           "-o",
                           "/dev/null",
                           "-P",
                           Path(injection.file),
                           "-e",
                           std::string("inject=") + injection.call + ":error=" + injection.error +
                               ":when=" + std::to_string(k)};
            RunResult r = RunTool(args, options);
            Bytes out = ReadBytes(Path("out"));
            swept++;
            if (injection.bTakenOver) {
                ExpectResult(r, want.report, "", 0);
                EXPECT_TRUE(out == want.out);
                continue;
            }
            EXPECT_EQ(r.status, kAborted);
            EXPECT_TRUE(IsPrefix(out, want.out));
            if (!bRead) {
                EXPECT_LT(out.size(), want.out.size());
            }
            // The message says whether the failure hit the block; a read
            // failure there leaves the output at a whole item inside it.
            bool bInBlock = InBlock(out.size(), c.tag, bRead ? 0 : 4);
            const char* err =
                bRead ? (bInBlock ? kReadHelm : kReadFile) : (bInBlock ? kWriteHelm : kWriteFile);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(r.out, ReportUpTo(want.report, c.tag, out.size(), injection.failed));
            EXPECT_TRUE(ReadBytes(Path("in")) == c.in);
        }
    }
    std::printf("%s errors swept over %zu calls\n", injection.call, swept);
    if (injection.bRequired) {
        EXPECT_GT(swept, 0u) << "no " << injection.call << " call was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strace, InjectionSweep,
    ::testing::Values(Injection{"read", "in", "EIO", Failed::Read, false, true},
                      Injection{"write", "out", "ENOSPC", Failed::Write},
                      Injection{"pwrite64", "out", "ENOSPC", Failed::Write},
                      Injection{"copy_file_range", "out", "EIO", Failed::Write, true},
                      Injection{"copy_file_range", "out", "ENOSPC", Failed::Write, true},
                      Injection{"copy_file_range", "out", "EXDEV", Failed::Write, true},
                      Injection{"ioctl", "out", "EOPNOTSUPP", Failed::Write, true},
                      Injection{"ioctl", "out", "EXDEV", Failed::Write, true}));

// Every question the tool asks about a file before it writes, failed in
// turn: fstat, stat and statfs of any file, at every call of the run. A
// question left without an answer refuses the run; it never reads as "not
// the same file" or "nothing to empty".
struct CheckCase {
    const char* what;
    enum { HardLink, AppendToInput, ErrorsToInput, StaleOutput, NewOutput } setup;
};

// The refusals a run may end with, each naming one of the two files.
const char* const kRefusals[] = {
    "Cannot open file: ",
    "Cannot check file: ",
    "Input and output are the same file: ",
    "Cannot tell whether input and output are the same file: ",
    "Standard output is the input file: ",
    "Cannot tell whether standard output is the input file: ",
    "Standard output is the output file: ",
    "Cannot tell whether standard output is the output file: ",
    "Standard error is the input file: ",
    "Cannot tell whether standard error is the input file: ",
    "Standard error is the output file: ",
    "Cannot tell whether standard error is the output file: ",
};

bool IsRefusal(const std::string& text, const std::string& in, const std::string& out) {
    for (const char* refusal : kRefusals) {
        if (text == refusal + in + "\n" || text == refusal + out + "\n") return true;
    }
    return false;
}

// The calls of a run that ask about files, in order: each as its name and
// its number among the calls of that name, as strace counts them. Only
// the tool's own count, from its opening of the input on: the calls before
// it are the dynamic loader's and a sanitizer's, which load libraries.
std::vector<std::pair<std::string, std::size_t>>
Questions(const std::vector<std::string>& args, const RunOptions& base, const std::string& log) {
    RunOptions options = base;
    options.via = {"strace", "-o", log, "-e", "trace=%stat,%fstat,%statfs,%fstatfs,open,openat"};
    RunTool(args, options);
    Bytes text = ReadBytes(log);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<std::pair<std::string, std::size_t>> calls;
    std::map<std::string, std::size_t> seen;
    const std::string input = "\"" + args[0] + "\"";
    bool bStarted = false;
    for (std::string line; std::getline(lines, line);) {
        std::size_t paren = line.find('(');
        if (line.empty() || line[0] == '+' || paren == std::string::npos) continue;
        std::string name = line.substr(0, paren);
        if (name == "open" || name == "openat") {
            bStarted = bStarted || line.find(input) != std::string::npos;
            continue;
        }
        std::size_t k = ++seen[name];
        if (bStarted) calls.emplace_back(name, k);
    }
    return calls;
}

class CheckSweep : public TempDirTest, public ::testing::WithParamInterface<CheckCase> {};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.what;
}

TEST_P(CheckSweep, EveryQuestionFailsClosed) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    // strace would count and fail the calls of an emulator or of valgrind,
    // which ask about files of their own; the tool's are the same as here.
    if (std::getenv("TRIMSHIFT_TEST_WRAPPER")) GTEST_SKIP() << "not run under a wrapper";
    const CheckCase& c = GetParam();
    const std::string in = Path("in"), out = Path("out");
    const Bytes model = SweepModel(), stale = Words(750, 77); // 3,000 bytes: longer than the result
    Shifted want = Shift(model, 1.5f, -2.0f, 0.25f);
    const std::vector<std::string> args = {in, out, "1.5", "-2", "0.25"};
    RunOptions base;
    if (c.setup == CheckCase::AppendToInput) base.outFile = in;
    if (c.setup == CheckCase::ErrorsToInput) base.errFile = in;
    base.bAppend = true;
    auto prepare = [&] {
        std::remove(out.c_str());
        WriteBytes(in, model);
        ASSERT_EQ(chmod(in.c_str(), 0600), 0);
        if (c.setup == CheckCase::HardLink) {
            ASSERT_EQ(link(in.c_str(), out.c_str()), 0);
        }
        if (c.setup == CheckCase::StaleOutput) WriteBytes(out, stale);
    };
    bool bMayComplete = c.setup == CheckCase::StaleOutput || c.setup == CheckCase::NewOutput;

    prepare();
    auto calls = Questions(args, base, Path("log"));
    ASSERT_GE(calls.size(), 4u);
    std::size_t refused = 0;
    for (const auto& [call, k] : calls) {
        SCOPED_TRACE(call + " " + std::to_string(k));
        prepare();
        RunOptions options = base;
        options.via = {"strace", "-o", "/dev/null", "-e",
                       "inject=" + call + ":error=EIO:when=" + std::to_string(k)};
        RunResult r = RunTool(args, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(ReadBytes(in) == model) << "the input was changed";
        bool bDone = r.err.empty() && r.out == (base.outFile.empty() ? want.report : "");
        if (bDone && bMayComplete) {
            EXPECT_TRUE(ReadBytes(out) == want.out) << "the output is not the result";
            struct stat st;
            ASSERT_EQ(stat(out.c_str(), &st), 0);
            if (c.setup == CheckCase::NewOutput) {
                EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
            }
            continue;
        }
        refused++;
        // One message, on a stream that is neither file; none where the
        // question that failed was whether a stream is one of them.
        std::string message = r.out + r.err;
        EXPECT_TRUE(message.empty() || IsRefusal(message, in, out))
            << "stdout: " << r.out << "stderr: " << r.err;
        if (c.setup == CheckCase::NewOutput) {
            EXPECT_FALSE(Exists(out)) << "a refused run left the output it created";
        } else if (c.setup == CheckCase::StaleOutput) {
            EXPECT_TRUE(ReadBytes(out) == stale) << "a refused run changed the output";
        }
    }
    if (bMayComplete) {
        EXPECT_GT(refused, 0u) << "no failed question refused the run";
    }
    std::printf("%s: %zu questions failed in turn, %zu refused\n", c.what, calls.size(), refused);
}

INSTANTIATE_TEST_SUITE_P(
    Strace, CheckSweep,
    ::testing::Values(CheckCase{"output a hard link of the input", CheckCase::HardLink},
                      CheckCase{">> IN", CheckCase::AppendToInput},
                      CheckCase{"2>> IN", CheckCase::ErrorsToInput},
                      CheckCase{"an existing longer output", CheckCase::StaleOutput},
                      CheckCase{"a new output", CheckCase::NewOutput}));

// The output's name switched to a link to the input while the tool opens
// it: strace holds the open for half a second, and the switch comes in
// that time. What is open is compared and only then emptied, so the input
// is never emptied, whichever file the open reached.
TEST_F(FaultTest, OutputSwitchedToTheInputWhileOpening) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    Bytes in = SweepModel();
    Shifted want = Shift(in, 1, 2, 3);
    WriteBytes(Path("in"), in);
    WriteBytes(Path("out"), Words(3));
    ASSERT_EQ(symlink(Path("in").c_str(), Path("link").c_str()), 0);
    std::thread switcher([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rename(Path("link").c_str(), Path("out").c_str());
    });
    RunOptions options;
    options.via = {"strace",
                   "-o",
                   "/dev/null",
                   "-P",
                   Path("out"),
                   "-e",
                   "inject=openat,open:delay_enter=500000"};
    RunResult r = RunTool({Path("in"), Path("out"), "1", "2", "3"}, options);
    switcher.join();
    EXPECT_TRUE(ReadBytes(Path("in")) == in) << "the input was changed";
    if (r.err.empty()) {
        // The open came first: the run wrote the file that the name left.
        ExpectResult(r, want.report, "", 0);
    } else {
        ExpectResult(r, "", "Input and output are the same file: " + Path("out") + "\n", 0);
    }
}

// A reader that takes the first bytes of a FIFO and goes away: the tool
// learns it from the failed write, and the reader holds an exact prefix.
TEST_F(FaultTest, FifoReaderGoesAway) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no FIFOs";
    Bytes in = SweepModel();
    Bytes more = Words(250000, 7);
    in.insert(in.end(), more.begin(), more.end());
    Shifted want = Shift(in, 1.5f, -2.0f, 0.25f);
    WriteBytes(Path("in"), in);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);

    constexpr std::size_t kTaken = 100000;
    Bytes taken;
    std::thread reader([&] {
        int fd = open(Path("fifo").c_str(), O_RDONLY);
        if (fd < 0) return;
        unsigned char chunk[4096];
        while (taken.size() < kTaken) {
            ssize_t n = read(fd, chunk, std::min(sizeof chunk, kTaken - taken.size()));
            if (n <= 0) break;
            taken.insert(taken.end(), chunk, chunk + n);
        }
        close(fd);
    });
    RunResult r = RunTool({Path("in"), Path("fifo"), "1.5", "-2", "0.25"});
    reader.join();
    EXPECT_EQ(r.status, kAborted);
    EXPECT_EQ(r.err, kWriteFile);
    EXPECT_EQ(r.out, want.report);
    EXPECT_TRUE(taken == Prefix(want.out, kTaken));
}

// The folder's mode must hold for the user who runs the tool, so as root
// the tool runs as nobody. Nobody may not reach the build's own folder (a
// clone in /root), so it runs a copy of the tool kept in the test's folder.
TEST_F(FaultTest, ReadOnlyFolder) {
    if (RunsUnder("wine")) GTEST_SKIP() << "wine runs only as the owner of its prefix";
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    WriteBytes(Path("in"), SweepModel());
    ASSERT_EQ(chmod(Path("in").c_str(), 0644), 0);
    ASSERT_EQ(mkdir(Path("ro").c_str(), 0555), 0);
    RunOptions options;
    options.uid = 65534;
    options.tool = Path("trimshift");
    WriteBytes(options.tool, ReadBytes(ToolPath()));
    ASSERT_EQ(chmod(options.tool.c_str(), 0755), 0);
    RunResult r = RunTool({Path("in"), Path("ro/out"), "1", "2", "3"}, options);
    if (r.status == 126) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open file: " + Path("ro/out") + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Exists(Path("ro/out")));
}

} // namespace
