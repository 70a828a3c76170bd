#pragma once

// Converts one command-line offset to binary32.
//
// The syntax is decimal only: leading white space, one optional sign,
// digits with at most one point, an optional exponent ("e" that no digit
// follows counts as exponent 0). Conversion stops at the first character
// that does not fit; no number at all gives zero, negative after a minus.
// The value is rounded once, from all its digits, to the nearest binary32.
//
// Returns false, leaving *value alone, when the offset lies outside the
// tool's range: a sign directly followed by INF or NAN, or a magnitude
// that rounds beyond the largest binary32 value.
bool ParseOffset(const char* text, float* value);
