// The file layer where files are never cloned (Windows, Node, and every
// POSIX system but Linux): the caller's own loop copies everything, with no
// kernel copy between two descriptors, and nothing needs a stamp, since
// only a clone needs to know whether the model changed under it.

#include "fileio.h"

bool StampOf(int /*fd*/, FileStamp* /*stamp*/, bool* /*bSettled*/) {
    return false;
}

void SettleAfter(const FileStamp& /*stamp*/) {}

Answer HasStamp(int /*fd*/, const FileStamp& /*stamp*/) {
    return Answer::Unknown;
}

bool CloneFile(int /*in*/, int /*out*/) {
    return false;
}

void CopyInKernel(int /*in*/, int /*out*/, std::uint64_t* /*copied*/) {}
