// trimshift: copies a 3DO model file and shifts the Helm coordinates of its
// first "SZYX" block on the way.

#include "console.h"
#include "copy.h"
#include "fileio.h"
#include "koord.h"
#include "offset.h"

#include <cstdio>

#ifdef _WIN32
#include "utf8.h"

#include <cwchar>
#include <string>
#include <vector>
#endif

namespace {

const char kUsage[] = "Trimshift <InFilename> <OutFilename> dx dy dz\n";
const char kCannotOpen[] = "Cannot open file: %s\n";
const char kSameFile[] = "Input and output are the same file: %s\n";
const char kStdoutIsOutput[] = "Standard output is the output file: %s\n";
const char kOutOfRange[] = "Offset out of range: %s\n";
const char kReadFile[] = "ERROR reading 3DO file !\n Aborting...\n";
const char kReadHelm[] = "ERROR reading Helm Koordinates !\n Aborting...\n";
const char kWriteFile[] = "ERROR writing 3DO file !\n Aborting...\n";
const char kWriteHelm[] = "ERROR writing Helm Koordinates !\n Aborting...\n";

const char* AbortMessage(Outcome outcome) {
    switch (outcome) {
    case Outcome::ReadFailed:
        return kReadFile;
    case Outcome::ReadFailedInBlock:
        return kReadHelm;
    case Outcome::WriteFailed:
        return kWriteFile;
    case Outcome::WriteFailedInBlock:
        return kWriteHelm;
    case Outcome::Done:
        break;
    }
    return nullptr;
}

// The run, on arguments in UTF-8.
int Trimshift(int argc, char** argv) {
    int iRet = 0;
    KeepStandardStreams();
    IgnoreWriteSignals();

    if (argc != 6) {
        std::fputs(kUsage, stdout);
        return iRet;
    }
    const char* InFileName = argv[1];
    const char* OutFileName = argv[2];

    // All three offsets are known good before any file is touched.
    float dx = 0, dy = 0, dz = 0;
    float* offsets[] = {&dx, &dy, &dz};
    for (int i = 0; i < 3; i++) {
        if (!ParseOffset(argv[3 + i], offsets[i])) {
            PrintMessage(stderr, kOutOfRange, argv[3 + i]);
            return iRet;
        }
    }

    int InFile = OpenInput(InFileName);
    if (InFile == -1) {
        PrintMessage(stderr, kCannotOpen, InFileName);
        return iRet;
    }
    // Opening the output empties it, so it must not be the input under
    // another name.
    if (IsOpenFile(InFile, OutFileName)) {
        CloseFile(InFile);
        PrintMessage(stderr, kSameFile, OutFileName);
        return iRet;
    }
    // Nor the file, pipe or FIFO that the report goes to: the report would
    // be written into the model. Refused before the output is opened, so
    // that nothing more is written to it than what a shell's redirection
    // already did.
    if (IsStandardOutput(OutFileName)) {
        CloseFile(InFile);
        PrintMessage(stderr, kStdoutIsOutput, OutFileName);
        return iRet;
    }
    int OutFile = OpenOutput(OutFileName);
    if (OutFile == -1) {
        CloseFile(InFile);
        PrintMessage(stderr, kCannotOpen, OutFileName);
        return iRet;
    }

    Outcome outcome = CopyPass(InFile, OutFile, Offsets{dx, dy, dz}, true);
    if (outcome == Outcome::Done) {
        // A full disk may show up only now, when the last data is written out.
        bool bClosed = CloseFile(OutFile);
        CloseFile(InFile);
        if (bClosed) return iRet;
        std::fputs(kWriteFile, stderr);
        return -1;
    }
    CloseFile(InFile);
    CloseFile(OutFile);
    std::fputs(AbortMessage(outcome), stderr);
    return -1;
}

} // namespace

#ifdef _WIN32
// Windows hands main its arguments in the ANSI code page, which loses the
// characters it lacks and maps lookalikes to ASCII (a fullwidth digit
// becomes a digit): a name could open another file, and an offset mean
// something else than on Linux. The UTF-16 arguments are as typed.
int wmain(int argc, wchar_t** wargv) {
    std::vector<std::string> args;
    std::vector<char*> argv;
    for (int i = 0; i < argc; i++) {
        std::u16string units(wargv[i], wargv[i] + wcslen(wargv[i]));
        args.push_back(Utf8FromUtf16(units));
    }
    argv.reserve(args.size() + 1);
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    return Trimshift(argc, argv.data());
}
#else
int main(int argc, char** argv) {
    return Trimshift(argc, argv);
}
#endif
