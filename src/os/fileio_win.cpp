// The file layer's calls on Windows: C runtime descriptors over Win32
// handles, files opened by their UTF-16 names.

#include "fileio_os.h"

#include "handle_win.h"
#include "utf8.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A file is known by its volume and its identifier on that volume, whatever
// name, case or link it was reached by. The 128-bit identifier is unique
// on every file system (Windows 8 on); before that, the 64-bit index. A
// handle that was inherited as a standard stream may not tell its volume
// (serial 0, as under wine); then the identifier alone decides, which at
// worst refuses a run that writes nothing.
bool IdentityOf(HANDLE h, FileIdentity* identity) {
    FILE_ID_INFO info;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &info, sizeof info)) {
        identity->device = info.VolumeSerialNumber;
        std::memcpy(identity->id, &info.FileId, sizeof identity->id);
    } else {
        BY_HANDLE_FILE_INFORMATION old;
        if (!GetFileInformationByHandle(h, &old)) return false;
        identity->device = old.dwVolumeSerialNumber;
        identity->id[0] = (std::uint64_t(old.nFileIndexHigh) << 32) | old.nFileIndexLow;
        identity->id[1] = 0;
    }
    identity->bKnown = true;
    identity->bDeviceKnown = identity->device != 0;
    return true;
}

// What the handle is: a disk file or folder, with its identity and size; a
// console or the null device; or a pipe, which is no file. GetFileType's
// FILE_TYPE_UNKNOWN is also what a failed call returns, told apart by the
// error it leaves.
bool InfoOf(HANDLE h, FileInfo* info) {
    *info = FileInfo{};
    if (h == INVALID_HANDLE_VALUE) return false;
    SetLastError(NO_ERROR);
    DWORD type = GetFileType(h);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    if (type == FILE_TYPE_CHAR) {
        info->kind = Kind::CharDevice;
        return true;
    }
    if (type != FILE_TYPE_DISK) {
        info->kind = Kind::Other;
        return true;
    }
    FILE_STANDARD_INFO standard;
    if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !IdentityOf(h, &info->identity))
        return false;
    info->kind = standard.Directory ? Kind::Directory : Kind::Regular;
    info->size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    return true;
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

bool OsInfo(int fd, FileInfo* info) {
    return InfoOf(HandleOf(fd), info);
}

// The name is opened for nothing but asking who it is, folders included.
Answer OsNameInfo(const char* name, FileInfo* info) {
    HANDLE named = CreateFileW(WideFromUtf8(name).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return IsMissing(GetLastError()) ? Answer::No : Answer::Unknown;
    bool bKnown = InfoOf(named, info);
    CloseHandle(named);
    return bKnown ? Answer::Yes : Answer::Unknown;
}

// A new file may always be read and written: Windows has no bits for it to
// take. CREATE_NEW makes the file or fails, as on a name that a file took
// meanwhile; the right to delete it lets a refused run remove it.
int OsOpen(const char* name, Access access, unsigned /*mode*/, bool* bMissing) {
    std::wstring wide = WideFromUtf8(name);
    if (access == Access::Read) {
        int fd = _wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
        *bMissing = fd == -1 && errno == ENOENT;
        return fd;
    }
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    bool bNew = access == Access::CreateNew;
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE | (bNew ? DELETE : 0), share, nullptr,
                           bNew ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *bMissing = IsMissing(GetLastError());
        return -1;
    }
    *bMissing = false;
    return DescriptorOf(h, 0);
}

// Windows deletes the file by its handle, once it is closed: whatever the
// name denotes by then, only this file goes. The handle of a file that the
// run made has the right to delete it; that of one it found has not.
bool OsRemove(const OutputFile& out, const char* /*name*/) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(HandleOf(out.fd), FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

bool CloseFile(int fd) {
    return _close(fd) == 0;
}

std::ptrdiff_t OsRead(int fd, unsigned char* p, std::size_t n) {
    return _read(fd, p, static_cast<unsigned>(n));
}

// The C runtime reports a write that failed part way as a failure of all
// of it; the file position tells how much did reach a file.
std::ptrdiff_t OsWrite(int fd, const unsigned char* p, std::size_t n) {
    long long before = _lseeki64(fd, 0, SEEK_CUR);
    int put = _write(fd, p, static_cast<unsigned>(n));
    if (put > 0) return put;
    long long after = _lseeki64(fd, 0, SEEK_CUR);
    return before >= 0 && after > before ? static_cast<std::ptrdiff_t>(after - before) : -1;
}

std::ptrdiff_t OsWriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    long long back = _lseeki64(fd, 0, SEEK_CUR);
    if (back < 0 || _lseeki64(fd, static_cast<long long>(at), SEEK_SET) < 0) return -1;
    std::ptrdiff_t put = OsWrite(fd, p, n);
    if (_lseeki64(fd, back, SEEK_SET) < 0) return -1;
    return put;
}

bool CutFile(int fd, std::uint64_t size) {
    return _chsize_s(fd, static_cast<long long>(size)) == 0;
}

bool Rewind(int fd) {
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

// The C runtime tells nothing of a file's holes: every byte is read as
// data, and no output is passed over.
bool FindData(int /*fd*/, std::uint64_t /*at*/, std::uint64_t* /*data*/, std::uint64_t* /*hole*/) {
    return false;
}

bool SeekTo(int fd, std::uint64_t at) {
    return _lseeki64(fd, static_cast<long long>(at), SEEK_SET) == static_cast<long long>(at);
}

bool SkipOutput(int fd, std::uint64_t n) {
    return _lseeki64(fd, static_cast<long long>(n), SEEK_CUR) != -1;
}
