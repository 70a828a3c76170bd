// Faults at every point where they can happen, on the real binary: each
// leaves an exact prefix of the intended output and a status that says so.

#include "block.h"
#include "support.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <time.h>
#endif

namespace {

// The address sanitizer's runtime opens files of its own before main; with
// a standard stream closed and no descriptor to spare, what it opens lands
// on that stream's place, it cannot move it up and it tries again forever.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::size_t kTag = 128;
constexpr std::size_t kNoBlock = ~std::size_t(0);

bool InBlock(std::size_t at, std::size_t tag, std::size_t from) {
    return tag != kNoBlock && at >= tag + from && at < tag + kBlockSize;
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
              const Before& before) {
    bool bExists = Exists(out);
    Bytes got = bExists ? ReadBytes(out) : Bytes();
    bool bAsFound = bExists == before.bExists && (!bExists || got == before.bytes);
    if (r.status == 0 && r.err.empty()) {
        bool bWhole = false;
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

class FaultTest : public TempDirTest {};

// A file-size limit at every byte N of the output, in shards that can run
// side by side.
constexpr std::size_t kShards = 8;

// The limits a sweep over an output of `size` bytes, whose block is at
// kTag, tries. Natively every byte. Under a wrapper (valgrind, qemu, Node)
// a run costs tens to hundreds of native ones, and nothing in a wrapper
// makes one byte's limit end otherwise than its neighbours': there the
// sweep tries the edges where the outcome changes, the first bytes (the
// tag's look-alike off the word grid), each item of the block and the
// end, each with the bytes on either side. TRIMSHIFT_TEST_SWEEP=edges asks
// for the edges alone where the wrapper is around the tests themselves.
std::vector<std::size_t> SweepLimits(std::size_t size) {
    std::vector<std::size_t> limits;
    const char* sweep = std::getenv("TRIMSHIFT_TEST_SWEEP");
    bool bEdges = std::getenv("TRIMSHIFT_TEST_WRAPPER") || (sweep && std::string(sweep) == "edges");
    if (!bEdges) {
        for (std::size_t n = 0; n <= size; n++) limits.push_back(n);
        return limits;
    }
    std::vector<std::size_t> edges = {0, 4, 8, kTag, kTag + 4, kTag + 8, kTag + 12, size};
    for (std::size_t at = kRecordsAt; at <= kBlockSize; at += kRecordSize)
        edges.push_back(kTag + at);
    for (std::size_t edge : edges) {
        for (std::size_t n = edge == 0 ? 0 : edge - 1; n <= edge + 1 && n <= size; n++)
            limits.push_back(n);
    }
    std::sort(limits.begin(), limits.end());
    limits.erase(std::unique(limits.begin(), limits.end()), limits.end());
    return limits;
}

class WriteLimitSweep : public TempDirTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WriteLimitSweep, AtEveryByte) {
    // A thousand starts of wine under file-size limits bring its server
    // down now and then; there the chosen-byte cases of the end-to-end suite
    // stand for the sweep, which runs on every other build.
    if (RunsUnder("wine")) GTEST_SKIP() << "the sweep is not run under wine";
    Bytes in = SweepModel();
    Shifted want = Shift(in);
    WriteBytes(Path("in"), in);
    int failures = 0;
    std::size_t swept = 0;
    const std::vector<std::size_t> limits = SweepLimits(in.size());
    for (std::size_t i = GetParam(); i < limits.size() && failures < 5; i += kShards) {
        std::size_t n = limits[i];
        RunOptions options;
        options.fileSizeLimit = static_cast<long long>(n);
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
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
    std::printf("write limit swept over %zu offsets of %zu\n", swept, in.size() + 1);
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

// The calls of this name in a log of strace.
std::size_t CallsIn(const std::string& log, const std::string& call) {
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

std::size_t CountCalls(const std::string& call, const std::string& path,
                       const std::vector<std::string>& args, const std::string& log) {
    RunOptions options;
    options.via = {"strace", "-o", log, "-P", path, "-e", "trace=" + call};
    RunTool(args, options);
    return CallsIn(log, call);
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
    // (write, copy_file_range). Under Node, which has no lseek, the tool
    // names the position of every read and write of a file: pread64 and
    // pwrite64 in place of read and write.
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
        Shifted want = Shift(c.in);
        WriteBytes(Path("in"), c.in);
        std::vector<std::string> args = ArgsFor(Path("in"), Path("out"));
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
    if (injection.bRequired && !RunsUnder("node")) {
        EXPECT_GT(swept, 0u) << "no " << injection.call << " call was made";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Strace, InjectionSweep,
    ::testing::Values(Injection{"read", "in", "EIO", Failed::Read, false, true},
                      Injection{"pread64", "in", "EIO", Failed::Read},
                      Injection{"write", "out", "ENOSPC", Failed::Write},
                      Injection{"pwrite64", "out", "ENOSPC", Failed::Write},
                      Injection{"copy_file_range", "out", "EIO", Failed::Write, true},
                      Injection{"copy_file_range", "out", "ENOSPC", Failed::Write, true},
                      Injection{"copy_file_range", "out", "EXDEV", Failed::Write, true},
                      Injection{"ioctl", "out", "EOPNOTSUPP", Failed::Write, true},
                      Injection{"ioctl", "out", "EXDEV", Failed::Write, true}));

// Whether the tool's output starts as a clone of the model in this
// folder, as it does on btrfs and XFS.
bool ClonesIn(const std::string& dir) {
#ifdef __linux__
    std::string a = dir + "/clone-a", b = dir + "/clone-b";
    WriteBytes(a, Words(1024));
    int in = open(a.c_str(), O_RDONLY), out = open(b.c_str(), O_WRONLY | O_CREAT, 0600);
    bool bClones = in >= 0 && out >= 0 && ioctl(out, FICLONE, in) == 0;
    close(in);
    close(out);
    std::remove(a.c_str());
    std::remove(b.c_str());
    return bClones && !RunsUnder("wine");
#else
    (void)dir;
    return false;
#endif
}

// The model changes while the run goes on: strace holds one call of the
// run, and the model grows, is cut or is rewritten in that time. Whichever
// way the output is made (a clone of the model and its records written, or
// a plain copy), the run must end as the rule says, with the result of the
// model as it stood before the change or after it.
struct ModelChange {
    const char* what;
    Bytes before, after;
    bool bAppend; // `after` adds to `before`; else it replaces it
};
// A plain copy reads the model from start to end: cut or rewritten behind
// the part it has read, it ends where the model now ends, as any copy
// does. So the plain copy's own kernel copy is held only while the model
// grows.

std::vector<ModelChange> ModelChanges() {
    std::vector<ModelChange> changes;
    Bytes none = Words(5000, 21); // 20,000 bytes without a tag
    Bytes grown = none;
    Bytes more = Words(120, 22);
    grown.insert(grown.end(), more.begin(), more.end());
    PutPlainBlock(&grown);
    more = Words(25, 23);
    grown.insert(grown.end(), more.begin(), more.end());
    changes.push_back({"a model without a tag grows by a block", none, grown, true});

    Bytes big = Words((512 << 10) / 4, 24); // 1 MiB, its block at 512 KiB
    PutPlainBlock(&big);
    more = Words(((1 << 20) - big.size()) / 4, 25);
    big.insert(big.end(), more.begin(), more.end());
    changes.push_back({"a model is cut before its block", big, Prefix(big, 256 << 10), false});

    Bytes early = Words(256, 26);
    PutPlainBlock(&early);
    more = Words(4500, 27);
    early.insert(early.end(), more.begin(), more.end());
    Bytes longer = early;
    PutTag(&longer);
    more = Words(1000, 28);
    longer.insert(longer.end(), more.begin(), more.end());
    changes.push_back({"a model grows after its block", early, longer, true});

    Bytes moved = Words(3072, 29); // the same size, its block further on
    PutPlainBlock(&moved);
    more = Words((early.size() - moved.size()) / 4, 30);
    moved.insert(moved.end(), more.begin(), more.end());
    changes.push_back({"a model is rewritten, its block moved", early, moved, false});

    changes.push_back({"a model is cut inside its block", early, Prefix(early, 1024 + 100), false});
    return changes;
}

// Writes `after` into the model in place, as another program would: the
// file stays the one the run has open.
void ChangeModel(const std::string& path, const ModelChange& change) {
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    if (change.bAppend) {
        const Bytes& a = change.after;
        std::size_t from = change.before.size();
        if (pwrite(fd, a.data() + from, a.size() - from, off_t(from)) < 0)
            ADD_FAILURE() << "append";
    } else {
        if (ftruncate(fd, off_t(change.after.size())) != 0 ||
            pwrite(fd, change.after.data(), change.after.size(), 0) < 0)
            ADD_FAILURE() << "rewrite";
    }
    close(fd);
}

TEST_F(FaultTest, ModelChangesDuringTheRun) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    struct Hold {
        const char* what;
        const char* calls;
        const char* file;
        const char* when; // delay_enter: before the call; delay_exit: after it
        const char* nth;  // which of those calls
    };
    // A model written a moment before the run is cloned twice: the first
    // clone is given up, the second made once the model has settled.
    const Hold holds[] = {
        {"the clone", "ioctl", "out", "delay_exit", "1"},
        {"the clone made again", "ioctl", "out", "delay_exit", "2"},
        {"the first read", "read", "in", "delay_enter", "1"},
        {"the first write", "write,pwrite64", "out", "delay_enter", "1"},
        {"the kernel copy", "copy_file_range", "out", "delay_enter", "1"},
    };
    std::printf("the output %s a clone of the model here\n",
                ClonesIn(dir) ? "starts as" : "is not");
    for (const ModelChange& change : ModelChanges()) {
        SCOPED_TRACE(change.what);
        std::vector<Shifted> results = {Shift(change.before)};
        // A model cut inside its block has no whole result of its own.
        if (change.after.size() >= change.before.size() || change.after.size() > 1024 + kBlockSize)
            results.push_back(Shift(change.after));
        for (const Hold& hold : holds) {
            if (std::string(hold.calls) == "copy_file_range" && !change.bAppend) continue;
            SCOPED_TRACE(hold.what);
            WriteBytes(Path("in"), change.before);
            std::remove(Path("out").c_str());
            RunOptions options;
            options.via = {"strace",
                           "-o",
                           "/dev/null",
                           "-P",
                           Path(hold.file),
                           "-e",
                           std::string("inject=") + hold.calls + ":" + hold.when +
                               "=1000000:when=" + hold.nth};
            std::thread changer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ChangeModel(Path("in"), change);
            });
            RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
            changer.join();
            JudgeRun(r, results, Path("out"), Before{false, {}});
        }
    }
}

// Makes a model just written one written long before the run: three ticks
// of the clock that file times come from.
void LetSettle() {
#ifdef __linux__
    timespec tick{};
    clock_getres(CLOCK_REALTIME_COARSE, &tick);
    std::this_thread::sleep_for(
        3 * (std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec)));
#endif
}

// A model written a moment before the run, as a pipeline that exports a
// model and shifts it at once gives it, waits only where it is cloned, and
// then once: its clone is made again after the pause. A file system that
// shares no blocks refuses the first clone, and nothing waits; a model
// written long before never waits. Here the young model is one that
// another program keeps writing, the same bytes in place, as the run goes
// on: always young, and always the same model.
TEST_F(FaultTest, OnlyAYoungCloneWaits) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind's own runtime pauses";
    bool bClones = ClonesIn(dir);
    Bytes model = SweepModel();
    Shifted want = Shift(model);
    for (bool bYoung : {true, false}) {
        SCOPED_TRACE(bYoung ? "written as the run goes on" : "written long before");
        WriteBytes(Path("in"), model);
        if (!bYoung) LetSettle();
        std::atomic<bool> bRunning{true};
        std::thread writer([&] {
            int fd = open(Path("in").c_str(), O_WRONLY);
            while (bYoung && fd >= 0 && bRunning) {
                if (pwrite(fd, model.data(), model.size(), 0) != ssize_t(model.size()))
                    ADD_FAILURE() << "rewrite";
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            if (fd >= 0) close(fd);
        });
        RunOptions options;
        options.via = {"strace", "-o", Path("log"), "-e", "trace=nanosleep,clock_nanosleep"};
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        bRunning = false;
        writer.join();
        ExpectResult(r, want.report, "", 0);
        EXPECT_TRUE(ReadBytes(Path("out")) == want.out);
        std::size_t pauses =
            CallsIn(Path("log"), "nanosleep") + CallsIn(Path("log"), "clock_nanosleep");
        EXPECT_LE(pauses, bClones && bYoung ? 1U : 0U);
    }
}

// Where the output is a clone of the model, a failed pass cuts it back to
// the bytes that reached it. Where that cut fails too, the output would
// hold a clone, no prefix of the result: the run removes it, and ends with
// -1 and the pass's message.
TEST_F(FaultTest, FailedPassThenFailedCut) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    if (!ClonesIn(dir)) GTEST_SKIP() << "the file system of " << dir << " shares no blocks";
    Bytes model = SweepModel();
    Bytes more = Words(4 << 20 >> 2, 31); // 4 MiB after the block: a clone worth cutting
    model.insert(model.end(), more.begin(), more.end());
    struct Case {
        const char* what;
        Bytes in;
        std::string inject; // the pass's own failure
        const char* err;
    };
    // Under Node the tool reads a file by pread64, and Node's copy that
    // makes the clone empties the output first: the cut back is its second.
    const bool bNode = RunsUnder("node");
    const Case cases[] = {
        {"a record's write fails", model, "pwrite64:error=ENOSPC:when=1", kWriteHelm},
        {"a read fails", model, bNode ? "pread64:error=EIO:when=1" : "read:error=EIO:when=1",
         kReadFile},
        {"the block is cut", Prefix(model, kTag + 300), "", kReadHelm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("in"), c.in);
        LetSettle(); // a young model's clone is cut and made again: here the cut would fail first
        std::remove(Path("out").c_str());
        RunOptions options;
        options.via = {"strace",
                       "-o",
                       "/dev/null",
                       "-P",
                       Path("in"),
                       "-P",
                       Path("out"),
                       "-e",
                       std::string("inject=ftruncate:error=EIO:when=") + (bNode ? "2+" : "1+")};
        if (!c.inject.empty()) {
            options.via.push_back("-e");
            options.via.push_back("inject=" + c.inject);
        }
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        EXPECT_EQ(r.status, kAborted);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(Exists(Path("out"))) << "an output that could not be cut back was left";
        EXPECT_TRUE(ReadBytes(Path("in")) == c.in);
    }
}

// Closed standard streams and few descriptors: a stream that cannot be
// kept filled leaves its place to a file the tool opens, which the checks
// of the streams then find.
TEST_F(FaultTest, ClosedStreamsWithFewDescriptors) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows keeps its standard streams' places";
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind needs descriptors of its own";
    if (RunsUnder("node")) GTEST_SKIP() << "Node needs descriptors of its own to start";
    Bytes model = SweepModel();
    std::vector<Shifted> results = {Shift(model)};
    struct Case {
        const char* what;
        bool bCloseStdin;
        Stream out, err;
        int openFiles;
    };
    const Case cases[] = {
        {"standard input closed, 3 descriptors", true, Stream::Pipe, Stream::Pipe, 3},
        {"standard input closed, 4 descriptors", true, Stream::Pipe, Stream::Pipe, 4},
        {"standard input closed, 5 descriptors", true, Stream::Pipe, Stream::Pipe, 5},
        {"standard output closed, 3 descriptors", false, Stream::Closed, Stream::Pipe, 3},
        {"standard error closed, 3 descriptors", false, Stream::Pipe, Stream::Closed, 3},
        {"standard error closed, 4 descriptors", false, Stream::Pipe, Stream::Closed, 4},
        {"5 descriptors", false, Stream::Pipe, Stream::Pipe, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool bStreamClosed = c.bCloseStdin || c.out == Stream::Closed || c.err == Stream::Closed;
        if (kSanitized && bStreamClosed && c.openFiles <= 3) continue;
        WriteBytes(Path("in"), model);
        std::remove(Path("out").c_str());
        RunOptions options;
        options.bCloseStdin = c.bCloseStdin;
        options.out = c.out;
        options.err = c.err;
        options.openFiles = c.openFiles;
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        // What standard output would have carried is judged as it came.
        std::vector<Shifted> seen = results;
        if (c.out == Stream::Closed) seen[0].report = "";
        JudgeRun(r, seen, Path("out"), Before{false, {}});
        EXPECT_TRUE(ReadBytes(Path("in")) == model);
        if (c.openFiles == 5) {
            ExpectResult(r, seen[0].report, "", 0);
        }
    }
}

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
// the tool's own count, from its opening of the input to its last close of
// a model file: the calls before it are the dynamic loader's and a
// sanitizer's, which load libraries; those after it, Node's as it ends.
struct Question {
    std::string call;
    std::size_t k;
};

std::vector<Question> Questions(const std::vector<std::string>& args, const RunOptions& base,
                                const std::string& log) {
    RunOptions options = base;
    options.via = {"strace", "-o", log, "-e",
                   "trace=%stat,%fstat,%statfs,%fstatfs,open,openat,close"};
    RunTool(args, options);
    Bytes text = ReadBytes(log);
    std::istringstream lines(std::string(text.begin(), text.end()));
    std::vector<Question> calls;
    std::map<std::string, std::size_t> seen;
    std::vector<std::string> models; // "close(FD)" of each model file opened
    std::size_t end = 0;             // how many of calls come before the last of those closes
    bool bStarted = false;
    for (std::string line; std::getline(lines, line);) {
        std::size_t paren = line.find('(');
        if (line.empty() || line[0] == '+' || paren == std::string::npos) continue;
        std::string name = line.substr(0, paren);
        if (name == "open" || name == "openat") {
            bool bModel = false;
            for (std::size_t i = 0; i < 2; i++) {
                bModel = bModel || line.find("\"" + args[i] + "\"") != std::string::npos;
            }
            bStarted = bStarted || line.find("\"" + args[0] + "\"") != std::string::npos;
            std::size_t equals = line.rfind("= ");
            if (bModel && equals != std::string::npos && line.compare(equals + 2, 1, "-") != 0)
                models.push_back("close(" +
                                 line.substr(equals + 2, line.find(' ', equals + 2) - equals - 2) +
                                 ")");
            continue;
        }
        if (name == "close") {
            for (const std::string& model : models) {
                if (line.compare(0, model.size(), model) == 0) end = calls.size();
            }
            continue;
        }
        std::size_t k = ++seen[name];
        if (bStarted) calls.push_back(Question{name, k});
    }
    calls.resize(end);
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
    // Node asks about no file of its own once the tool has opened the
    // model, so the questions counted from there on are all the tool's.
    if (std::getenv("TRIMSHIFT_TEST_WRAPPER") && !RunsUnder("node"))
        GTEST_SKIP() << "not run under a wrapper";
    const CheckCase& c = GetParam();
    const std::string in = Path("in"), out = Path("out");
    const Bytes model = SweepModel(), stale = Words(750, 77); // 3,000 bytes: longer than the result
    Shifted want = Shift(model);
    const std::vector<std::string> args = ArgsFor(in, out);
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
    const Before before = c.setup == CheckCase::StaleOutput ? Before{true, stale}
                          : c.setup == CheckCase::HardLink  ? Before{true, model}
                                                            : Before{false, {}};
    // The report goes where standard output goes; into the input it would
    // be refused, so no whole result has one there.
    Shifted seen = want;
    if (c.setup == CheckCase::AppendToInput) seen.report = "";
    bool bMayComplete = c.setup == CheckCase::StaleOutput || c.setup == CheckCase::NewOutput;

    prepare();
    auto calls = Questions(args, base, Path("log"));
    ASSERT_GE(calls.size(), 4u);
    std::size_t refused = 0, runs = 0;
    // Each question fails once, and, as a system that has stopped
    // answering would, from that call on.
    // The last of each call that the tool makes, where a sweep "from then on" stops.
    std::map<std::string, std::size_t> last;
    for (const Question& q : calls) last[q.call] = q.k;
    for (bool bOn : {false, true}) {
        for (const auto& [call, k] : calls) {
            std::string when = std::to_string(k);
            if (bOn) when += ".." + std::to_string(last[call]) + "+";
            std::string inject = "inject=" + call;
            inject += ":error=EIO:when=";
            inject += when;
            SCOPED_TRACE(inject);
            prepare();
            RunOptions options = base;
            options.via = {"strace", "-o", "/dev/null", "-e", inject};
            RunResult r = RunTool(args, options);
            runs++;
            EXPECT_TRUE(ReadBytes(in) == model) << "the input was changed";
            // Under Node a failed question that the tool's run then skips
            // (Node's copy that makes the clone stops at the first fstat it
            // gets no answer to) moves the count on into Node's own
            // questions as it exits, about its standard streams, and no
            // answer there ends it with an assertion, after the tool's run
            // (doc/node.md): a status that says the copy did not complete.
            if (RunsUnder("node") && r.status == 128 + SIGABRT &&
                r.err.find("node::ResetStdio") != std::string::npos) {
                EXPECT_TRUE(!Exists(out) || IsPrefix(ReadBytes(out), seen.out));
                continue;
            }
            JudgeRun(r, bMayComplete ? std::vector<Shifted>{seen} : std::vector<Shifted>{}, out,
                     before);
            bool bDone = r.status == 0 && r.err.empty();
            if (bDone) continue;
            refused++;
            // One message, a refusal naming one of the files, on a stream
            // that is neither file; none where no stream could be trusted.
            std::string message = r.out + r.err;
            EXPECT_TRUE(message.empty() || IsRefusal(message, in, out))
                << "stdout: " << r.out << "stderr: " << r.err;
            // Status 0 is kept for a refusal said on standard error.
            if (r.status == 0) {
                EXPECT_TRUE(IsRefusal(r.err, in, out)) << "stderr: " << r.err;
            }
        }
    }
    if (bMayComplete) {
        EXPECT_GT(refused, 0u) << "no failed question refused the run";
    }
    std::printf("%s: %zu questions failed once and from then on, %zu runs refused\n", c.what,
                calls.size(), refused);
    EXPECT_EQ(runs, 2 * calls.size());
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
    Shifted want = Shift(in);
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
    RunResult r = RunTool(ArgsFor(Path("in"), Path("fifo")));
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
    if (RunsUnder("node")) {
        // The command is a script of the package, which needs the rest of it.
        std::filesystem::path package =
            std::filesystem::path(ToolPath()).parent_path().parent_path();
        std::filesystem::copy(package, Path("package"), std::filesystem::copy_options::recursive);
        options.tool = Path("package/bin/trimshift.js");
        ASSERT_EQ(chmod(Path("package").c_str(), 0755), 0);
    } else {
        WriteBytes(options.tool, ReadBytes(ToolPath()));
    }
    ASSERT_EQ(chmod(options.tool.c_str(), 0755), 0);
    RunResult r = RunTool({Path("in"), Path("ro/out"), "1", "2", "3"}, options);
    if (r.status == 126) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Cannot open file: " + Path("ro/out") + "\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Exists(Path("ro/out")));
}

} // namespace
