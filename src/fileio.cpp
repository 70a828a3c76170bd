// The part of the file layer that every platform shares.

#include "fileio.h"

#include "fileio_os.h"

// A stream that keeps nothing cannot write into a model; any other stream
// is compared with the model file.

Answer IsStreamOn(int stream, int fd) {
    Answer keeps = KeepsWrites(stream);
    return keeps == Answer::Yes ? IsSameFile(stream, fd) : keeps;
}

Answer IsStreamOnName(int stream, const char* name) {
    Answer keeps = KeepsWrites(stream);
    return keeps == Answer::Yes ? IsOpenFile(stream, name) : keeps;
}

bool RemoveCreated(const OutputFile& out, const char* name) {
    return !out.bCreated || RemoveOutput(out, name);
}
