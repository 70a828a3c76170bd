#pragma once

// What a run tells a caller that reads it as data (the page in the
// browser, the Node library), beside the text it prints: which message it
// chose, and each record it reported, as numbers. The text on the two
// streams stays the tool's own; these are the same facts, never read back
// from it.

#include "koord.h"

#include <cstddef>

struct RunNotes {
    // The message the run chose (one of the texts of messages.h), wherever
    // it went; nullptr where it chose none.
    const char* message;
    // The records the report told: for each, x, y and z before the shift,
    // then after it.
    std::size_t records;
    float values[kRecordCount][6];
};

extern RunNotes gNotes;

// A run starts with no notes: in the browser and in Node one instance of
// the engine runs one model after another.
void ClearNotes();
void NoteMessage(const char* message);
void NoteRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after);
