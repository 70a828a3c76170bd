// The file layer on POSIX systems: Linux, the BSDs, macOS, and Emscripten's
// file system in the browser.

#include "fileio.h"

#include "fileio_os.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/fs.h>
#include <linux/loop.h>
#include <linux/major.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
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

// Learns whether the file (its stat in st), open on fd or else named, is
// seen through an overlay, and which file backs a loop device. False where
// the system does not say.
bool AddLayers(int fd, const char* name, const struct stat& st, FileIdentity* id) {
    id->modified = Nanoseconds(st.st_mtim);
    id->changed = Nanoseconds(st.st_ctim);
    struct statfs fs;
    if ((fd != -1 ? fstatfs(fd, &fs) : statfs(name, &fs)) != 0) return false;
    id->bOverlay = static_cast<unsigned long>(fs.f_type) == kOverlayMagic;
    if (!S_ISBLK(st.st_mode) || major(st.st_rdev) != LOOP_MAJOR) return true;
    int device =
        fd != -1 ? fd : Retry([&] { return open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    if (device == -1) return false;
    loop_info64 info{};
    int r = ioctl(device, LOOP_GET_STATUS64, &info);
    int error = errno;
    if (device != fd) close(device);
    if (r != 0) return error == ENXIO; // a loop device with no file behind it
    id->bLoop = true;
    id->loopDevice = DecodeDevice(info.lo_device);
    id->loopInode = info.lo_inode;
    return true;
}
#else
// Only Linux has overlays and loop devices to see through.
bool AddLayers(int /*fd*/, const char* /*name*/, const struct stat& /*st*/, FileIdentity* /*id*/) {
    return true;
}
#endif

// The identity of the file open on fd, or else named, whose stat is st.
bool IdentityFrom(int fd, const char* name, const struct stat& st, FileIdentity* id) {
    *id = FileIdentity{};
    id->device = st.st_dev;
    id->inode = st.st_ino;
    id->bRegular = S_ISREG(st.st_mode);
    id->size = static_cast<std::uint64_t>(st.st_size);
    return AddLayers(fd, name, st, id);
}

bool IdentityOf(int fd, FileIdentity* id) {
    struct stat st;
    return fstat(fd, &st) == 0 && IdentityFrom(fd, nullptr, st, id);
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

Opened OpenInput(const char* name, InputFile* in) {
    int fd = Retry([&] { return open(name, O_RDONLY | O_CLOEXEC); });
    if (fd == -1) return Opened::CannotOpen;
    struct stat st;
    Opened opened = fstat(fd, &st) != 0   ? Opened::CannotCheck
                    : S_ISDIR(st.st_mode) ? Opened::CannotOpen
                                          : Opened::Yes;
    if (opened != Opened::Yes) {
        close(fd);
        return opened;
    }
    *in = InputFile{fd, static_cast<unsigned>(st.st_mode & 0777)}; // no set-id, no sticky bit
    return opened;
}

Opened OpenOutput(const char* name, unsigned mode, OutputFile* out) {
    int fd = Retry([&] { return open(name, O_WRONLY | O_CLOEXEC); });
    bool bCreated = false;
    if (fd == -1 && errno == ENOENT) {
        // O_EXCL creates the file or fails: on a name that a file took
        // meanwhile, and on a symbolic link, which it never follows.
        fd = Retry([&] {
            return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        });
        bCreated = true;
    }
    if (fd == -1) return Opened::CannotOpen;
    *out = OutputFile{fd, bCreated};
    return Opened::Yes;
}

Answer HoldsBytes(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Answer::Unknown;
    return S_ISREG(st.st_mode) && st.st_size > 0 ? Answer::Yes : Answer::No;
}

bool EmptyFile(int fd) {
    return Retry([&] { return ftruncate(fd, 0); }) == 0;
}

// The file goes only while the name is seen to denote it. Between that look
// and the unlink, only someone who may replace the tool's own files in that
// folder could switch the name; in a shared folder, which has the sticky
// bit, nobody but the tool's user may.
bool RemoveOutput(const OutputFile& out, const char* name) {
    return IsOpenFile(out.fd, name) == Answer::Yes && unlink(name) == 0;
}

bool CloseFile(int fd) {
    return close(fd) == 0;
}

Answer KeepsWrites(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Answer::Unknown;
    return S_ISCHR(st.st_mode) ? Answer::No : Answer::Yes;
}

Answer IsSameFile(int a, int b) {
    FileIdentity ia, ib;
    if (!IdentityOf(a, &ia) || !IdentityOf(b, &ib)) return Answer::Unknown;
    return SameFile(ia, ib) ? Answer::Yes : Answer::No;
}

Answer IsOpenFile(int fd, const char* name) {
    FileIdentity open, named;
    if (!IdentityOf(fd, &open)) return Answer::Unknown;
    struct stat st;
    if (stat(name, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Answer::No : Answer::Unknown;
    if (!IdentityFrom(-1, name, st, &named)) return Answer::Unknown;
    return SameFile(open, named) ? Answer::Yes : Answer::No;
}

std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n) {
    return Retry([&] { return read(fd, p, Chunk(n)); });
}

std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        auto put = Retry([&] { return write(fd, p + done, Chunk(n - done)); });
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::size_t WriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    std::size_t done = 0;
    while (done < n) {
        auto put = Retry(
            [&] { return pwrite(fd, p + done, Chunk(n - done), static_cast<off_t>(at + done)); });
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

bool CutFile(int fd, std::uint64_t size) {
    return Retry([&] { return ftruncate(fd, static_cast<off_t>(size)); }) == 0;
}

bool Rewind(int fd) {
    return lseek(fd, 0, SEEK_SET) == 0;
}

// Only Linux clones files; elsewhere fileio_noclone.cpp answers.
#ifdef __linux__
namespace {

FileStamp StampFrom(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_size),
                     {std::int64_t(st.st_mtim.tv_sec), std::int64_t(st.st_mtim.tv_nsec)},
                     {std::int64_t(st.st_ctim.tv_sec), std::int64_t(st.st_ctim.tv_nsec)}};
}

// File times come from the kernel's coarse clock, which moves a tick at a
// time. A file last changed two ticks ago or more gets new times at any
// change from now on.
bool SettledTime(std::int64_t* settled) {
    timespec tick;
    if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return false;
    *settled = 2 * Nanoseconds(tick);
    return true;
}

} // namespace

bool StampOf(int fd, FileStamp* stamp, bool* bSettled) {
    std::int64_t settled = 0;
    struct stat st;
    timespec now;
    if (!SettledTime(&settled) || fstat(fd, &st) != 0 || clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    std::int64_t age = Nanoseconds(now) - Nanoseconds(st.st_ctim);
    if (age < 0) return false; // changed by a clock ahead of this one: no telling
    *stamp = StampFrom(st);
    *bSettled = age > settled;
    return true;
}

void SettleAfter(const FileStamp& stamp) {
    std::int64_t settled = 0;
    if (!SettledTime(&settled)) return;
    std::int64_t until = stamp.changed[0] * 1000000000 + stamp.changed[1] + settled + 1;
    timespec when{static_cast<time_t>(until / 1000000000), static_cast<long>(until % 1000000000)};
    while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &when, nullptr) == EINTR) {
    }
}

Answer HasStamp(int fd, const FileStamp& stamp) {
    struct stat st;
    if (fstat(fd, &st) != 0) return Answer::Unknown;
    FileStamp now = StampFrom(st);
    bool bSame = now.size == stamp.size && now.modified[0] == stamp.modified[0] &&
                 now.modified[1] == stamp.modified[1] && now.changed[0] == stamp.changed[0] &&
                 now.changed[1] == stamp.changed[1];
    return bSame ? Answer::Yes : Answer::No;
}

bool CloneFile(int in, int out) {
    return Retry([&] { return ioctl(out, FICLONE, in); }) == 0;
}

void CopyInKernel(int in, int out, std::uint64_t* copied) {
    for (;;) {
        auto n = Retry([&] { return copy_file_range(in, nullptr, out, nullptr, kMaxChunk, 0); });
        if (n <= 0) return;
        *copied += static_cast<std::uint64_t>(n);
    }
}
#endif
