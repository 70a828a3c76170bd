#include "fileio.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include "utf8.h"

#include <io.h>
#include <string>
#include <windows.h>
#else
#include <unistd.h>
#endif

#ifndef O_BINARY
#define O_BINARY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace {

// One call moves at most this much, which every platform's read and write
// take as a count.
constexpr std::size_t kMaxChunk = 1u << 30;

std::size_t Chunk(std::size_t n) {
    return n < kMaxChunk ? n : kMaxChunk;
}

#ifdef _WIN32
// The C runtime hands out a descriptor's handle as an integer.
HANDLE HandleOf(int fd) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// A new file may always be written and read: Windows has no other bits to
// take from the input.
int OpenFile(const char* name, int flags, int /*like*/ = -1) {
    return _wopen(WideFromUtf8(name).c_str(), flags, _S_IREAD | _S_IWRITE);
}

// A file is known by its volume and its identifier on that volume, whatever
// name, case or link it was reached by. The 128-bit identifier is unique
// on every file system (Windows 8 on); before that, the 64-bit index.
struct Identity {
    unsigned long long volume;
    unsigned char id[16];
};

bool IdentityOf(HANDLE h, Identity* identity) {
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        identity->volume = info.VolumeSerialNumber;
        std::memcpy(identity->id, &info.FileId, sizeof identity->id);
        return true;
    }
    BY_HANDLE_FILE_INFORMATION old;
    if (!GetFileInformationByHandle(h, &old)) return false;
    identity->volume = old.dwVolumeSerialNumber;
    std::memset(identity->id, 0, sizeof identity->id);
    std::memcpy(identity->id, &old.nFileIndexLow, sizeof old.nFileIndexLow);
    std::memcpy(identity->id + 4, &old.nFileIndexHigh, sizeof old.nFileIndexHigh);
    return true;
}

// A handle that was inherited as a standard stream may not tell its volume
// (serial 0, as under wine); then the identifier alone decides, which at
// worst refuses a run that writes nothing.
bool SameIdentity(HANDLE a, HANDLE b) {
    Identity ia, ib;
    if (!IdentityOf(a, &ia) || !IdentityOf(b, &ib)) return false;
    bool bVolume = ia.volume == ib.volume || ia.volume == 0 || ib.volume == 0;
    return bVolume && std::memcmp(ia.id, ib.id, sizeof ia.id) == 0;
}

// Opens the file for nothing but asking who it is; folders included.
HANDLE QueryHandle(const char* name) {
    return CreateFileW(WideFromUtf8(name).c_str(), 0,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
#else
int OpenFile(const char* name, int flags, int like = -1) {
    mode_t mode = 0666;
    struct stat st;
    if (like != -1 && fstat(like, &st) == 0) mode = st.st_mode & 0777; // no set-id, no sticky bit
    return open(name, flags, mode);
}
#endif

// Whether fd writes to a character device (a terminal, /dev/null), which
// keeps nothing that a report written into it could spoil.
bool KeepsNothing(int fd) {
#ifdef _WIN32
    // Only a disk file counts here: Windows has no name such as /dev/stdout
    // by which a pipe could be opened again as a model file.
    return GetFileType(HandleOf(fd)) != FILE_TYPE_DISK;
#else
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
#endif
}

// Whether the file keeps what is written to it, so that it can be emptied.
bool IsStoredFile(int fd) {
#ifdef _WIN32
    return GetFileType(HandleOf(fd)) == FILE_TYPE_DISK;
#else
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
#endif
}

} // namespace

void KeepStandardStreams() {
#ifndef _WIN32
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // open() returns the lowest free descriptor, which is fd.
            if (open("/dev/null", O_RDWR) != fd) return;
        }
    }
#endif
}

void IgnoreWriteSignals() {
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int OpenInput(const char* name) {
    int fd;
    do fd = OpenFile(name, O_RDONLY | O_BINARY | O_CLOEXEC);
    while (fd == -1 && errno == EINTR);
    if (fd == -1) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

int OpenOutput(const char* name, int like) {
    int fd;
    do fd = OpenFile(name, O_WRONLY | O_CREAT | O_BINARY | O_CLOEXEC, like);
    while (fd == -1 && errno == EINTR);
    return fd;
}

bool EmptyFile(int fd) {
    if (!IsStoredFile(fd)) return true; // a pipe, a FIFO or a device has nothing to empty
#ifdef _WIN32
    return _chsize_s(fd, 0) == 0;
#else
    int r;
    do r = ftruncate(fd, 0);
    while (r == -1 && errno == EINTR);
    return r == 0;
#endif
}

bool CloseFile(int fd) {
    return close(fd) == 0;
}

bool IsSameFile(int a, int b) {
#ifdef _WIN32
    HANDLE ha = HandleOf(a), hb = HandleOf(b);
    return ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE && SameIdentity(ha, hb);
#else
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
#endif
}

bool IsOpenFile(int fd, const char* name) {
#ifdef _WIN32
    HANDLE open = HandleOf(fd);
    if (open == INVALID_HANDLE_VALUE) return false;
    HANDLE named = QueryHandle(name);
    if (named == INVALID_HANDLE_VALUE) return false;
    bool bSame = SameIdentity(open, named);
    CloseHandle(named);
    return bSame;
#else
    struct stat so, sn;
    return fstat(fd, &so) == 0 && stat(name, &sn) == 0 && so.st_dev == sn.st_dev &&
           so.st_ino == sn.st_ino;
#endif
}

bool IsStreamOn(int stream, int fd) {
    return !KeepsNothing(stream) && IsSameFile(stream, fd);
}

bool IsStreamOnName(int stream, const char* name) {
    return !KeepsNothing(stream) && IsOpenFile(stream, name);
}

std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n) {
    for (;;) {
        auto got = read(fd, p, static_cast<unsigned>(Chunk(n)));
        if (got >= 0 || errno != EINTR) return got;
    }
}

std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
#ifdef _WIN32
        // The C runtime reports a write that failed part way as a failure
        // of all of it; the file position tells how much did reach a file.
        long long before = _lseeki64(fd, 0, SEEK_CUR);
#endif
        auto put = write(fd, p + done, static_cast<unsigned>(Chunk(n - done)));
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
#ifdef _WIN32
            long long after = _lseeki64(fd, 0, SEEK_CUR);
            if (before >= 0 && after > before) done += static_cast<std::size_t>(after - before);
#endif
            break;
        }
    }
    return done;
}

void CopyInKernel([[maybe_unused]] int in, [[maybe_unused]] int out,
                  [[maybe_unused]] std::uint64_t* copied) {
#if defined(__linux__)
    for (;;) {
        ssize_t n = copy_file_range(in, nullptr, out, nullptr, kMaxChunk, 0);
        if (n > 0) {
            *copied += static_cast<std::uint64_t>(n);
        } else if (n == 0 || errno != EINTR) {
            return;
        }
    }
#endif
}
