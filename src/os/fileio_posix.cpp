// The file layer's calls on POSIX systems: Linux, the BSDs, macOS, and
// Emscripten's file system in the browser. On Linux also what a file is
// seen through (an overlay, a loop device), its clone, the kernel's copy
// and the clock of its times; fileio_noclone.cpp answers for those
// elsewhere.

#include "fileio_os.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <cstdio>
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#endif

namespace {

// Repeats a call that a signal interrupted.
template <typename Call> auto Retry(Call call) {
    for (;;) {
        auto r = call();
        if (r != -1 || errno != EINTR) return r;
    }
}

Kind KindOf(mode_t mode) {
    return S_ISREG(mode)   ? Kind::Regular
           : S_ISDIR(mode) ? Kind::Directory
           : S_ISCHR(mode) ? Kind::CharDevice
                           : Kind::Other;
}

#ifdef __linux__
constexpr unsigned long kOverlayMagic = 0x794c7630;

// The device number as loop devices give it (the kernel's own encoding).
dev_t DecodeDevice(std::uint64_t encoded) {
    auto major = static_cast<unsigned>((encoded >> 8) & 0xfff);
    auto minor = static_cast<unsigned>((encoded & 0xff) | ((encoded >> 12) & 0xfff00));
    return makedev(major, minor);
}

std::int64_t Nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Learns the file's times, whether it (its stat in st), open on fd or else
// named, is seen through an overlay, and which file backs a loop device.
// False where the system does not say.
bool AddLayers(int fd, const char* name, const struct stat& st, FileInfo* info) {
    info->modified = Nanoseconds(st.st_mtim);
    info->changed = Nanoseconds(st.st_ctim);
    FileIdentity* id = &info->identity;
    struct statfs fs;
    if ((fd != -1 ? fstatfs(fd, &fs) : statfs(name, &fs)) != 0) return false;
    id->bOverlay = static_cast<unsigned long>(fs.f_type) == kOverlayMagic;
    if (!S_ISBLK(st.st_mode) || major(st.st_rdev) != LOOP_MAJOR) return true;
    int device =
        fd != -1 ? fd : Retry([&] { return open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (device == -1) return false;
    loop_info64 loop{};
    int r = ioctl(device, LOOP_GET_STATUS64, &loop);
    int error = errno;
    if (device != fd) close(device);
    if (r != 0) return error == ENXIO; // a loop device with no file behind it
    id->bLoop = true;
    id->loopDevice = DecodeDevice(loop.lo_device);
    id->loopInode = loop.lo_inode;
    return true;
}
#else
// Only Linux has overlays and loop devices to see through; elsewhere a
// file's times take no part in telling it apart.
bool AddLayers(int /*fd*/, const char* /*name*/, const struct stat& /*st*/, FileInfo* /*info*/) {
    return true;
}
#endif

// The file open on fd, or else named, whose stat is st.
bool InfoFrom(int fd, const char* name, const struct stat& st, FileInfo* info) {
    *info = FileInfo{};
    info->kind = KindOf(st.st_mode);
    info->identity.bKnown = true;
    info->identity.bDeviceKnown = true;
    info->identity.device = st.st_dev;
    info->identity.id[0] = st.st_ino;
    info->size = static_cast<std::uint64_t>(st.st_size);
    info->mode = static_cast<unsigned>(st.st_mode & 07777);
    return AddLayers(fd, name, st, info);
}

} // namespace

void KeepStandardStreams() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1) continue;
        // Closed: fd is the lowest free descriptor, so the read end of a new
        // pipe takes it. With the write end gone it reads as empty and takes
        // no writes, as a closed stream does, and it is no file: nothing is
        // needed from the file system, not even /dev/null.
        int ends[2];
        if (pipe(ends) != 0) return; // no descriptor left: this one and the rest stay closed
        close(ends[1]);
        if (ends[0] != fd) {
            close(ends[0]);
            return;
        }
    }
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool OsInfo(int fd, FileInfo* info) {
    struct stat st;
    return fstat(fd, &st) == 0 && InfoFrom(fd, nullptr, st, info);
}

Answer OsNameInfo(const char* name, FileInfo* info) {
    struct stat st;
    if (stat(name, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Answer::No : Answer::Unknown;
    return InfoFrom(-1, name, st, info) ? Answer::Yes : Answer::Unknown;
}

// O_EXCL creates the file or fails: on a name that a file took meanwhile,
// and on a symbolic link, which it never follows.
int OsOpen(const char* name, Access access, unsigned mode, bool* bMissing) {
    int flags = access == Access::Read    ? O_RDONLY
                : access == Access::Write ? O_WRONLY
                                          : O_WRONLY | O_CREAT | O_EXCL;
    int fd = Retry([&] { return open(name, flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
    *bMissing = fd == -1 && errno == ENOENT;
    return fd;
}

bool OsRemove(const OutputFile& /*out*/, const char* name) {
    return unlink(name) == 0;
}

bool CloseFile(int fd) {
    return close(fd) == 0;
}

std::ptrdiff_t OsRead(int fd, unsigned char* p, std::size_t n) {
    return Retry([&] { return read(fd, p, n); });
}

std::ptrdiff_t OsWrite(int fd, const unsigned char* p, std::size_t n) {
    return Retry([&] { return write(fd, p, n); });
}

std::ptrdiff_t OsWriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    return Retry([&] { return pwrite(fd, p, n, static_cast<off_t>(at)); });
}

bool CutFile(int fd, std::uint64_t size) {
    return Retry([&] { return ftruncate(fd, static_cast<off_t>(size)); }) == 0;
}

bool Rewind(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

// Where the system has no holes to tell of (SEEK_DATA, an error), the
// whole file is data.
bool FindData(int fd, std::uint64_t at, std::uint64_t* data, std::uint64_t* hole) {
#ifdef SEEK_DATA
    const auto from = static_cast<off_t>(at);
    // A file that takes as many blocks as its size has no holes, and is
    // not asked: on tmpfs, finding the hole at a file's end walks every
    // page of it (19 ms a GiB, against 20 µs on ext4).
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_blocks * 512 >= st.st_size) {
        *data = at;
        *hole = UINT64_MAX;
        return true;
    }
    off_t found = lseek(fd, from, SEEK_DATA);
    if (found == -1 && errno == ENXIO) {
        // No data from `at` on: the rest of the file is a hole.
        if (fstat(fd, &st) != 0 || lseek(fd, from, SEEK_SET) != from) return false;
        *data = std::max(at, static_cast<std::uint64_t>(st.st_size));
        *hole = UINT64_MAX;
        return true;
    }
    if (found == -1) return false;
    off_t next = lseek(fd, found, SEEK_HOLE);
    if (next == -1 && errno != ENXIO) return false;
    if (lseek(fd, from, SEEK_SET) != from) return false;
    *data = static_cast<std::uint64_t>(found);
    *hole = next == -1 ? UINT64_MAX : static_cast<std::uint64_t>(next);
    return true;
#else
    (void)fd, (void)at, (void)data, (void)hole;
    return false;
#endif
}

bool SeekTo(int fd, std::uint64_t at) {
    return lseek(fd, static_cast<off_t>(at), SEEK_SET) == static_cast<off_t>(at);
}

bool SkipOutput(int fd, std::uint64_t n) {
    return lseek(fd, static_cast<off_t>(n), SEEK_CUR) != -1;
}

#ifdef __linux__
bool OsClockNow(std::int64_t* now) {
    timespec t;
    if (clock_gettime(CLOCK_REALTIME, &t) != 0) return false;
    *now = Nanoseconds(t);
    return true;
}

// File times come from the kernel's coarse clock.
bool OsClockStep(std::int64_t* step) {
    timespec tick;
    if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return false;
    *step = Nanoseconds(tick);
    return true;
}

void OsSleepUntil(std::int64_t until) {
    timespec when{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

// Linux 6.13 gave ext4, XFS, btrfs and tmpfs change times that a look
// at them makes fine: the next change after a stat takes the clock's
// exact time, not the tick's, and so differs from what the stat saw.
// Elsewhere, and on a kernel whose release does not read as a number,
// the tick is all there is.
bool OsFineTimes(int fd) {
    static const bool bKernel = [] {
        utsname name;
        unsigned major = 0, minor = 0;
        if (uname(&name) != 0 || std::sscanf(name.release, "%u.%u", &major, &minor) != 2)
            return false;
        return major > 6 || (major == 6 && minor >= 13);
    }();
    struct statfs fs;
    if (!bKernel || fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xef53:     // ext4
    case 0x58465342: // XFS
    case 0x9123683e: // btrfs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

bool CloneFile(int in, int out) {
    return Retry([&] { return ioctl(out, FICLONE, in); }) == 0;
}

void CopyInKernel(int in, int out, std::uint64_t most, std::uint64_t* copied) {
    while (most > 0) {
        std::size_t chunk = most < kMaxChunk ? static_cast<std::size_t>(most) : kMaxChunk;
        auto n = Retry([&] { return copy_file_range(in, nullptr, out, nullptr, chunk, 0); });
        if (n <= 0) return;
        *copied += static_cast<std::uint64_t>(n);
        most -= static_cast<std::uint64_t>(n);
    }
}
#endif
