// The file layer's clone, kernel copy and clock where files are never
// cloned (Windows, the browser, and every POSIX system but Linux): the
// caller's own loop copies everything, with no kernel copy between two
// descriptors, and nothing needs a file's stamp, since only a clone needs
// to know whether the model changed under it.

#include "fileio_os.h"

bool OsClockNow(std::int64_t* /*now*/) {
    return false;
}

bool OsClockStep(std::int64_t* /*step*/) {
    return false;
}

void OsSleepUntil(std::int64_t /*until*/) {}

bool OsFineTimes(int /*fd*/) {
    return false;
}

bool CloneFile(int /*in*/, int /*out*/) {
    return false;
}

void CopyInKernel(int /*in*/, int /*out*/, std::uint64_t /*most*/, std::uint64_t* /*copied*/) {}
