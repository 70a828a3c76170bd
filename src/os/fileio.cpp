// The file layer's rules, the same on every platform, over the calls that
// each platform gives (fileio_os.h).

#include "fileio.h"

#include "fileio_os.h"

Opened OpenInput(const char* name, InputFile* in) {
    bool bMissing = false;
    int fd = OsOpen(name, Access::Read, 0, &bMissing);
    if (fd == -1) return Opened::CannotOpen;
    FileInfo info{};
    Opened opened = !OsInfo(fd, &info)             ? Opened::CannotCheck
                    : info.kind == Kind::Directory ? Opened::CannotOpen
                                                   : Opened::Yes;
    if (opened != Opened::Yes) {
        CloseFile(fd);
        return opened;
    }
    *in = InputFile{fd, info.mode & 0777}; // no set-id, no sticky bit
    return opened;
}

// A name that denotes no file gets a new file, made where no file has the
// name, never through a symbolic link.
Opened OpenOutput(const char* name, unsigned mode, OutputFile* out) {
    bool bMissing = false;
    int fd = OsOpen(name, Access::Write, 0, &bMissing);
    bool bCreated = false;
    if (fd == -1 && bMissing) {
        fd = OsOpen(name, Access::CreateNew, mode, &bMissing);
        bCreated = true;
    }
    if (fd == -1) return Opened::CannotOpen;
    *out = OutputFile{fd, bCreated};
    return Opened::Yes;
}

Answer HoldsBytes(int fd) {
    FileInfo info{};
    if (!OsInfo(fd, &info)) return Answer::Unknown;
    return info.kind == Kind::Regular && info.size > 0 ? Answer::Yes : Answer::No;
}

bool TakesHoles(int fd) {
    FileInfo info{};
    return OsInfo(fd, &info) && info.kind == Kind::Regular && info.size == 0;
}

namespace {

// Whether fd writes to something that keeps what is written, which a
// report written into it could spoil: a file, a pipe; not a terminal or a
// null device, nor what is no file at all.
Answer KeepsWrites(int fd) {
    FileInfo info{};
    if (!OsInfo(fd, &info)) return Answer::Unknown;
    return info.kind != Kind::CharDevice && info.identity.bKnown ? Answer::Yes : Answer::No;
}

bool Backs(const FileIdentity& loop, const FileIdentity& file) {
    return loop.bLoop && loop.loopDevice == file.device && loop.loopInode == file.id[0];
}

// The same file by paths that stat tells apart by device: a loop device
// and its backing file; an overlay's file and the same file by its layer's
// own path, which has the layer's inode number under another device. There
// the inode number, the size, and the modification and change times to the
// nanosecond must all agree. A copy gets a change time of its own, and so
// does a file that the overlay copies up when it is written.
bool SameFile(const FileInfo& a, const FileInfo& b) {
    const FileIdentity &ia = a.identity, &ib = b.identity;
    if (!ia.bKnown || !ib.bKnown) return false;
    bool bId = ia.id[0] == ib.id[0] && ia.id[1] == ib.id[1];
    bool bDevice = ia.device == ib.device || !ia.bDeviceKnown || !ib.bDeviceKnown;
    if (bId && bDevice) return true;
    if (Backs(ia, ib) || Backs(ib, ia)) return true;
    return (ia.bOverlay || ib.bOverlay) && a.kind == Kind::Regular && b.kind == Kind::Regular &&
           bId && a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

} // namespace

Answer IsSameFile(int a, int b) {
    FileInfo ia{}, ib{};
    if (!OsInfo(a, &ia) || !OsInfo(b, &ib)) return Answer::Unknown;
    return SameFile(ia, ib) ? Answer::Yes : Answer::No;
}

namespace {

// Whether the name denotes the file open on fd: by the same name, another
// path to it, a hard or symbolic link. A name that denotes no file is not
// that file.
Answer IsOpenFile(int fd, const char* name) {
    FileInfo open{}, named{};
    if (!OsInfo(fd, &open)) return Answer::Unknown;
    Answer found = OsNameInfo(name, &named);
    if (found != Answer::Yes) return found;
    return SameFile(open, named) ? Answer::Yes : Answer::No;
}

} // namespace

bool RemoveCreated(const OutputFile& out, const char* name) {
    return !out.bCreated || RemoveOutput(out, name);
}

// The file goes only while the name is seen to denote it. Between that look
// and the unlink, only someone who may replace the tool's own files in that
// folder could switch the name; in a shared folder, which has the sticky
// bit, nobody but the tool's user may.
bool RemoveOutput(const OutputFile& out, const char* name) {
    return IsOpenFile(out.fd, name) == Answer::Yes && OsRemove(out, name);
}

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

std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n) {
    return OsRead(fd, p, Chunk(n));
}

std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        std::ptrdiff_t put = OsWrite(fd, p + done, Chunk(n - done));
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

std::size_t WriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    std::size_t done = 0;
    while (done < n) {
        std::ptrdiff_t put = OsWriteAt(fd, p + done, Chunk(n - done), at + done);
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

namespace {

FileStamp StampFrom(const FileInfo& info) {
    return FileStamp{info.size, info.modified, info.changed};
}

// File times come from a clock that moves a step at a time (the kernel's
// coarse clock). A file last changed two steps ago or more gets new times
// at any change from now on.
bool SettledAge(std::int64_t* settled) {
    std::int64_t step = 0;
    if (!OsClockStep(&step)) return false;
    *settled = 2 * step;
    return true;
}

} // namespace

bool StampOf(int fd, FileStamp* stamp, bool* bSettled) {
    std::int64_t settled = 0, now = 0;
    FileInfo info{};
    if (!SettledAge(&settled) || !OsInfo(fd, &info) || !OsClockNow(&now)) return false;
    std::int64_t age = now - info.changed;
    if (age < 0) return false; // changed by a clock ahead of this one: no telling
    *stamp = StampFrom(info);
    *bSettled = age > settled || OsFineTimes(fd);
    return true;
}

void SettleAfter(const FileStamp& stamp) {
    std::int64_t settled = 0;
    if (SettledAge(&settled)) OsSleepUntil(stamp.changed + settled + 1);
}

Answer HasStamp(int fd, const FileStamp& stamp) {
    FileInfo info{};
    if (!OsInfo(fd, &info)) return Answer::Unknown;
    FileStamp now = StampFrom(info);
    bool bSame =
        now.size == stamp.size && now.modified == stamp.modified && now.changed == stamp.changed;
    return bSame ? Answer::Yes : Answer::No;
}
