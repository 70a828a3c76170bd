// The questions the tool asks about its files, failed or raced, few
// descriptors, a FIFO's reader gone and a folder it cannot write: the
// run refuses, or ends as the rule says, and never touches the input.

#include "fault.h"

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

namespace {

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
            std::string inject = call;
            inject += ":error=EIO:when=";
            inject += when;
            SCOPED_TRACE(inject);
            prepare();
            RunOptions options = base;
            options.via = Injecting({}, {inject});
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
    options.via = Injecting({Path("out")}, {"openat,open:delay_enter=500000"});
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
