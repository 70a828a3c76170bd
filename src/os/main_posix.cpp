// The entry point on POSIX systems (and under Emscripten): the arguments
// are the bytes the system gives, which are the names' own.

#include "trimshift.h"

int main(int argc, char** argv) {
    return Trimshift(argc, argv);
}
