// The command line and the files it names, on the real binary.

#include "e2e.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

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

} // namespace
