#pragma once

// Every text the tool prints: the usage line, the messages on standard
// error (a "%s" in one is a file's name or an argument) and the report on
// standard output.

#include "copy.h"

#include <cstddef>

extern const char kUsage[];
extern const char kCannotOpen[];
extern const char kCannotCheck[];
extern const char kSameFile[];
extern const char kMaybeSameFile[];
extern const char kStdoutIsOutput[];
extern const char kStdoutMaybeOutput[];
extern const char kStdoutIsInput[];
extern const char kStdoutMaybeInput[];
extern const char kStderrIsOutput[];
extern const char kStderrMaybeOutput[];
extern const char kStderrIsInput[];
extern const char kStderrMaybeInput[];
extern const char kOutOfRange[];

// The message of a copy pass that ended this way (WriteFailed also for an
// output whose close failed); none for Done.
const char* AbortMessage(Outcome outcome);

// The conversion report, on standard output: "converting...", then a line
// for each record with its values before and after the shift.
extern const Report kReport;

// Every message by a name of its own, so that what explains the tool's
// messages (the page) tells them apart by name, never by their text.
struct NamedMessage {
    const char* name;
    const char* text;
};
extern const NamedMessage kMessages[];
extern const std::size_t kMessageCount;
// The name of `message`, one of the texts above, or nullptr where it is
// none of them (another text, even with the same characters, is none).
const char* MessageName(const char* message);
