/*
 * Holds the tool's message texts, picks the one for a failed copy pass and prints the conversion
 * report. A message is known by the address of its array, not by its characters: AbortMessage
 * returns one of these arrays, and MessageName later finds the same pointer in kMessages. A text
 * therefore has to be passed on as it is, since a copy of it would have no name.
 */
#include "messages.h"

#include <cstdio>

const char kUsage[] = "Trimshift <InFilename> <OutFilename> dx dy dz\n";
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

// These four hold no conversion, so they can be printed as they stand; outside this file they are
// reached through AbortMessage and kMessages.
const char kReadFile[] = "ERROR reading 3DO file !\n Aborting...\n";
const char kReadHelm[] = "ERROR reading Helm Koordinates !\n Aborting...\n";
const char kWriteFile[] = "ERROR writing 3DO file !\n Aborting...\n";
const char kWriteHelm[] = "ERROR writing Helm Koordinates !\n Aborting...\n";

void PrintConverting() {
    std::fputs("converting...\n", stdout);
}

void PrintRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    // The precision pads the index to two digits but never cuts it: 0 prints as 00, 123 as 123.
    // Values carry a sign and six decimals, so a shift of 0.0000001 from 0 shows as +0.000000 on
    // both sides.
    std::printf("%.2d: (%+f, %+f, %+f)  ->  (%+f, %+f, %+f)\n", static_cast<int>(i),
                double(before.x), double(before.y), double(before.z), double(after.x),
                double(after.y), double(after.z));
}

} // namespace

// A new message needs an entry here, or MessageName returns nullptr for it.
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

const char* MessageName(const char* message) {
    for (const NamedMessage& m : kMessages) {
        // Compares pointers, so a null message matches no entry and gives nullptr.
        if (m.text == message) return m.name;
    }
    return nullptr;
}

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
    // Done has no message: the nullptr below must not reach fputs.
    case Outcome::Done:
        break;
    }
    return nullptr;
}

const Report kReport{PrintConverting, PrintRecord};
