// The model changes while the run goes on, is young, or the output's clone
// cannot be cut back: the run still ends as the rule says.

#include "fault.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <time.h>
#endif

namespace {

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
        std::vector<std::string> calls;
        const char* file;
        const char* when; // delay_enter: before the call; delay_exit: after it
        std::size_t nth;  // which of those calls
    };
    // A model written a moment before the run is cloned twice: the first
    // clone is given up, the second made once the model has settled. Under
    // Node the tool reads by pread64.
    const Hold holds[] = {
        {"the clone", {"ioctl"}, "out", "delay_exit", 1},
        {"the clone made again", {"ioctl"}, "out", "delay_exit", 2},
        {"the first read", {"read", "pread64"}, "in", "delay_enter", 1},
        {"the first write", {"write", "pwrite64"}, "out", "delay_enter", 1},
        {"the kernel copy", {"copy_file_range"}, "out", "delay_enter", 1},
    };
    std::printf("the output %s a clone of the model here\n",
                ClonesIn(dir) ? "starts as" : "is not");
    for (const ModelChange& change : ModelChanges()) {
        SCOPED_TRACE(change.what);
        std::vector<Shifted> results = {Shift(change.before)};
        // A model cut inside its block has no whole result of its own.
        if (change.after.size() >= change.before.size() || change.after.size() > 1024 + kBlockSize)
            results.push_back(Shift(change.after));
        std::size_t held = 0;
        for (const Hold& hold : holds) {
            if (hold.calls[0] == "copy_file_range" && !change.bAppend) continue;
            SCOPED_TRACE(hold.what);
            WriteBytes(Path("in"), change.before);
            std::remove(Path("out").c_str());
            std::string calls, log = Path("log");
            for (const std::string& call : hold.calls) calls += (calls.empty() ? "" : ",") + call;
            RunOptions options;
            options.via = Injecting(
                {Path(hold.file)},
                {calls + ":" + hold.when + "=1000000:when=" + std::to_string(hold.nth)}, log);
            std::thread changer([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                ChangeModel(Path("in"), change);
            });
            RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
            changer.join();
            // A run that never made the call was held nowhere: the change
            // landed wherever it had got to, and a plain copy of a model cut
            // or rewritten as it is read is the model at no one moment. Which
            // calls a run makes depends on the build and the file system
            // (under Node no kernel copy; on ext4 no clone made again).
            std::size_t made = 0;
            for (const std::string& call : hold.calls) made += CallsIn(log, call);
            if (made < hold.nth) continue;
            held++;
            JudgeRun(r, results, Path("out"), Before{false, {}});
        }
        EXPECT_GT(held, 0U) << "no run was held at a call it made";
        std::printf("%s: %zu runs held at a call they made\n", change.what, held);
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

// Whether, in this folder, a change made after a look at a file's times
// always gives it a new change time, however soon it follows: a file
// written, looked at and written again, 200 times over.
bool FineTimesIn(const std::string& dir) {
    std::string name = dir + "/times";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool bFine = fd >= 0;
    for (int i = 0; bFine && i < 200; i++) {
        struct stat before {
        }, after{};
        bFine = write(fd, "a", 1) == 1 && fstat(fd, &before) == 0 && write(fd, "b", 1) == 1 &&
                fstat(fd, &after) == 0 &&
                (before.st_ctim.tv_sec != after.st_ctim.tv_sec ||
                 before.st_ctim.tv_nsec != after.st_ctim.tv_nsec);
    }
    if (fd >= 0) close(fd);
    std::remove(name.c_str());
    return bFine;
}

// A model written a moment before the run, and left alone: where the
// system gives a change after a look at its times a change time of its own,
// the stamp that the run takes shows any later change, and the model is
// cloned at once, with no pause.
TEST_F(FaultTest, AModelJustWrittenIsClonedAtOnceWhereTimesAreFine) {
    if (!CanInjectFaults()) GTEST_SKIP() << "no fault injection for this build";
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind's own runtime pauses";
    if (!ClonesIn(dir)) GTEST_SKIP() << "the file system of " << dir << " shares no blocks";
    if (!FineTimesIn(dir)) GTEST_SKIP() << "the change times in " << dir << " are the clock's tick";
    Bytes model = SweepModel();
    Shifted want = Shift(model);
    for (int i = 0; i < 5; i++) {
        WriteBytes(Path("in"), model);
        std::remove(Path("out").c_str());
        RunOptions options;
        options.via = {"strace", "-o", Path("log"), "-e",
                       "trace=nanosleep,clock_nanosleep,ioctl,copy_file_range"};
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        ExpectResult(r, want.report, "", 0);
        EXPECT_TRUE(ReadBytes(Path("out")) == want.out);
        Bytes text = ReadBytes(Path("log"));
        std::string log(text.begin(), text.end());
        EXPECT_EQ(CallsIn(Path("log"), "nanosleep") + CallsIn(Path("log"), "clock_nanosleep"), 0U)
            << log;
        std::size_t clone = log.find("FICLONE");
        EXPECT_TRUE(clone != std::string::npos &&
                    log.compare(log.find('\n', clone) - 4, 4, " = 0") == 0)
            << log;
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
        {"the block is cut", Prefix(model, kSweepTag + 300), "", kReadHelm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(Path("in"), c.in);
        LetSettle(); // a young model's clone is cut and made again: here the cut would fail first
        std::remove(Path("out").c_str());
        RunOptions options;
        std::vector<std::string> injections = {std::string("ftruncate:error=EIO:when=") +
                                               (bNode ? "2+" : "1+")};
        if (!c.inject.empty()) injections.push_back(c.inject);
        options.via = Injecting({Path("in"), Path("out")}, injections);
        RunResult r = RunTool(ArgsFor(Path("in"), Path("out")), options);
        EXPECT_EQ(r.status, kAborted);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(Exists(Path("out"))) << "an output that could not be cut back was left";
        EXPECT_TRUE(ReadBytes(Path("in")) == c.in);
    }
}

} // namespace
