// trimshift: copies a 3DO model file and shifts the Helm coordinates of its
// first "SZYX" block on the way.

#include "copy.h"
#include "fileio.h"
#include "koord.h"
#include "offset.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

const char kUsage[] = "Trimshift <InFilename> <OutFilename> dx dy dz\n";
const char kCannotOpen[] = "Cannot open file: %s\n";
const char kSameFile[] = "Input and output are the same file: %s\n";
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

bool SameFile(const char* a, const char* b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

int main(int argc, char** argv) {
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
            std::fprintf(stderr, kOutOfRange, argv[3 + i]);
            return iRet;
        }
    }

    int InFile = OpenInput(InFileName);
    if (InFile == -1) {
        std::fprintf(stderr, kCannotOpen, InFileName);
        return iRet;
    }
    // Opening the output empties it, so it must not be the input under
    // another name.
    if (SameFile(InFileName, OutFileName)) {
        CloseFile(InFile);
        std::fprintf(stderr, kSameFile, OutFileName);
        return iRet;
    }
    int OutFile = OpenOutput(OutFileName);
    if (OutFile == -1) {
        CloseFile(InFile);
        std::fprintf(stderr, kCannotOpen, OutFileName);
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
