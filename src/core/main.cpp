// trimshift: copies a 3DO model file and shifts the Helm coordinates of its
// first "SZYX" block on the way. The run, from its arguments to its exit
// status; each system's entry point (src/os/main_posix.cpp, main_win.cpp)
// hands it the arguments in UTF-8.

#include "trimshift.h"

#include "console.h"
#include "copy.h"
#include "fileio.h"
#include "koord.h"
#include "messages.h"
#include "notes.h"
#include "offset.h"

#include <cstdio>

namespace {

// The message that refuses a run on this answer: one for yes, one for no
// answer at all; none for no.
const char* Refusal(Answer answer, const char* yes, const char* unknown) {
    switch (answer) {
    case Answer::Yes:
        return yes;
    case Answer::Unknown:
        return unknown;
    case Answer::No:
        break;
    }
    return nullptr;
}

// The two model files, by name and, once open, by descriptor (-1 before).
struct Files {
    const char* InFileName;
    const char* OutFileName;
    int InFile;
    OutputFile Out;
};

// Whether a standard stream writes into either model file: the open one
// compared as it is open, one not yet open looked up by its name.
Answer StreamOnFiles(int stream, const Files& files) {
    Answer in = files.InFile != -1 ? IsStreamOn(stream, files.InFile)
                                   : IsStreamOnName(stream, files.InFileName);
    Answer out = files.Out.fd != -1 ? IsStreamOn(stream, files.Out.fd)
                                    : IsStreamOnName(stream, files.OutFileName);
    return Either(in, out);
}

// A message that names a file or quotes an argument goes to standard error,
// or, where that may write into a model file or takes nothing, to standard
// output, or nowhere: no message ever lands in a model. True where standard
// error took it.
bool Message(const Files& files, const char* format, const char* text) {
    NoteMessage(format);
    if (StreamOnFiles(kStderrFd, files) == Answer::No && PrintMessage(stderr, format, text))
        return true;
    if (StreamOnFiles(kStdoutFd, files) == Answer::No) PrintMessage(stdout, format, text);
    return false;
}

// Refuses the run with the files closed: nothing was written to either, and
// an output that the run created is removed. Status 0 says so only with
// the message on standard error and the output as it was found, which is
// what a script checks; any other refusal ends with -1, so that none is
// taken for a finished copy. An output left behind is then empty, a prefix
// of the result as -1 says.
int Refuse(Files* files, const char* format, const char* text) {
    bool bSaid = Message(*files, format, text);
    bool bAsFound = true;
    if (files->Out.fd != -1) {
        bAsFound = RemoveCreated(files->Out, files->OutFileName);
        CloseFile(files->Out.fd);
    }
    if (files->InFile != -1) CloseFile(files->InFile);
    return bSaid && bAsFound ? 0 : -1;
}

// A copy pass's failure, told on standard error.
int Abort(Outcome outcome) {
    const char* message = AbortMessage(outcome);
    NoteMessage(message);
    std::fputs(message, stderr);
    return -1;
}

// The report, as printed and as data.
void Converting() {
    kReport.Converting();
}

void Record(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    kReport.Record(i, before, after);
    NoteRecord(i, before, after);
}

const Report kTold{Converting, Record};

} // namespace

int Trimshift(int argc, char** argv) {
    int iRet = 0;
    ClearNotes();
    KeepStandardStreams();
    IgnoreWriteSignals();

    if (argc != 6) {
        NoteMessage(kUsage);
        std::fputs(kUsage, stdout);
        return iRet;
    }
    Files files{argv[1], argv[2], -1, OutputFile{-1, false}};

    // All three offsets are known good before any file is touched.
    float dx = 0, dy = 0, dz = 0;
    float* offsets[] = {&dx, &dy, &dz};
    for (int i = 0; i < 3; i++) {
        if (!ParseOffset(argv[3 + i], offsets[i])) return Refuse(&files, kOutOfRange, argv[3 + i]);
    }

    InputFile in{};
    switch (OpenInput(files.InFileName, &in)) {
    case Opened::CannotOpen:
        return Refuse(&files, kCannotOpen, files.InFileName);
    case Opened::CannotCheck:
        return Refuse(&files, kCannotCheck, files.InFileName);
    case Opened::Yes:
        break;
    }
    files.InFile = in.fd;
    // The report and the messages must never be written into a model, so
    // neither stream may write into the input ...
    const char* refusal = nullptr;
    if ((refusal =
             Refusal(IsStreamOn(kStdoutFd, files.InFile), kStdoutIsInput, kStdoutMaybeInput)) ||
        (refusal = Refusal(IsStreamOn(kStderrFd, files.InFile), kStderrIsInput, kStderrMaybeInput)))
        return Refuse(&files, refusal, files.InFileName);

    // ... nor into the output. The output is opened as it is, so that what
    // is open, not what a name denotes now or later, is compared with the
    // input and the streams; only then is it emptied. A name switched to
    // another file meanwhile cannot get that file emptied.
    if (OpenOutput(files.OutFileName, in.mode, &files.Out) != Opened::Yes)
        return Refuse(&files, kCannotOpen, files.OutFileName);
    const int InFile = files.InFile, OutFile = files.Out.fd;
    if ((refusal = Refusal(IsSameFile(InFile, OutFile), kSameFile, kMaybeSameFile)) ||
        (refusal = Refusal(IsStreamOn(kStdoutFd, OutFile), kStdoutIsOutput, kStdoutMaybeOutput)) ||
        (refusal = Refusal(IsStreamOn(kStderrFd, OutFile), kStderrIsOutput, kStderrMaybeOutput)))
        return Refuse(&files, refusal, files.OutFileName);
    // A file just made, or one that is already empty, is left alone: on
    // some file systems emptying a file makes its close write it all back.
    switch (HoldsBytes(OutFile)) {
    case Answer::Unknown:
        return Refuse(&files, kCannotCheck, files.OutFileName);
    case Answer::Yes:
        if (!CutFile(OutFile, 0)) return Refuse(&files, kCannotOpen, files.OutFileName);
        break;
    case Answer::No:
        break;
    }
    bool bOverlong = false;
    Outcome outcome = CopyPass(InFile, OutFile, Offsets{dx, dy, dz}, true, kTold, &bOverlong);
    if (outcome == Outcome::Done) {
        // A full disk may show up only now, when the last data is written out.
        bool bClosed = CloseFile(OutFile);
        CloseFile(InFile);
        return bClosed ? iRet : Abort(Outcome::WriteFailed);
    }
    CloseFile(InFile);
    // An output that holds more than what reached it is no prefix of the
    // result: none is better.
    if (bOverlong) RemoveOutput(files.Out, files.OutFileName);
    CloseFile(OutFile);
    return Abort(outcome);
}
