// Write failures, signals and the standard streams, on the real binary.

#include "e2e.h"

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Write failures ---------------------------------------------------

// A file-size limit stops the output at byte N: the message names the
// region of byte N, the output holds exactly N bytes of what was meant, and
// the report goes as far as a copy one item at a time would have gone.
TEST_F(EndToEnd, WriteFailureAtAChosenByte) {
    struct Case {
        std::size_t limit;
        const char* err;
        int lines; // -1 none, 0 "converting..." only, n records
    };
    const Case cases[] = {
        {0, kWriteFile, -1},               // ulimit -f 0
        {10, kWriteFile, -1},              // in the words before the block
        {kSampleTag, kWriteFile, -1},      // the tag's first byte
        {kSampleTag + 3, kWriteFile, -1},  // the tag's last byte
        {kSampleTag + 4, kWriteHelm, -1},  // the first header word
        {kSampleTag + 13, kWriteHelm, -1}, // the third header word
        {kRecords, kWriteHelm, 1},         // record 0
        {kRecords + 20, kWriteHelm, 2},    // record 1
        {kBlockEnd - 1, kWriteHelm, 32},   // the last byte of record 31
        {kBlockEnd, kWriteFile, 32},       // the first byte after the block
        {kBlockEnd + 30, kWriteFile, 32},
    };
    Shifted want = Shift(SampleModel());
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        RunOptions options;
        options.fileSizeLimit = static_cast<long long>(c.limit);
        RunResult r = Run(SampleModel(), kOffsets, options);
        std::string report = c.lines < 0 ? "" : ReportStart(want.report, std::size_t(c.lines));
        ExpectResult(r, report, c.err, kAborted);
        ExpectOutput(Prefix(want.out, c.limit));
        EXPECT_TRUE(ReadBytes(Path("in")) == SampleModel());
    }
}

// Far past the first buffer the rest of the file may move by other means;
// a failure there still leaves an exact prefix.
TEST_F(EndToEnd, WriteFailureFarIntoALargeFile) {
    Bytes in = Join(SampleModel(), Words(300000));
    Shifted want = Shift(in);
    for (std::size_t limit : {300001u, 1000000u}) {
        RunOptions options;
        options.fileSizeLimit = static_cast<long long>(limit);
        ExpectResult(Run(in, kOffsets, options), want.report, kWriteFile, kAborted);
        ExpectOutput(Prefix(want.out, limit));
    }
}

TEST_F(EndToEnd, FullDeviceIsAFailureHoweverSmallTheInput) {
    if (!Exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
    for (const Bytes& in : {SampleModel(), Words(1), Text("x"), Block()}) {
        WriteBytes(Path("in"), in);
        RunResult r = RunTool({Path("in"), "/dev/full", "1", "2", "3"});
        ExpectResult(r, "", kWriteFile, kAborted);
    }
}

// ---- Signals ----------------------------------------------------------

// Runs the tool on a FIFO as its input, which a shell holds open for
// writing, so that the tool waits in its first read: once the tool has it
// open, `script` runs in that shell, given the tool's pid as $pid, before
// the shell writes the sample into the FIFO and lets it go. `ignored`
// names the signals the shell ignores, as `trap ''` does, for the tool to
// inherit. The shell opens the FIFO only once the tool is started, so that
// the FIFO among the started process's files is the tool's own: one the
// shell's child held for a moment before it became the tool (on a busy
// machine, long enough to be seen) would let the shell write and close it
// before the tool opened it, and the tool then waits for a writer forever.
RunResult RunOnFifo(const std::string& dir, const std::string& ignored, const std::string& script) {
    const std::string fifo = dir + "/fifo", model = dir + "/model";
    WriteBytes(model, SampleModel());
    if (mkfifo(fifo.c_str(), 0600) != 0) return RunResult{"", "mkfifo failed", -1};
    std::string shell = "f=$1 m=$2; shift 2; ";
    if (!ignored.empty()) shell += "trap '' " + ignored + "; ";
    shell += "\"$@\" & pid=$!; exec 3<>\"$f\"; ";
    shell +=
        "while kill -0 $pid 2>/dev/null && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q \"$f\"; do ";
    // The script's own complaints (a kill after the run has ended and the
    // shell has reaped it) are the shell's, never the tool's words.
    shell += "sleep 0.01; done; { " + script + "; } 2>/dev/null; ";
    shell += "cat \"$m\" >&3; exec 3>&-; wait $pid 2>/dev/null"; // its own word on a signal: none
    RunOptions options;
    options.via = {"sh", "-c", shell, "sh", fifo, model};
    return RunTool({fifo, dir + "/out", kOffsets[0], kOffsets[1], kOffsets[2]}, options);
}

// A signal that the caller ignores (nohup, `trap ''`, or a script's
// background job, which starts with SIGINT and SIGQUIT ignored) leaves the
// copy to finish, as an ignored signal does. Node sets every signal back
// to its default as it starts: there the first ends the run, and nothing
// is said.
TEST_F(EndToEnd, IgnoredSignalsLeaveTheCopyToFinish) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no such signals";
    struct Case {
        const char* what;
        std::string trapped, kills;
        std::vector<int> nodeEnds; // the signals that may end the Node command: any one sent
    };
    const Case cases[] = {
        {"trap '' HUP INT QUIT TERM",
         "HUP INT QUIT TERM",
         "kill -HUP $pid; kill -INT $pid; kill -QUIT $pid; kill -TERM $pid; sleep 0.1",
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM}},
        {"a background job", "", "kill -INT $pid; kill -QUIT $pid; sleep 0.1", {SIGINT, SIGQUIT}},
    };
    Shifted want = Shift(SampleModel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((dir + "/fifo").c_str());
        std::remove(Path("out").c_str());
        RunResult r = RunOnFifo(dir, c.trapped, c.kills);
        if (RunsUnder("node")) {
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "");
            bool bSent = false;
            for (int signal : c.nodeEnds) bSent = bSent || r.status == 128 + signal;
            EXPECT_TRUE(bSent) << "status " << r.status;
            continue;
        }
        ExpectResult(r, want.report, "", 0);
        ExpectOutput(want.out);
    }
}

// SIGUSR1 ends the run as the system's default does, with nothing said.
TEST_F(EndToEnd, SigUsr1EndsTheRun) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no such signals";
    RunResult r = RunOnFifo(dir, "", "kill -USR1 $pid");
    EXPECT_EQ(r.status, 128 + SIGUSR1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// ---- Standard streams -------------------------------------------------

// The report is a courtesy: a closed or broken standard output must not
// change what is written or the status.
TEST_F(EndToEnd, ClosedOrBrokenStandardOutput) {
    Shifted want = Shift(SampleModel());
    for (Stream mode : {Stream::Closed, Stream::BrokenPipe}) {
        RunOptions options;
        options.out = mode;
        RunResult r = Run(SampleModel(), kOffsets, options);
        ExpectResult(r, "", "", 0);
        ExpectOutput(want.out);
    }
}

// A system without /dev/null, as a small container may be: the run needs
// none, and a closed standard output still loses only the report. Node
// opens a closed stream on /dev/null before it starts, and without one it
// ends there, at an assertion of its own, before the tool runs.
TEST_F(EndToEnd, NoDevNull) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no /dev";
    if (!RunAsRoot("unshare -m true")) GTEST_SKIP() << "cannot make a mount namespace here";
    Shifted want = Shift(SampleModel());
    for (Stream out : {Stream::Pipe, Stream::Closed}) {
        SCOPED_TRACE(out == Stream::Closed ? "standard output closed" : "streams open");
        std::remove(Path("out").c_str());
        RunOptions options;
        options.out = out;
        options.via = {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /dev && exec \"$@\"",
                       "sh"};
        RunResult r = Run(SampleModel(), kOffsets, options);
        if (RunsUnder("node") && out == Stream::Closed) {
            EXPECT_EQ(r.status, 128 + SIGABRT);
            EXPECT_FALSE(Exists(Path("out")));
            continue;
        }
        ExpectResult(r, out == Stream::Closed ? "" : want.report, "", 0);
        ExpectOutput(want.out);
    }
}

// A stream opened read and write on /dev/null (2<>/dev/null, or as a
// parent gives one it discards: Node's "ignore", Python's DEVNULL) takes a
// message as the null device does. Node's own for a closed stream is the
// same open, so the Node command takes it for closed: a refusal's message
// goes to standard output, and its status is -1.
TEST_F(EndToEnd, StandardErrorReadAndWriteOnDevNull) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no /dev/null";
    const std::string missing = Path("missing");
    RunOptions options;
    options.via = {"sh", "-c", "exec \"$@\" 2<>/dev/null", "sh"};
    RunResult r = RunTool({missing, Path("out"), "1", "2", "3"}, options);
    if (RunsUnder("node")) {
        ExpectResult(r, "Cannot open file: " + missing + "\n", "", kAborted);
    } else {
        ExpectResult(r, "", "", 0);
    }
    EXPECT_FALSE(Exists(Path("out")));
}

// Few descriptors allowed (ulimit -n): the native tool needs five, the
// three streams and the two models. A run never passes for a finished copy
// that is not one: each completes, or is refused with a message and writes
// nothing, or ends before the tool runs, with nothing written, where
// something starts first that needs descriptors of its own (Node, some
// twenty; qemu's loader, or the system's, for a tool that loads libraries;
// the sanitizer's runtime); and from the first count
// at which a run completes, every larger one completes too.
TEST_F(EndToEnd, FewDescriptors) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no such limit";
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind needs descriptors of its own";
    const bool bToolFirst = !std::getenv("TRIMSHIFT_TEST_WRAPPER") &&
                            !std::getenv("TRIMSHIFT_TEST_TOOL") && kToolStatic && !kSanitized;
    Shifted want = Shift(SampleModel());
    int first = -1;
    for (int n = 3; n <= 40; n++) {
        SCOPED_TRACE(std::to_string(n) + " descriptors");
        std::remove(Path("out").c_str());
        RunOptions options;
        options.openFiles = n;
        RunResult r = Run(SampleModel(), kOffsets, options);
        bool bComplete = r.status == 0 && r.err.empty();
        if (bComplete) {
            EXPECT_EQ(r.out, want.report);
            ExpectOutput(want.out);
            if (first == -1) first = n;
        } else if (r.status == 0) {
            EXPECT_TRUE(r.err == "Cannot open file: " + Path("in") + "\n" ||
                        r.err == "Cannot open file: " + Path("out") + "\n")
                << r.err;
            EXPECT_FALSE(Exists(Path("out")));
        } else {
            EXPECT_FALSE(bToolFirst) << "status " << r.status << ": " << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(Exists(Path("out")));
        }
        EXPECT_TRUE(first == -1 || bComplete) << "it completed at " << first << " descriptors";
    }
    EXPECT_NE(first, -1);
    if (bToolFirst) {
        EXPECT_EQ(first, 5);
    }
}

TEST_F(EndToEnd, ClosedStandardErrorKeepsTheStatus) {
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind does not start without a standard error";
    Shifted want = Shift(SampleModel());
    RunOptions options;
    options.err = Stream::Closed;
    options.fileSizeLimit = kRecords;
    RunResult r = Run(SampleModel(), kOffsets, options);
    ExpectResult(r, ReportStart(want.report, 1), "", kAborted);
    ExpectOutput(Prefix(want.out, kRecords));

    options.fileSizeLimit = -1;
    r = Run(SampleModel(), kOffsets, options);
    ExpectResult(r, want.report, "", 0);
    ExpectOutput(want.out);
}

// A refusal is status 0 only where its message reached standard error: a
// script that reads the status and standard error must not take a run that
// wrote nothing for a finished copy. Where standard error takes nothing,
// the message goes to standard output.
TEST_F(EndToEnd, RefusalThatStandardErrorCannotTake) {
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind does not start without a standard error";
    struct Case {
        const char* what;
        Stream out, err;
        std::string stdoutText;
    };
    const std::string missing = Path("missing");
    const Case cases[] = {
        {"2>&-", Stream::Pipe, Stream::Closed, "Cannot open file: " + missing + "\n"},
        {"standard error's reader gone", Stream::Pipe, Stream::BrokenPipe,
         "Cannot open file: " + missing + "\n"},
        {">&- 2>&-", Stream::Closed, Stream::Closed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // wine gives a program whose standard output and error are both
        // closed a standard error that takes what is written to it.
        if (RunsUnder("wine") && c.out == Stream::Closed) continue;
        RunOptions options;
        options.out = c.out;
        options.err = c.err;
        RunResult r = RunTool({missing, Path("out"), "1", "2", "3"}, options);
        ExpectResult(r, c.stdoutText, "", kAborted);
        EXPECT_FALSE(Exists(Path("out")));
    }
    // Said on standard error, the same refusal is status 0.
    ExpectResult(RunTool({missing, Path("out"), "1", "2", "3"}), "",
                 "Cannot open file: " + missing + "\n", 0);
}

// A closed stream named as a model file (/dev/fd/N, /dev/stdin) is what
// fills its place, a pipe of the tool's own with no writer: refused as the
// stream it is, or read as empty; the empty copy of it takes a pipe's
// permission bits.
TEST_F(EndToEnd, ClosedStreamNamedAsAModelFile) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no /dev/fd";
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind does not start without a standard error";
    WriteBytes(Path("in"), SampleModel());
    const std::string out = Path("out");
    RunOptions noErr;
    noErr.err = Stream::Closed;
    ExpectResult(RunTool({Path("in"), "/dev/fd/2", "1", "2", "3"}, noErr),
                 "Standard error is the output file: /dev/fd/2\n", "", kAborted);
    RunOptions noOut;
    noOut.out = Stream::Closed;
    ExpectResult(RunTool({"/dev/fd/1", out, "1", "2", "3"}, noOut), "",
                 "Standard output is the input file: /dev/fd/1\n", 0);
    EXPECT_FALSE(Exists(out));
    RunOptions noIn;
    noIn.bCloseStdin = true;
    noIn.umask = 022;
    ExpectResult(RunTool({"/dev/stdin", out, "1", "2", "3"}, noIn), "", "", 0);
    ExpectOutput({});
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Standard output and standard error on one file: the report waits in
// its buffer, as the C library holds a file's, and the message that comes
// as the run fails is written first.
TEST_F(EndToEnd, ReportAndMessageOnOneFile) {
    if (RunsUnder("wine"))
        GTEST_SKIP() << "wine's C library writes the report out before the message";
    Shifted full = Shift(SampleModel());
    RunOptions options;
    options.outFile = Path("all.txt");
    options.bErrToOut = true;
    RunResult r = Run(Prefix(SampleModel(), kSampleTag + 527), kOffsets, options);
    EXPECT_EQ(r.status, kAborted);
    Bytes all = ReadBytes(Path("all.txt"));
    std::string text(all.begin(), all.end());
    EXPECT_EQ(text, kReadHelm + ReportStart(full.report, 31));
}

} // namespace
