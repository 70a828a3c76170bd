/*
 * Keeps one run's notes in a single global, which ClearNotes resets and the other two functions
 * fill.
 */
#include "notes.h"

RunNotes gNotes{};

void ClearNotes() {
    gNotes = RunNotes{};
}

void NoteMessage(const char* message) {
    // Only the pointer is kept, because MessageName matches by address.
    gNotes.message = message;
}

void NoteRecord(std::size_t i, const KoordRecord& before, const KoordRecord& after) {
    if (i >= kRecordCount) return;
    float* v = gNotes.values[i];
    v[0] = before.x;
    v[1] = before.y;
    v[2] = before.z;
    v[3] = after.x;
    v[4] = after.y;
    v[5] = after.z;
    if (i + 1 > gNotes.records) gNotes.records = i + 1;
}
