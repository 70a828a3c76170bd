// trimshift: copies a 3DO model file and shifts the Helm coordinates of its
// first "SZYX" block on the way.

#include "console.h"
#include "copy.h"
#include "fileio.h"
#include "koord.h"
#include "offset.h"

#include <cstdio>

#ifndef STDOUT_FILENO
#define STDOUT_FILENO 1
#define STDERR_FILENO 2
#endif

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
const char kStdoutIsInput[] = "Standard output is the input file: %s\n";
const char kStderrIsOutput[] = "Standard error is the output file: %s\n";
const char kStderrIsInput[] = "Standard error is the input file: %s\n";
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

// The two model files, by name and, once open, by descriptor (-1 before).
struct Files {
    const char* InFileName;
    const char* OutFileName;
    int InFile;
    int OutFile;
};

// Whether a standard stream writes into either model file: the open one
// compared as it is open, one not yet open looked up by its name.
bool StreamOnFiles(int stream, const Files& files) {
    bool bIn = files.InFile != -1 ? IsStreamOn(stream, files.InFile)
                                  : IsStreamOnName(stream, files.InFileName);
    bool bOut = files.OutFile != -1 ? IsStreamOn(stream, files.OutFile)
                                    : IsStreamOnName(stream, files.OutFileName);
    return bIn || bOut;
}

// A message that names a file or quotes an argument goes to standard error,
// or, where that writes into a model file, to standard output, or nowhere:
// no message ever lands in a model.
void Message(const Files& files, const char* format, const char* text) {
    if (!StreamOnFiles(STDERR_FILENO, files)) {
        PrintMessage(stderr, format, text);
    } else if (!StreamOnFiles(STDOUT_FILENO, files)) {
        PrintMessage(stdout, format, text);
    }
}

// Refuses the run with status 0 and the files closed: nothing was written
// to either, and the output is as it was found.
int Refuse(Files* files, const char* format, const char* text) {
    Message(*files, format, text);
    if (files->OutFile != -1) CloseFile(files->OutFile);
    CloseFile(files->InFile);
    return 0;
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
    Files files{argv[1], argv[2], -1, -1};
    const char* InFileName = files.InFileName;
    const char* OutFileName = files.OutFileName;

    // All three offsets are known good before any file is touched.
    float dx = 0, dy = 0, dz = 0;
    float* offsets[] = {&dx, &dy, &dz};
    for (int i = 0; i < 3; i++) {
        if (!ParseOffset(argv[3 + i], offsets[i])) {
            Message(files, kOutOfRange, argv[3 + i]);
            return iRet;
        }
    }

    files.InFile = OpenInput(InFileName);
    if (files.InFile == -1) {
        Message(files, kCannotOpen, InFileName);
        return iRet;
    }
    // The report and the messages must never be written into a model, so
    // neither stream may write into the input ...
    if (IsStreamOn(STDOUT_FILENO, files.InFile)) return Refuse(&files, kStdoutIsInput, InFileName);
    if (IsStreamOn(STDERR_FILENO, files.InFile)) return Refuse(&files, kStderrIsInput, InFileName);

    // ... nor into the output. The output is opened as it is, so that what
    // is open, not what a name denotes now or later, is compared with the
    // input and the streams; only then is it emptied. A name switched to
    // another file meanwhile cannot get that file emptied.
    files.OutFile = OpenOutput(OutFileName, files.InFile);
    if (files.OutFile == -1) return Refuse(&files, kCannotOpen, OutFileName);
    if (IsSameFile(files.InFile, files.OutFile)) return Refuse(&files, kSameFile, OutFileName);
    if (IsStreamOn(STDOUT_FILENO, files.OutFile))
        return Refuse(&files, kStdoutIsOutput, OutFileName);
    if (IsStreamOn(STDERR_FILENO, files.OutFile))
        return Refuse(&files, kStderrIsOutput, OutFileName);
    if (!EmptyFile(files.OutFile)) return Refuse(&files, kCannotOpen, OutFileName);
    int InFile = files.InFile;
    int OutFile = files.OutFile;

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
