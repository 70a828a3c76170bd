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

namespace {

bool Backs(const FileIdentity& loop, const FileIdentity& file) {
    return loop.bLoop && loop.loopDevice == file.device && loop.loopInode == file.inode;
}

} // namespace

// The same file by paths that stat tells apart by device: a loop device
// and its backing file; an overlay's file and the same file by its layer's
// own path, which has the layer's inode number under another device. There
// the inode number, the size, and the modification and change times to the
// nanosecond must all agree. A copy gets a change time of its own, and so
// does a file that the overlay copies up when it is written.
bool SameFile(const FileIdentity& a, const FileIdentity& b) {
    if (a.device == b.device && a.inode == b.inode) return true;
    if (Backs(a, b) || Backs(b, a)) return true;
    return (a.bOverlay || b.bOverlay) && a.bRegular && b.bRegular && a.inode == b.inode &&
           a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}
