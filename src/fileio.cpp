// The part of the file layer that every platform shares.

#include "fileio.h"

#include "fileio_os.h"

// A stream that keeps nothing cannot write into a model; any other stream
// is compared with the model file.

Answer IsStreamOn(int stream, int fd) {
    Answer nothing = KeepsNothing(stream);
    return nothing == Answer::No ? IsSameFile(stream, fd) : Not(nothing);
}

Answer IsStreamOnName(int stream, const char* name) {
    Answer nothing = KeepsNothing(stream);
    return nothing == Answer::No ? IsOpenFile(stream, name) : Not(nothing);
}
