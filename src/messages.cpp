/*
 * Holds the program's message texts and pairs them with short names in one table. MessageNameOf
 * uses that table backwards, from a line as printed to its name, while AbortMessage picks the text
 * for a failed outcome. The progress lines on standard output are printed by two local functions,
 * handed out together through kReport.
 */
#include "messages.h"

#include <cstdio>
#include <cstring>

const char kUsage[] = "Trimshift <InFilename> <OutFilename> dx dy dz\n";
// The formats from here to kOutOfRange each hold exactly one "%s". MessageNameOf treats only the
// first as the gap, so a second would be compared literally and the printed line would no longer
// match.
const char kCannotOpen[] = "Cannot open file: %s\n";
const char kCannotCheck[] = "Cannot check file: %s\n";
const char kSameFile[] = "Input and output are the same file: %s\n";
const char kMaybeSameFile[] = "Cannot tell whether input and output are the same file: %s\n";
const char kStdoutIsOutput[] = "Standard output is the output file: %s\n";
const char kStdoutMaybeOutput[] = "Cannot tell whether standard output is the output file: %s\n";
const char kStdoutIsInput[] = "Standard output is the input file: %s\n";
const char kStdoutMaybeInput[] = "Cannot tell whether standard output is the input file: %s\n";
const char kStderrIsOutput[] = "Standard error is the output file: %s\n";
const char kStderrMaybeOutput[] = "Cannot tell whether standard error is the output file: %s\n";
const char kStderrIsInput[] = "Standard error is the input file: %s\n";
const char kStderrMaybeInput[] = "Cannot tell whether standard error is the input file: %s\n";
const char kOutOfRange[] = "Offset out of range: %s\n";

namespace {

const char kReadFile[] = "ERROR reading 3DO file !\n Aborting...\n";
const char kReadHelm[] = "ERROR reading Helm Koordinates !\n Aborting...\n";
const char kWriteFile[] = "ERROR writing 3DO file !\n Aborting...\n";
const char kWriteHelm[] = "ERROR writing Helm Koordinates !\n Aborting...\n";

void PrintConverting() {
    std::fputs("converting...\n", stdout);
}

// A literal, so that the compiler checks each call against it.
#define RECORD_LINE "%.2d: (%+f, %+f, %+f)  ->  (%+f, %+f, %+f)\n"

// The index is cast because "%d" takes an int, not a size_t. The precision pads it to two digits,
// so 7 prints as 07 and 123 stays whole.
void PrintRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    std::printf(RECORD_LINE, static_cast<int>(i), double(before.x), double(before.y),
                double(before.z), double(after.x), double(after.y), double(after.z));
}

} // namespace

const char kRecordLine[] = RECORD_LINE;

// A text without a row here has no name: MessageNameOf returns null for it, as it does for the
// record line.
const NamedMessage kMessages[] = {
    {"usage", kUsage},
    {"cannot-open", kCannotOpen},
    {"cannot-check", kCannotCheck},
    {"same-file", kSameFile},
    {"maybe-same-file", kMaybeSameFile},
    {"stdout-is-output", kStdoutIsOutput},
    {"stdout-maybe-output", kStdoutMaybeOutput},
    {"stdout-is-input", kStdoutIsInput},
    {"stdout-maybe-input", kStdoutMaybeInput},
    {"stderr-is-output", kStderrIsOutput},
    {"stderr-maybe-output", kStderrMaybeOutput},
    {"stderr-is-input", kStderrIsInput},
    {"stderr-maybe-input", kStderrMaybeInput},
    {"out-of-range", kOutOfRange},
    {"read-file", kReadFile},
    {"read-helm", kReadHelm},
    {"write-file", kWriteFile},
    {"write-helm", kWriteHelm},
};
const std::size_t kMessageCount = sizeof kMessages / sizeof kMessages[0];

// For "Cannot open file: a.3do\n" the head is 18 characters and the tail 1, the line end; both
// match, whatever stands between them, so the result is "cannot-open".
const char* MessageNameOf(const char* printed) {
    std::size_t length = std::strlen(printed);
    for (const NamedMessage& m : kMessages) {
        // The text before the message's "%s" and after it, around the name
        // or argument it was given.
        const char* hole = std::strstr(m.text, "%s");
        std::size_t head = hole ? static_cast<std::size_t>(hole - m.text) : std::strlen(m.text);
        std::size_t tail = hole ? std::strlen(hole + 2) : 0;
        // The length test must come first: it keeps head and tail from overlapping and the tail
        // pointer from landing before the start of a short text.
        bool bMatch = hole ? length >= head + tail && std::strncmp(printed, m.text, head) == 0 &&
                                 std::strcmp(printed + length - tail, hole + 2) == 0
                           : std::strcmp(printed, m.text) == 0;
        if (bMatch) return m.name;
    }
    return nullptr;
}

// Done has no message and yields null, so a caller must rule it out before printing the result.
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

const Report kReport{PrintConverting, PrintRecord};
