// The file layer under Node: the tool compiled to WebAssembly, its files
// those of the system that Node runs on, reached through Node's `fs` (the
// calls in fileio_node.js). It answers as fileio_posix.cpp does: a file is
// known by its device and inode, on Linux also through an overlay or a
// loop device (by the rule of fileio.cpp), and a question the system
// leaves unanswered refuses the run.
// Windows gives Node a device and an inode too (its volume serial number
// and file index), so the same comparisons hold there.

#include "fileio.h"

#include "fileio_os.h"

#include <cstdint>

namespace {

// What Node's fstat and stat give, the times in nanoseconds.
struct NodeStat {
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint64_t rdev;
    std::uint64_t size;
    std::int64_t modified;
    std::int64_t changed;
    std::uint32_t mode;
};

} // namespace

extern "C" {
int trimshift_node_open(const char* name, int how, unsigned mode);
int trimshift_node_fstat(int fd, NodeStat* st);
int trimshift_node_stat(const char* name, NodeStat* st);
int trimshift_node_fs_type(int fd, const char* name, std::uint64_t* type);
int trimshift_node_loop_file(unsigned major, unsigned minor, NodeStat* st);
double trimshift_node_read(int fd, unsigned char* p, std::size_t n);
double trimshift_node_write(int fd, const unsigned char* p, std::size_t n, double at);
int trimshift_node_truncate(int fd, double size);
int trimshift_node_rewind(int fd);
int trimshift_node_close(int fd);
int trimshift_node_unlink(const char* name);
int trimshift_node_streams_kept();
int trimshift_node_on_linux();
void trimshift_node_ignore_write_signals();
}

namespace {

enum How { kRead = 0, kWrite = 1, kCreate = 2 };
constexpr int kNoFile = -2; // the name denotes no file

constexpr std::uint32_t kTypeMask = 0170000, kDirectory = 0040000, kCharDevice = 0020000,
                        kBlockDevice = 0060000, kRegular = 0100000;
constexpr std::uint64_t kOverlayMagic = 0x794c7630;
constexpr unsigned kLoopMajor = 7;

bool IsType(const NodeStat& st, std::uint32_t type) {
    return (st.mode & kTypeMask) == type;
}

// Linux's device numbers, as its C library encodes them.
unsigned Major(std::uint64_t dev) {
    return static_cast<unsigned>(((dev >> 8) & 0xfff) | ((dev >> 32) & 0xfffff000));
}

unsigned Minor(std::uint64_t dev) {
    return static_cast<unsigned>((dev & 0xff) | ((dev >> 12) & 0xffffff00));
}

// The engine's own system is Emscripten's; Node says which one it runs on.
bool OnLinux() {
    static const bool bLinux = trimshift_node_on_linux() != 0;
    return bLinux;
}

// Learns, on Linux, whether the file (its stat in st), open on fd or else
// named, is seen through an overlay, and which file backs a loop device.
// False where the system does not say.
bool AddLayers(int fd, const char* name, const NodeStat& st, FileIdentity* id) {
    if (!OnLinux()) return true;
    std::uint64_t type = 0;
    if (trimshift_node_fs_type(fd, name, &type) != 0) return false;
    id->bOverlay = type == kOverlayMagic;
    if (!IsType(st, kBlockDevice) || Major(st.rdev) != kLoopMajor) return true;
    NodeStat loop{};
    int r = trimshift_node_loop_file(Major(st.rdev), Minor(st.rdev), &loop);
    if (r < 0) return false;
    id->bLoop = r == 1;
    id->loopDevice = loop.dev;
    id->loopInode = loop.ino;
    return true;
}

// The identity of the file open on fd, or else named, whose stat is st.
bool IdentityFrom(int fd, const char* name, const NodeStat& st, FileIdentity* id) {
    *id = FileIdentity{
        st.dev, st.ino, IsType(st, kRegular), st.size, st.modified, st.changed, false, false, 0, 0};
    return AddLayers(fd, name, st, id);
}

bool IdentityOf(int fd, FileIdentity* id) {
    NodeStat st{};
    return trimshift_node_fstat(fd, &st) == 0 && IdentityFrom(fd, nullptr, st, id);
}

} // namespace

// Node opens each of 0, 1 and 2 on the null device where it started
// without it, before the tool runs: there is nothing left to fill.
void KeepStandardStreams() {}

void IgnoreWriteSignals() {
    trimshift_node_ignore_write_signals();
}

Opened OpenInput(const char* name, InputFile* in) {
    int fd = trimshift_node_open(name, kRead, 0);
    if (fd < 0) return Opened::CannotOpen;
    NodeStat st{};
    Opened opened = trimshift_node_fstat(fd, &st) != 0 ? Opened::CannotCheck
                    : IsType(st, kDirectory)           ? Opened::CannotOpen
                                                       : Opened::Yes;
    if (opened != Opened::Yes) {
        trimshift_node_close(fd);
        return opened;
    }
    *in = InputFile{fd, st.mode & 0777}; // no set-id, no sticky bit
    return opened;
}

// As on POSIX: a name that denotes no file gets a new one, made where no
// file has the name, never through a symbolic link.
Opened OpenOutput(const char* name, unsigned mode, OutputFile* out) {
    int fd = trimshift_node_open(name, kWrite, 0);
    bool bCreated = false;
    if (fd == kNoFile) {
        fd = trimshift_node_open(name, kCreate, mode);
        bCreated = true;
    }
    if (fd < 0) return Opened::CannotOpen;
    *out = OutputFile{fd, bCreated};
    return Opened::Yes;
}

Answer HoldsBytes(int fd) {
    NodeStat st{};
    if (trimshift_node_fstat(fd, &st) != 0) return Answer::Unknown;
    return IsType(st, kRegular) && st.size > 0 ? Answer::Yes : Answer::No;
}

bool EmptyFile(int fd) {
    return trimshift_node_truncate(fd, 0) == 0;
}

bool RemoveOutput(const OutputFile& out, const char* name) {
    return IsOpenFile(out.fd, name) == Answer::Yes && trimshift_node_unlink(name) == 0;
}

bool CloseFile(int fd) {
    return trimshift_node_close(fd) == 0;
}

// The library keeps the streams itself: they write into no file.
Answer KeepsWrites(int fd) {
    if (trimshift_node_streams_kept()) return Answer::No;
    NodeStat st{};
    if (trimshift_node_fstat(fd, &st) != 0) return Answer::Unknown;
    return IsType(st, kCharDevice) ? Answer::No : Answer::Yes;
}

Answer IsSameFile(int a, int b) {
    FileIdentity ia, ib;
    if (!IdentityOf(a, &ia) || !IdentityOf(b, &ib)) return Answer::Unknown;
    return SameFile(ia, ib) ? Answer::Yes : Answer::No;
}

Answer IsOpenFile(int fd, const char* name) {
    FileIdentity open, named;
    if (!IdentityOf(fd, &open)) return Answer::Unknown;
    NodeStat st{};
    int r = trimshift_node_stat(name, &st);
    if (r == kNoFile) return Answer::No;
    if (r != 0 || !IdentityFrom(-1, name, st, &named)) return Answer::Unknown;
    return SameFile(open, named) ? Answer::Yes : Answer::No;
}

std::ptrdiff_t ReadSome(int fd, unsigned char* p, std::size_t n) {
    double got = trimshift_node_read(fd, p, Chunk(n));
    return got < 0 ? -1 : static_cast<std::ptrdiff_t>(got);
}

namespace {

// Writes n bytes at `at`, or at the descriptor's position where `at` is
// negative; returns how many reached the file.
std::size_t Write(int fd, const unsigned char* p, std::size_t n, double at) {
    std::size_t done = 0;
    while (done < n) {
        double put = trimshift_node_write(fd, p + done, Chunk(n - done),
                                          at < 0 ? -1 : at + static_cast<double>(done));
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

} // namespace

std::size_t WriteAll(int fd, const unsigned char* p, std::size_t n) {
    return Write(fd, p, n, -1);
}

// Positions up to 2^53 are exact as the doubles that Node takes.
std::size_t WriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    return Write(fd, p, n, static_cast<double>(at));
}

bool CutFile(int fd, std::uint64_t size) {
    return trimshift_node_truncate(fd, static_cast<double>(size)) == 0;
}

bool Rewind(int fd) {
    return trimshift_node_rewind(fd) == 0;
}
