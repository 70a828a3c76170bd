// The file layer on Windows: C runtime descriptors over Win32 handles,
// files opened by their UTF-16 names.

#include "fileio.h"

#include "fileio_os.h"
#include "handle_win.h"
#include "utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <windows.h>

namespace {

// A file is known by its volume and its identifier on that volume, whatever
// name, case or link it was reached by. The 128-bit identifier is unique
// on every file system (Windows 8 on); before that, the 64-bit index.
struct Identity {
    unsigned long long volume;
    unsigned char id[16];
};

bool IdentityOf(HANDLE h, Identity* identity) {
    if (h == INVALID_HANDLE_VALUE) return false;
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
Answer SameIdentity(HANDLE a, HANDLE b) {
    Identity ia, ib;
    if (!IdentityOf(a, &ia) || !IdentityOf(b, &ib)) return Answer::Unknown;
    bool bVolume = ia.volume == ib.volume || ia.volume == 0 || ib.volume == 0;
    return bVolume && std::memcmp(ia.id, ib.id, sizeof ia.id) == 0 ? Answer::Yes : Answer::No;
}

// Whether the handle is a disk file; FILE_TYPE_UNKNOWN is also what a
// failed call returns, told apart by the error it leaves.
Answer IsDiskFile(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return Answer::Unknown;
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return Answer::Unknown;
    return type == FILE_TYPE_DISK ? Answer::Yes : Answer::No;
}

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A descriptor over the handle; the descriptor owns it from then on.
int DescriptorOf(HANDLE h, int flags) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd == -1) CloseHandle(h);
    return fd;
}

} // namespace

// The C runtime keeps descriptors 0, 1 and 2 for the standard streams
// whether they are open or not, so no file can take their place.
void KeepStandardStreams() {}

// Windows has neither signal: a failed write is always a failed call.
void IgnoreWriteSignals() {}

Opened OpenInput(const char* name, InputFile* in) {
    int fd = _wopen(WideFromUtf8(name).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd == -1) return Opened::CannotOpen;
    struct _stat64 st;
    Opened opened = _fstat64(fd, &st) != 0         ? Opened::CannotCheck
                    : (st.st_mode & _S_IFDIR) != 0 ? Opened::CannotOpen
                                                   : Opened::Yes;
    if (opened != Opened::Yes) {
        _close(fd);
        return opened;
    }
    *in = InputFile{fd, 0}; // a new file may always be read and written: no bits to take
    return opened;
}

Opened OpenOutput(const char* name, unsigned /*mode*/, OutputFile* out) {
    std::wstring wide = WideFromUtf8(name);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    bool bCreated = false;
    if (h == INVALID_HANDLE_VALUE && IsMissing(GetLastError())) {
        // CREATE_NEW makes the file or fails, as on a name that a file took
        // meanwhile; the right to delete it lets a refused run remove it.
        h = CreateFileW(wide.c_str(), GENERIC_WRITE | DELETE, share, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        bCreated = true;
    }
    if (h == INVALID_HANDLE_VALUE) return Opened::CannotOpen;
    int fd = DescriptorOf(h, 0);
    if (fd == -1) return Opened::CannotOpen;
    *out = OutputFile{fd, bCreated};
    return Opened::Yes;
}

Answer HoldsBytes(int fd) {
    HANDLE h = HandleOf(fd);
    Answer disk = IsDiskFile(h);
    if (disk != Answer::Yes) return disk;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return Answer::Unknown;
    return size.QuadPart > 0 ? Answer::Yes : Answer::No;
}

bool EmptyFile(int fd) {
    return _chsize_s(fd, 0) == 0;
}

// Windows deletes the file by its handle, once it is closed: whatever the
// name denotes by then, only this file goes. The handle of a file that the
// run made has the right to delete it; that of one it found has not.
bool RemoveOutput(const OutputFile& out, const char* /*name*/) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(HandleOf(out.fd), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool CloseFile(int fd) {
    return _close(fd) == 0;
}

// Only a disk file counts here: Windows has no name such as /dev/stdout by
// which a pipe could be opened again as a model file.
Answer KeepsWrites(int fd) {
    return IsDiskFile(HandleOf(fd));
}

Answer IsSameFile(int a, int b) {
    return SameIdentity(HandleOf(a), HandleOf(b));
}

// The name is opened for nothing but asking who it is, folders included.
Answer IsOpenFile(int fd, const char* name) {
    HANDLE named = CreateFileW(WideFromUtf8(name).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return IsMissing(GetLastError()) ? Answer::No : Answer::Unknown;
    Answer same = SameIdentity(HandleOf(fd), named);
    CloseHandle(named);
    return same;
}

std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n) {
    return _read(fd, p, static_cast<unsigned>(Chunk(n)));
}

std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        // The C runtime reports a write that failed part way as a failure
        // of all of it; the file position tells how much did reach a file.
        long long before = _lseeki64(fd, 0, SEEK_CUR);
        int put = _write(fd, p + done, static_cast<unsigned>(Chunk(n - done)));
        if (put <= 0) {
            long long after = _lseeki64(fd, 0, SEEK_CUR);
            if (before >= 0 && after > before) done += static_cast<std::size_t>(after - before);
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::size_t WriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    long long back = _lseeki64(fd, 0, SEEK_CUR);
    if (back < 0 || _lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0) return 0;
    std::size_t done = WriteAll(fd, p, n);
    if (_lseeki64(fd, back, SEEK_SET) < 0) return 0;
    return done;
}

bool CutFile(int fd, std::uint64_t size) {
    return _chsize_s(fd, static_cast<long long>(size)) == 0;
}

bool Rewind(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}
