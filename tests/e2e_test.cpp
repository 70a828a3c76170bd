// The real binary on real files: every test checks standard output,
// standard error, the exit status and the bytes of the output file.

#include "block.h"
#include "support.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifdef __linux__
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif

namespace {

// The sample: 64 bytes of words, the block at 64, 64 bytes after it.
constexpr std::size_t kTag = 64;
constexpr std::size_t kRecords = kTag + 16;
constexpr std::size_t kBlockEnd = kTag + kBlockSize;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
    return lines;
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

// ---- The command line -------------------------------------------------

TEST_F(EndToEnd, WrongArgumentCountPrintsUsage) {
    WriteBytes(Path("in"), SampleModel());
    const std::vector<std::vector<std::string>> cases = {
        {},
        {Path("in")},
        {Path("in"), Path("out"), "1", "2"},
        {Path("in"), Path("out"), "1", "2", "3", "4"},
    };
    for (const auto& args : cases) {
        RunResult r = RunTool(args);
        ExpectResult(r, "Trimshift <InFilename> <OutFilename> dx dy dz\n", "", 0);
        EXPECT_FALSE(Exists(Path("out"))) << args.size() << " arguments";
    }
}

TEST_F(EndToEnd, MissingInputIsNamedAndNoOutputIsMade) {
    RunResult r = RunTool({Path("missing"), Path("out"), "0", "0", "0"});
    ExpectResult(r, "", "Cannot open file: " + Path("missing") + "\n", 0);
    EXPECT_FALSE(Exists(Path("out")));
}

TEST_F(EndToEnd, DirectoryInputCannotBeOpened) {
    RunResult r = RunTool({dir, Path("out"), "0", "0", "0"});
    ExpectResult(r, "", "Cannot open file: " + dir + "\n", 0);
    EXPECT_FALSE(Exists(Path("out")));
}

TEST_F(EndToEnd, OutputThatCannotBeOpenedIsNamed) {
    WriteBytes(Path("in"), SampleModel());
    for (const std::string& out : {Path("nodir/out"), dir}) {
        RunResult r = RunTool({Path("in"), out, "0", "0", "0"});
        ExpectResult(r, "", "Cannot open file: " + out + "\n", 0);
    }
    EXPECT_FALSE(Exists(Path("nodir")));
    EXPECT_TRUE(ReadBytes(Path("in")) == SampleModel());
}

// The output must never be the input under another name: opening it would
// empty the input before it is read.
TEST_F(EndToEnd, OutputThatIsTheInputIsRefused) {
    WriteBytes(Path("in"), SampleModel());
    ASSERT_EQ(link(Path("in").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(symlink(Path("in").c_str(), Path("soft").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Path("in"), Path("in")},   {Path("in"), dir + "/./in"}, {Path("in"), Path("hard")},
        {Path("in"), Path("soft")}, {Path("soft"), Path("in")},
    };
    for (const auto& [in, out] : cases) {
        RunResult r = RunTool({in, out, "1", "2", "3"});
        ExpectResult(r, "", "Input and output are the same file: " + out + "\n", 0);
        EXPECT_TRUE(ReadBytes(Path("in")) == SampleModel()) << in << " -> " << out;
    }
}

// The same file reached through another mount: an overlay's merged path and
// its lower layer's own path show the same inode under two devices, and a
// loop device reads and writes its backing file. Both need root and a
// kernel that allows them.
bool RunAsRoot(const std::string& command) {
    return getuid() == 0 && std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a command when the test ends, however it ends.
struct AtExit {
    std::string command;
    ~AtExit() { RunAsRoot(command); }
};

TEST_F(EndToEnd, SameFileThroughAnOverlayIsRefused) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no overlay mounts";
    for (const char* folder : {"lower", "upper", "work", "merged"}) {
        ASSERT_EQ(mkdir(Path(folder).c_str(), 0755), 0);
    }
    WriteBytes(Path("lower/model.3do"), SampleModel());
    WriteBytes(Path("lower/copy.3do"), SampleModel());
    std::string mount = "mount -t overlay overlay -o lowerdir=" + Path("lower") +
                        ",upperdir=" + Path("upper") + ",workdir=" + Path("work") + " " +
                        Path("merged");
    if (!RunAsRoot(mount)) GTEST_SKIP() << "cannot mount an overlay here (needs root)";
    AtExit unmount{"umount " + Path("merged")};
    const std::string merged = Path("merged/model.3do"), lower = Path("lower/model.3do");
    // Writing by the lower path writes the model that the merged path reads.
    ExpectResult(RunTool({merged, lower, "10", "-2.5", "0.125"}), "",
                 "Input and output are the same file: " + lower + "\n", 0);
    RunOptions options;
    options.outFile = lower;
    options.bAppend = true;
    ExpectResult(RunTool({merged, Path("out"), "10", "-2.5", "0.125"}, options), "",
                 "Standard output is the input file: " + merged + "\n", 0);
    EXPECT_TRUE(ReadBytes(lower) == SampleModel()) << "the model was changed";
    EXPECT_FALSE(Exists(Path("out")));

    // Another file of the same bytes is another file; and writing by the
    // merged path gives the overlay a copy of its own, which leaves the
    // lower file as it was.
    Shifted want = Shift(SampleModel(), 10, -2.5f, 0.125f);
    ExpectResult(RunTool({merged, Path("lower/copy.3do"), "10", "-2.5", "0.125"}), want.report, "",
                 0);
    EXPECT_TRUE(ReadBytes(Path("lower/copy.3do")) == want.out);
    ExpectResult(RunTool({lower, merged, "10", "-2.5", "0.125"}), want.report, "", 0);
    EXPECT_TRUE(ReadBytes(merged) == want.out);
    EXPECT_TRUE(ReadBytes(lower) == SampleModel());
}

TEST_F(EndToEnd, LoopDeviceOverTheInputIsRefused) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no loop devices";
    // valgrind does not know the loop device's ioctl, and says so on the
    // standard error that the test checks.
    if (RunsUnder("valgrind")) GTEST_SKIP() << "valgrind notes the loop device's ioctl";
    WriteBytes(Path("in"), SampleModel());
    std::string attach = "losetup -f --show " + Path("in") + " >" + Path("device") + " 2>/dev/null";
    if (getuid() != 0 || std::system(attach.c_str()) != 0)
        GTEST_SKIP() << "cannot attach a loop device here (needs root)";
    Bytes named = ReadBytes(Path("device"));
    std::string device(named.begin(), named.end());
    if (!device.empty() && device.back() == '\n') device.pop_back();
    AtExit detach{"losetup -d " + device};
    ExpectResult(RunTool({Path("in"), device, "1", "2", "3"}), "",
                 "Input and output are the same file: " + device + "\n", 0);
    ExpectResult(RunTool({device, Path("in"), "1", "2", "3"}), "",
                 "Input and output are the same file: " + Path("in") + "\n", 0);
    RunOptions options;
    options.outFile = device;
    options.bAppend = true;
    ExpectResult(RunTool({Path("in"), Path("out"), "1", "2", "3"}, options), "",
                 "Standard output is the input file: " + Path("in") + "\n", 0);
    EXPECT_TRUE(ReadBytes(Path("in")) == SampleModel()) << "the input was changed";
    EXPECT_FALSE(Exists(Path("out")));
}

// A symbolic link to nowhere is not followed: whoever made it would choose
// where the tool creates a file. A link to a file is written through.
TEST_F(EndToEnd, DanglingLinkAsOutputIsNotFollowed) {
    if (RunsUnder("wine")) GTEST_SKIP() << "symbolic links made here are not Windows links";
    WriteBytes(Path("in"), SampleModel());
    ASSERT_EQ(symlink(Path("target").c_str(), Path("link").c_str()), 0);
    ExpectResult(RunTool({Path("in"), Path("link"), "1", "2", "3"}), "",
                 "Cannot open file: " + Path("link") + "\n", 0);
    EXPECT_FALSE(Exists(Path("target")));

    Shifted want = Shift(SampleModel(), 1, 2, 3);
    WriteBytes(Path("target"), Words(3));
    ExpectResult(RunTool({Path("in"), Path("link"), "1", "2", "3"}), want.report, "", 0);
    EXPECT_TRUE(ReadBytes(Path("target")) == want.out);
}

// Files dated after January 2038, when a 32-bit time runs out: every file's
// change time, one day. The input and a longer output both dated 2040.
TEST_F(EndToEnd, FilesDatedAfter2038) {
    WriteBytes(Path("in"), SampleModel());
    WriteBytes(Path("out"), Words(750));
    const timespec y2040[2] = {{2208988800, 0}, {2208988800, 0}};
    for (const char* name : {"in", "out"}) {
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), y2040, 0), 0);
    }
    Shifted want = Shift(SampleModel(), 1, 2, 3);
    ExpectResult(RunTool({Path("in"), Path("out"), "1", "2", "3"}), want.report, "", 0);
    ExpectOutput(want.out);
}

// Nor the file that standard output goes to: the report would be written
// into the model. Refused before the output is opened, so it keeps what the
// shell's redirection left in it.
TEST_F(EndToEnd, OutputThatIsStandardOutputIsRefused) {
    WriteBytes(Path("in"), SampleModel());
    WriteBytes(Path("out"), Words(3));
    ASSERT_EQ(link(Path("out").c_str(), Path("link").c_str()), 0);
    struct Case {
        const char* what;
        std::string stdoutFile; // "" for a pipe
        std::string out;
        bool bPosixOnly; // names that Windows does not have
    };
    const Case cases[] = {
        {"> out", Path("out"), Path("out"), false},
        {"> a hard link of out", Path("link"), Path("out"), false},
        {"/dev/stdout, standard output a file", Path("out"), "/dev/stdout", true},
        {"/dev/stdout, standard output a pipe", "", "/dev/stdout", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bPosixOnly && RunsUnder("wine")) continue;
        WriteBytes(Path("out"), Words(3));
        RunOptions options;
        options.outFile = c.stdoutFile;
        RunResult r = RunTool({Path("in"), c.out, "1", "2", "3"}, options);
        ExpectResult(r, "", "Standard output is the output file: " + c.out + "\n", 0);
        if (!c.stdoutFile.empty()) {
            EXPECT_TRUE(ReadBytes(Path("out")).empty()) << "only the shell empties it";
        }
        EXPECT_TRUE(ReadBytes(Path("in")) == SampleModel());
    }
}

TEST_F(EndToEnd, OutputThatIsTheFifoOfStandardOutputIsRefused) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no FIFOs";
    WriteBytes(Path("in"), SampleModel());
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    Bytes taken;
    std::thread reader([&] { taken = ReadBytes(Path("fifo")); });
    RunOptions options;
    options.outFile = Path("fifo");
    RunResult r = RunTool({Path("in"), Path("fifo"), "1", "2", "3"}, options);
    reader.join();
    ExpectResult(r, "", "Standard output is the output file: " + Path("fifo") + "\n", 0);
    EXPECT_TRUE(taken.empty());
}

// Nor may either stream write into the input or the output by any name:
// the tool refuses before it writes anything to either file, and its
// message goes to the stream that is neither file, or nowhere.
TEST_F(EndToEnd, StreamThatIsAModelFileIsRefused) {
    const Bytes old = Words(3); // what the output held before the run
    const std::string in = Path("in"), out = Path("out");
    enum Kept { Intact, Emptied, Absent };
    struct Case {
        const char* what;
        std::string stdoutFile, stderrFile; // "" for a pipe
        bool bAppend, bErrToOut;
        std::string message; // "" for none
        bool bOnStdout;      // the message on standard output, else on standard error
        Kept input, output;  // what the shell and the tool leave of each file
    };
    const Case cases[] = {
        {"2> OUT", "", out, false, false, "Standard error is the output file: " + out, true, Intact,
         Emptied},
        {"2>> OUT", "", out, true, false, "Standard error is the output file: " + out, true, Intact,
         Intact},
        {"&> OUT", out, "", false, true, "", false, Intact, Emptied},
        {"&>> OUT", out, "", true, true, "", false, Intact, Intact},
        {"> IN", in, "", false, false, "Standard output is the input file: " + in, false, Emptied,
         Absent},
        {">> IN", in, "", true, false, "Standard output is the input file: " + in, false, Intact,
         Absent},
        {"2>> IN", "", in, true, false, "Standard error is the input file: " + in, true, Intact,
         Absent},
        {">> IN 2>> OUT", in, out, true, false, "", false, Intact, Intact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(in, SampleModel());
        std::remove(out.c_str());
        if (c.output != Absent) WriteBytes(out, old);
        RunOptions options;
        options.outFile = c.stdoutFile;
        options.errFile = c.stderrFile;
        options.bAppend = c.bAppend;
        options.bErrToOut = c.bErrToOut;
        RunResult r = RunTool({in, out, "1", "2", "3"}, options);
        std::string message = c.message.empty() ? "" : c.message + "\n";
        // Status 0 only with the message on standard error, where a script
        // looks for it; any other refusal must not pass for a finished copy.
        int status = !c.message.empty() && !c.bOnStdout ? 0 : kAborted;
        ExpectResult(r, c.bOnStdout ? message : "", c.bOnStdout ? "" : message, status);
        EXPECT_TRUE(ReadBytes(in) == (c.input == Intact ? SampleModel() : Bytes()));
        if (c.output == Absent) {
            EXPECT_FALSE(Exists(out));
        } else {
            EXPECT_TRUE(ReadBytes(out) == (c.output == Intact ? old : Bytes()));
        }
    }
}

// A new output may be read by whom the input may be read: it takes the
// input's permission bits, less the umask. An output that exists keeps its own.
TEST_F(EndToEnd, NewOutputTakesTheInputsPermissions) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no such permission bits";
    struct Case {
        mode_t input;
        int umask;
        mode_t output;
    };
    const Case cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0600, 077, 0600},  {0640, 077, 0600},
        {0644, 022, 0644}, {0755, 022, 0755}, {04755, 022, 0755}, {01644, 002, 0644},
    };
    Shifted want = Shift(SampleModel(), 1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("input " + std::to_string(c.input) + ", umask " + std::to_string(c.umask));
        WriteBytes(Path("in"), SampleModel());
        ASSERT_EQ(chmod(Path("in").c_str(), c.input), 0);
        std::remove(Path("out").c_str());
        RunOptions options;
        options.umask = c.umask;
        ExpectResult(RunTool({Path("in"), Path("out"), "1", "2", "3"}, options), want.report, "",
                     0);
        struct stat st;
        ASSERT_EQ(stat(Path("out").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.output);
        ExpectOutput(want.out);
    }
    // An existing output keeps its mode, whatever the input's.
    ASSERT_EQ(chmod(Path("in").c_str(), 0644), 0);
    ASSERT_EQ(chmod(Path("out").c_str(), 0600), 0);
    ExpectResult(RunTool({Path("in"), Path("out"), "1", "2", "3"}), want.report, "", 0);
    struct stat st;
    ASSERT_EQ(stat(Path("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    ExpectOutput(want.out);
}

// Standard output in another file saves the report; a device keeps nothing,
// so a run into /dev/null still tells by its status whether the block is whole.
TEST_F(EndToEnd, StandardOutputElsewhereOrADeviceRuns) {
    Shifted want = Shift(SampleModel(), 1, 2, 3);
    WriteBytes(Path("in"), SampleModel());
    RunOptions options;
    options.outFile = Path("report.txt");
    ExpectResult(RunTool({Path("in"), Path("out"), "1", "2", "3"}, options), "", "", 0);
    EXPECT_TRUE(ReadBytes(Path("out")) == want.out);
    Bytes report = ReadBytes(Path("report.txt"));
    std::string text(report.begin(), report.end());
    if (std::getenv("TRIMSHIFT_TEST_CRLF")) text = FromCrLf(text);
    EXPECT_EQ(text, want.report);

    // The null device as the output: a model's records seen without
    // writing a file, the status still telling whether the block is whole.
    const std::string null = RunsUnder("wine") ? "NUL" : "/dev/null";
    Shifted same = Shift(SampleModel(), 0, 0, 0);
    ExpectResult(RunTool({Path("in"), null, "0", "0", "0"}), same.report, "", 0);
    WriteBytes(Path("short"), Prefix(SampleModel(), 100));
    ExpectResult(RunTool({Path("short"), null, "0", "0", "0"}), ReportStart(same.report, 1),
                 kReadHelm, kAborted);
    if (RunsUnder("wine")) return; // standard output is no file by that name there
    options.outFile = "/dev/null";
    ExpectResult(RunTool({Path("in"), "/dev/null", "1", "2", "3"}, options), "", "", 0);
    ExpectResult(RunTool({Path("short"), "/dev/null", "1", "2", "3"}, options), "", kReadHelm,
                 kAborted);
}

TEST_F(EndToEnd, OffsetOutOfRangeIsRefusedBeforeAnyFile) {
    WriteBytes(Path("in"), SampleModel());
    const std::vector<std::vector<std::string>> cases = {
        {"+INF", "0", "0"},
        {"1", "-NAN", "1e39"}, // the first one in dx, dy, dz is named
        {"1", "2", "-3.5e38"},
    };
    const char* named[] = {"+INF", "-NAN", "-3.5e38"};
    for (std::size_t i = 0; i < cases.size(); i++) {
        std::vector<std::string> args = {Path("in"), Path("out")};
        args.insert(args.end(), cases[i].begin(), cases[i].end());
        ExpectResult(RunTool(args), "", std::string("Offset out of range: ") + named[i] + "\n", 0);
        EXPECT_FALSE(Exists(Path("out")));
    }
    // Converted before the input is even opened.
    RunResult r = RunTool({Path("missing"), Path("out"), "0", "+INF", "0"});
    ExpectResult(r, "", "Offset out of range: +INF\n", 0);
}

// An offset of any length that the system passes on is read whole: the
// digits of the longest a Linux argument may be (128 KiB), all but the last
// leading zeros, give that last one.
TEST_F(EndToEnd, LongOffsetsAreReadWhole) {
    if (RunsUnder("wine")) GTEST_SKIP() << "a Windows command line holds at most 32,767 characters";
    const std::string zeros(131000, '0');
    Shifted want = Shift(SampleModel(), 1, -2.5f, 0);
    ExpectResult(Run(SampleModel(), {zeros + "1", "-" + zeros + "2.5", zeros}), want.report, "", 0);
    ExpectOutput(want.out);
    // So long that it is past single precision: refused, named whole.
    std::string huge = "1" + zeros;
    ExpectResult(Run(SampleModel(), {"0", huge, "0"}), "", "Offset out of range: " + huge + "\n",
                 0);
}

TEST_F(EndToEnd, LongFileNamesAreUsedAsGiven) {
    std::string folder = Path(std::string(200, 'd'));
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    std::string in = folder + "/" + std::string(200, 'i') + ".3do";
    std::string out = folder + "/" + std::string(200, 'o') + ".3do";
    WriteBytes(in, SampleModel());
    Shifted want = Shift(SampleModel(), 1, 2, 3);
    ExpectResult(RunTool({in, out, "1", "2", "3"}), want.report, "", 0);
    EXPECT_TRUE(ReadBytes(out) == want.out);

    std::string missing = folder + "/" + std::string(250, 'm');
    ExpectResult(RunTool({missing, out, "1", "2", "3"}), "", "Cannot open file: " + missing + "\n",
                 0);
}

// ---- The copy ---------------------------------------------------------

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Block() {
    Bytes b;
    PutPlainBlock(&b);
    return b;
}

Bytes Text(const char* text) {
    Bytes b;
    PutText(&b, text);
    return b;
}

struct CopyCase {
    const char* name;
    Bytes in;
};

// Complete inputs: the output is the reference shift of the input, status 0.
TEST_F(EndToEnd, CompleteInputs) {
    const CopyCase cases[] = {
        {"empty", {}},
        {"no tag", Words(100)},
        {"tag not on a word", Join(Text("abSZYXcd"), Words(200))},
        {"only a block", Block()},
        {"the sample, with a second tag after the block", SampleModel()},
        {"a second block", Join(Join(Words(3), Block()), Join(Block(), Words(2)))},
        {"a tag among the header words is data",
         Join(Text("SZYXSZYX"), Prefix(Block(), kBlockSize - kWordSize))},
        {"partial tail, no tag", Join(Words(5), Text("xyz"))},
        {"one byte only", Text("S")},
        {"a partial tag at the end", Join(Words(5), Text("SZY"))},
        {"partial tail after the block", Join(SampleModel(), Text("x"))},
        {"input ends exactly after the block", Join(Words(16), Block())},
    };
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Shifted want = Shift(c.in);
        ExpectResult(Run(c.in), want.report, "", 0);
        ExpectOutput(want.out);
    }
}

// An input that ends inside the block: the output keeps the whole items
// read (the tag, each header word, each record), the report shows the
// records read, and the run fails.
TEST_F(EndToEnd, InputEndingInsideTheBlock) {
    struct Cut {
        std::size_t blockBytes; // how much of the block the input holds
        std::size_t kept;       // how much of it reaches the output
        int lines;              // report lines: -1 none, 0 "converting..." only, ...
    };
    const Cut cuts[] = {{4, 4, -1},  {6, 4, -1},  {8, 8, -1},  {15, 12, -1}, {16, 16, 0},
                        {20, 16, 0}, {31, 16, 0}, {32, 32, 1}, {100, 96, 5}, {527, 512, 31}};
    Shifted full = Shift(SampleModel());
    for (const Cut& cut : cuts) {
        SCOPED_TRACE("block bytes " + std::to_string(cut.blockBytes));
        RunResult r = Run(Prefix(SampleModel(), kTag + cut.blockBytes));
        std::string report = cut.lines < 0 ? "" : ReportStart(full.report, std::size_t(cut.lines));
        ExpectResult(r, report, kReadHelm, kAborted);
        ExpectOutput(Prefix(full.out, kTag + cut.kept));
    }
}

// What the tool made of the sample when it was shipped: every build, on
// any host, must give the same bytes and the same report.
TEST_F(EndToEnd, SampleGivesTheShippedResult) {
    const std::string sample = SAMPLE_DIR "/model.3do";
    RunResult r = RunTool({sample, Path("out"), "10", "-2.5", "0.125"});
    Bytes report = ReadBytes(SAMPLE_DIR "/model-shifted.txt");
    ExpectResult(r, std::string(report.begin(), report.end()), "", 0);
    ExpectOutput(ReadBytes(SAMPLE_DIR "/model-shifted.3do"));
}

TEST_F(EndToEnd, WorkedExampleLine) {
    Bytes in;
    const std::uint32_t header[3] = {0, 0, 0};
    RecordBits records[32] = {};
    records[0] = {FloatBits(1.0f), FloatBits(-2.5f), FloatBits(0.0f), 0};
    PutBlock(&in, header, records);
    RunResult r = Run(in, {"0.5", "0", "0"});
    ASSERT_EQ(r.status, 0);
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 33u);
    EXPECT_EQ(lines[0], "converting...\n");
    EXPECT_EQ(lines[1],
              "00: (+1.000000, -2.500000, +0.000000)  ->  (+1.500000, -2.500000, +0.000000)\n");
    EXPECT_EQ(lines[32],
              "31: (+0.000000, +0.000000, +0.000000)  ->  (+0.500000, +0.000000, +0.000000)\n");
}

// A model of 4 GiB and more: its block lies past the first 4 GiB, where a
// 32-bit offset wraps around. The input is sparse; the output is written
// in full and checked a piece at a time.
#ifdef __linux__
// The bytes of a file that lie in extents no other file shares, once its
// data is on the disk; -1 where the system does not say.
long long UnsharedBytes(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -1;
    constexpr unsigned kExtents = 256;
    std::vector<unsigned char> space(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    long long unshared = 0;
    for (std::uint64_t start = 0;;) {
        auto* map = reinterpret_cast<fiemap*>(space.data());
        std::memset(map, 0, sizeof(fiemap));
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kExtents;
        if (ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            unshared = -1;
            break;
        }
        bool bLast = map->fm_mapped_extents == 0;
        for (unsigned i = 0; i < map->fm_mapped_extents; i++) {
            const fiemap_extent& e = map->fm_extents[i];
            if (!(e.fe_flags & FIEMAP_EXTENT_SHARED))
                unshared += static_cast<long long>(e.fe_length);
            start = e.fe_logical + e.fe_length;
            bLast = bLast || (e.fe_flags & FIEMAP_EXTENT_LAST);
        }
        if (bLast) break;
    }
    close(fd);
    return unshared;
}

// Where the file system shares blocks between files (btrfs, XFS with
// reflink; CI runs the suite there too), the output shares every block of
// the model but the records' own, wherever the block lies.
TEST_F(EndToEnd, OutputSharesTheModelsBlocks) {
    if (RunsUnder("wine")) GTEST_SKIP() << "no clones on Windows";
    WriteBytes(Path("a"), Words(4096));
    int a = open(Path("a").c_str(), O_RDONLY),
        b = open(Path("b").c_str(), O_WRONLY | O_CREAT, 0600);
    bool bClones = a >= 0 && b >= 0 && ioctl(b, FICLONE, a) == 0;
    close(a);
    close(b);
    if (!bClones) GTEST_SKIP() << "the file system of " << dir << " shares no blocks";
    constexpr std::size_t kWords = (4 << 20) / 4;
    for (const char* where : {"first", "last", "none"}) {
        SCOPED_TRACE(where);
        Bytes in = Words(std::string(where) == "first" ? 16 : kWords - 200, 3);
        if (std::string(where) != "none") PutPlainBlock(&in);
        Bytes more = Words(kWords - in.size() / 4, 4);
        in.insert(in.end(), more.begin(), more.end());
        Shifted want = Shift(in, 10, -2.5f, 0.125f);
        std::remove(Path("out").c_str());
        ExpectResult(Run(in, {"10", "-2.5", "0.125"}), want.report, "", 0);
        ExpectOutput(want.out);
        long long unshared = UnsharedBytes(Path("out"));
        EXPECT_GE(unshared, 0);
        EXPECT_LE(unshared, 64 * 1024) << "of " << in.size() << " bytes";
    }
}
#endif

TEST_F(EndToEnd, BlockPastFourGiB) {
    if (RunsUnder("valgrind")) GTEST_SKIP() << "4 GiB is too much for valgrind";
    constexpr std::uint64_t kZeros = std::uint64_t(1) << 32;
    Bytes tail = Join(Join(Words(1), Block()), Text("tailxy")); // 4 GiB + 538 bytes in all
    Shifted want = Shift(tail);
    {
        int fd = open(Path("in").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(kZeros)), ssize_t(tail.size()));
        ASSERT_EQ(close(fd), 0);
    }
    ExpectResult(RunTool(ArgsFor(Path("in"), Path("out"))), want.report, "", 0);

    int fd = open(Path("out").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), kZeros + tail.size());
    Bytes chunk(std::size_t(1) << 20);
    std::uint64_t at = 0;
    for (; at < kZeros; at += chunk.size()) {
        ssize_t n = pread(fd, chunk.data(), chunk.size(), off_t(at));
        ASSERT_EQ(n, ssize_t(chunk.size())) << "at " << at;
        bool bZeros =
            std::all_of(chunk.begin(), chunk.end(), [](unsigned char c) { return c == 0; });
        ASSERT_TRUE(bZeros) << "a byte that is not zero in the MiB at " << at;
    }
    Bytes last(tail.size() + 1);
    ssize_t n = pread(fd, last.data(), last.size(), off_t(kZeros));
    close(fd);
    ASSERT_EQ(n, ssize_t(tail.size()));
    last.resize(tail.size());
    EXPECT_TRUE(last == want.out) << "the bytes from 4 GiB on differ";
}

// ---- Coordinates, to the bit ------------------------------------------

std::uint32_t WordAt(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
           std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
}

TEST_F(EndToEnd, CoordinatesAreIeeeSums) {
    struct Case {
        std::uint32_t coordinate;
        const char* offset;
        std::uint32_t sum;
    };
    const Case cases[] = {
        {0x80000000, "0", 0x00000000},  // -0 + 0 is +0
        {0x80000000, "-0", 0x80000000}, // -0 + -0 keeps the sign
        {0x00000000, "-0", 0x00000000},
        {0x3F800000, "-0", 0x3F800000},
        {0x00000001, "0", 0x00000001},      // subnormals are kept...
        {0x00000001, "1e-45", 0x00000002},  // ...and added, not flushed
        {0x807FFFFF, "-1e-45", 0x80800000}, // up into the normal range
        {0x7F800000, "1", 0x7F800000},      // infinities stay
        {0xFF800000, "3e38", 0xFF800000},
        {0x7FC12345, "1", 0x7FC12345}, // a quiet NaN keeps its bits
        {0xFFC00001, "-2", 0xFFC00001},
        {0x4B800000, "1", 0x4B800000},    // 2^24 + 1 ties to even: 2^24
        {0x4B800001, "1", 0x4B800002},    // (2^24 + 2) + 1 ties to 2^24 + 4
        {0x3F800000, "1e-8", 0x3F800000}, // below half an ulp
        {0x7F7FFFFF, "3e38", 0x7F800000}, // a sum beyond the largest value
        {0x3F800000, "0.1", 0x3F8CCCCD},  // 1 + 0.1f
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Bytes in;
        const std::uint32_t header[3] = {1, 2, 3};
        RecordBits records[32];
        for (int i = 0; i < 32; i++)
            records[i] = {c.coordinate, c.coordinate, c.coordinate, 0x7F800001u + std::uint32_t(i)};
        PutBlock(&in, header, records);
        RunResult r = Run(in, {c.offset, c.offset, c.offset});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        Bytes out = ReadBytes(Path("out"));
        ASSERT_EQ(out.size(), in.size());
        EXPECT_TRUE(std::equal(in.begin(), in.begin() + 16, out.begin()));
        for (std::size_t i = 0; i < 32; i++) {
            std::size_t at = 16 + 16 * i;
            for (std::size_t k = 0; k < 3; k++) EXPECT_EQ(WordAt(out, at + 4 * k), c.sum) << i;
            EXPECT_EQ(WordAt(out, at + 12), 0x7F800001u + i) << "dummy of record " << i;
        }
    }
}

TEST_F(EndToEnd, DummyComesBackBitForBit) {
    Bytes in;
    const std::uint32_t header[3] = {0xFFFFFFFF, 0, 0x7FA00000};
    RecordBits records[32];
    const std::uint32_t dummies[] = {0x7F800001, 0xFF800001, 0x7FBFFFFF, 0xFFFFFFFF,
                                     0x80000000, 0x00000001, 0x58595A53, 0xDEADBEEF};
    for (int i = 0; i < 32; i++) records[i] = {FloatBits(float(i)), 0, 0, dummies[i % 8]};
    PutBlock(&in, header, records);
    Shifted want = Shift(in, 0.5f, 0.5f, 0.5f);
    ExpectResult(Run(in, {"0.5", "0.5", "0.5"}), want.report, "", 0);
    ExpectOutput(want.out);
    Bytes out = ReadBytes(Path("out"));
    for (std::size_t i = 0; i < 32; i++) EXPECT_EQ(WordAt(out, 28 + 16 * i), dummies[i % 8]);
}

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
        {0, kWriteFile, -1},             // ulimit -f 0
        {10, kWriteFile, -1},            // in the words before the block
        {kTag, kWriteFile, -1},          // the tag's first byte
        {kTag + 3, kWriteFile, -1},      // the tag's last byte
        {kTag + 4, kWriteHelm, -1},      // the first header word
        {kTag + 13, kWriteHelm, -1},     // the third header word
        {kRecords, kWriteHelm, 1},       // record 0
        {kRecords + 20, kWriteHelm, 2},  // record 1
        {kBlockEnd - 1, kWriteHelm, 32}, // the last byte of record 31
        {kBlockEnd, kWriteFile, 32},     // the first byte after the block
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
// inherit.
RunResult RunOnFifo(const std::string& dir, const std::string& ignored, const std::string& script) {
    const std::string fifo = dir + "/fifo", model = dir + "/model";
    WriteBytes(model, SampleModel());
    if (mkfifo(fifo.c_str(), 0600) != 0) return RunResult{"", "mkfifo failed", -1};
    std::string shell = "f=$1 m=$2; shift 2; ";
    if (!ignored.empty()) shell += "trap '' " + ignored + "; ";
    shell += "exec 3<>\"$f\"; \"$@\" 3>&- & pid=$!; ";
    shell +=
        "while kill -0 $pid 2>/dev/null && ! ls -l /proc/$pid/fd 2>/dev/null | grep -q \"$f\"; do ";
    shell += "sleep 0.01; done; " + script + "; ";
    shell += "cat \"$m\" >&3; exec 3>&-; wait $pid 2>/dev/null"; // its own word on a signal: none
    RunOptions options;
    options.via = {"sh", "-c", shell, "sh", fifo, model};
    return RunTool({fifo, dir + "/out", kOffsets[0], kOffsets[1], kOffsets[2]}, options);
}

// A signal that the caller ignores (nohup, `trap ''`) leaves the copy to
// finish, as an ignored signal does.
TEST_F(EndToEnd, IgnoredSignalsLeaveTheCopyToFinish) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no such signals";
    if (RunsUnder("node"))
        GTEST_SKIP() << "Node sets back to their default the signals ignored when it starts";
    RunResult r =
        RunOnFifo(dir, "HUP INT QUIT TERM",
                  "kill -HUP $pid; kill -INT $pid; kill -QUIT $pid; kill -TERM $pid; sleep 0.1");
    Shifted want = Shift(SampleModel());
    ExpectResult(r, want.report, "", 0);
    ExpectOutput(want.out);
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

// A system without /dev/null, as a small container may be: a closed
// standard output still loses only the report.
TEST_F(EndToEnd, ClosedStandardOutputWithoutDevNull) {
    if (RunsUnder("wine")) GTEST_SKIP() << "Windows has no /dev";
    if (RunsUnder("node"))
        GTEST_SKIP() << "Node does not start with a stream closed and no /dev/null";
    if (!RunAsRoot("unshare -m true")) GTEST_SKIP() << "cannot make a mount namespace here";
    Shifted want = Shift(SampleModel());
    RunOptions options;
    options.out = Stream::Closed;
    options.via = {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /dev && exec \"$@\"", "sh"};
    RunResult r = Run(SampleModel(), kOffsets, options);
    ExpectResult(r, "", "", 0);
    ExpectOutput(want.out);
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
    // Node opens a closed stream on /dev/null before the tool starts,
    // where a message goes as it would with 2>/dev/null.
    if (RunsUnder("node")) GTEST_SKIP() << "Node opens a closed standard stream on /dev/null";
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

} // namespace
