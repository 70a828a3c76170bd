#pragma once

// The tool's run: its arguments, the program's name first, in UTF-8 on
// every system, and its exit status (0, or -1 where the copy did not
// complete). src/core/main.cpp; each system's entry point calls it.
int Trimshift(int argc, char** argv);
