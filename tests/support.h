#pragma once

// What the tests share: temporary folders, files as bytes, running the real
// binary, and a word-at-a-time reference of what the tool must write.

#include "model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

Bytes ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);
bool Exists(const std::string& path);

// A fixture that gives each test a fresh temporary folder.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

enum class Stream { Pipe, Closed, BrokenPipe };

struct RunOptions {
    long long fileSizeLimit = -1; // bytes; -1 leaves the limit alone
    Stream out = Stream::Pipe;
    std::string outFile;    // standard output goes here, opened as a shell's ">" does
    std::string errFile;    // standard error goes here, the same way
    bool bAppend = false;   // the files opened as ">>" does
    bool bErrToOut = false; // standard error is standard output ("&>", "2>&1")
    int umask = -1;         // the tool runs under this umask
    Stream err = Stream::Pipe;
    int uid = -1;                 // run as this user (and group), when root
    std::vector<std::string> via; // a program that runs the tool, such as strace
    std::string tool;             // this copy of the tool, in place of ToolPath()
    bool bCloseStdin = false;     // standard input closed, where it is inherited otherwise
    int openFiles = -1;           // at most this many open descriptors; -1 leaves the limit alone
};

struct RunResult {
    std::string out;
    std::string err;
    int status; // the exit status, or 128 + the signal that ended the run
};

// Runs the built trimshift binary with these arguments, under options.via
// when it is given. Three settings in the environment point the suite at
// another build of the tool: TRIMSHIFT_TEST_TOOL, the binary to run;
// TRIMSHIFT_TEST_WRAPPER, a command (split at spaces) that every run goes
// through, such as valgrind or wine; TRIMSHIFT_TEST_CRLF, set where the
// tool's text streams end lines with CR LF. A run that takes more than
// five minutes is killed, so that a hang fails the test.
RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options = {});

// The binary that RunTool runs: TRIMSHIFT_TEST_TOOL, or the one built here.
std::string ToolPath();

// Text from the tool's text streams read as LF text, where they end lines
// with CR LF (TRIMSHIFT_TEST_CRLF): a bare LF stays, marked.
std::string FromCrLf(const std::string& text);

// Checks a run's standard output, standard error and exit status.
void ExpectResult(const RunResult& r, const std::string& out, const std::string& err, int status);

// Whether the tool runs under this wrapper (a word of TRIMSHIFT_TEST_WRAPPER).
bool RunsUnder(const char* wrapper);

// Whether the tool built here is linked statically, and so starts without
// the loader opening any library (TRIMSHIFT_TOOL_STATIC, from the build).
constexpr bool kToolStatic = TRIMSHIFT_TOOL_STATIC;

// Whether the tests and the tool they run are built with the address
// sanitizer. Its runtime opens files of its own before main: with no
// descriptor to spare it cannot start, and with a standard stream closed
// too, what it opens lands on that stream's place, it cannot move it up
// and it tries again forever.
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

// The offsets the tests shift by where the case needs no others: as the
// tool's arguments, and as the values it reads from them.
extern const std::vector<std::string> kOffsets;
constexpr float kDx = 1.5f, kDy = -2.0f, kDz = 0.25f;
// The tool's arguments for IN and OUT with those offsets.
std::vector<std::string> ArgsFor(const std::string& in, const std::string& out);

// What the tool is meant to produce for a complete input: the output bytes
// and the report, computed one word at a time.
struct Shifted {
    Bytes out;
    std::string report;
};
Shifted Shift(const Bytes& in, float dx = kDx, float dy = kDy, float dz = kDz);

// "converting..." and the first n record lines of a full report.
std::string ReportStart(const std::string& report, std::size_t n);

// The report line of one record.
std::string ReportLine(int i, const float before[3], const float after[3]);

Bytes Prefix(const Bytes& bytes, std::size_t n);

extern const char kReadFile[];
extern const char kReadHelm[];
extern const char kWriteFile[];
extern const char kWriteHelm[];
constexpr int kAborted = 255; // -1 as a process exit status
