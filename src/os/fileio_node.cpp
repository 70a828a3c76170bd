// The file layer's calls under Node: the tool compiled to WebAssembly, its
// files those of the system that Node runs on, reached through Node's `fs`
// (the calls in fileio_node.js). A file is known by its device and inode,
// on Linux also through an overlay or a loop device; Windows gives Node a
// device and an inode too (its volume serial number and file index), so
// the same comparisons hold there.

#include "fileio_os.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What Node's fstat and stat give, the times in nanoseconds. Its layout is
// read by fileio_node.js (trimshiftNode.stat), which names these offsets.
struct NodeStat {
    std::uint64_t dev;
    std::uint64_t ino;
    std::uint64_t rdev;
    std::uint64_t size;
    std::int64_t modified;
    std::int64_t changed;
    std::uint32_t mode;
};
static_assert(offsetof(NodeStat, dev) == 0 && offsetof(NodeStat, ino) == 8 &&
                  offsetof(NodeStat, rdev) == 16 && offsetof(NodeStat, size) == 24 &&
                  offsetof(NodeStat, modified) == 32 && offsetof(NodeStat, changed) == 40 &&
                  offsetof(NodeStat, mode) == 48,
              "fileio_node.js writes a NodeStat at these offsets");

extern "C" {
void trimshift_node_keep_streams();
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
int trimshift_node_on_linux();
double trimshift_node_now();
void trimshift_node_sleep(double milliseconds);
int trimshift_node_clone(int in, int out);
}

namespace {

constexpr int kNoFile = -2; // the name denotes no file: fileio_node.js's answer
static_assert(int(Access::Read) == 0 && int(Access::Write) == 1 && int(Access::CreateNew) == 2,
              "fileio_node.js opens by these numbers");

constexpr std::uint32_t kTypeMask = 0170000, kDirectory = 0040000, kCharDevice = 0020000,
                        kBlockDevice = 0060000, kRegular = 0100000;
constexpr std::uint64_t kOverlayMagic = 0x794c7630;
constexpr unsigned kLoopMajor = 7;

Kind KindOf(std::uint32_t mode) {
    switch (mode & kTypeMask) {
    case kRegular:
        return Kind::Regular;
    case kDirectory:
        return Kind::Directory;
    case kCharDevice:
        return Kind::CharDevice;
    default:
        return Kind::Other;
    }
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
    if ((st.mode & kTypeMask) != kBlockDevice || Major(st.rdev) != kLoopMajor) return true;
    NodeStat loop{};
    int r = trimshift_node_loop_file(Major(st.rdev), Minor(st.rdev), &loop);
    if (r < 0) return false;
    id->bLoop = r == 1;
    id->loopDevice = loop.dev;
    id->loopInode = loop.ino;
    return true;
}

// The file open on fd, or else named, whose stat is st.
bool InfoFrom(int fd, const char* name, const NodeStat& st, FileInfo* info) {
    *info = FileInfo{};
    info->kind = KindOf(st.mode);
    info->identity.bKnown = true;
    info->identity.bDeviceKnown = true;
    info->identity.device = st.dev;
    info->identity.id[0] = st.ino;
    info->size = st.size;
    info->modified = st.modified;
    info->changed = st.changed;
    info->mode = st.mode & 07777;
    return AddLayers(fd, name, st, &info->identity);
}

} // namespace

// Node opens each of 0, 1 and 2 on the null device where it started
// without it, before the tool runs: there is nothing left to fill, but
// the file layer tells those from the streams the user gave, and answers
// for them as for the native tool's filled ones (fileio_node.js). The
// report goes to Node a write at a time: the command holds it as the
// native tool's C library does (node/instance.js), which the engine's own
// buffer of 1 KiB does not.
void KeepStandardStreams() {
    trimshift_node_keep_streams();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// Node ignores SIGPIPE and SIGXFSZ itself: a full disk, a file-size limit
// or a reader that went away is a failed write already.
void IgnoreWriteSignals() {}

bool OsInfo(int fd, FileInfo* info) {
    NodeStat st{};
    return trimshift_node_fstat(fd, &st) == 0 && InfoFrom(fd, nullptr, st, info);
}

Answer OsNameInfo(const char* name, FileInfo* info) {
    NodeStat st{};
    int r = trimshift_node_stat(name, &st);
    if (r == kNoFile) return Answer::No;
    return r == 0 && InfoFrom(-1, name, st, info) ? Answer::Yes : Answer::Unknown;
}

int OsOpen(const char* name, Access access, unsigned mode, bool* bMissing) {
    int fd = trimshift_node_open(name, static_cast<int>(access), mode);
    *bMissing = fd == kNoFile;
    return fd < 0 ? -1 : fd;
}

bool OsRemove(const OutputFile& /*out*/, const char* name) {
    return trimshift_node_unlink(name) == 0;
}

bool CloseFile(int fd) {
    return trimshift_node_close(fd) == 0;
}

std::ptrdiff_t OsRead(int fd, unsigned char* p, std::size_t n) {
    double got = trimshift_node_read(fd, p, n);
    return got < 0 ? -1 : static_cast<std::ptrdiff_t>(got);
}

// Positions up to 2^53 are exact as the doubles that Node takes; -1 is the
// descriptor's own position.
std::ptrdiff_t OsWrite(int fd, const unsigned char* p, std::size_t n) {
    double put = trimshift_node_write(fd, p, n, -1);
    return put < 0 ? -1 : static_cast<std::ptrdiff_t>(put);
}

std::ptrdiff_t OsWriteAt(int fd, const unsigned char* p, std::size_t n, std::uint64_t at) {
    double put = trimshift_node_write(fd, p, n, static_cast<double>(at));
    return put < 0 ? -1 : static_cast<std::ptrdiff_t>(put);
}

bool CutFile(int fd, std::uint64_t size) {
    return trimshift_node_truncate(fd, static_cast<double>(size)) == 0;
}

bool Rewind(int fd) {
    return trimshift_node_rewind(fd) == 0;
}

// Node tells the time to the microsecond, and not the step of the clock
// that stamps files: 10 ms is the coarsest any Linux has (100 ticks a
// second), so a file that old is settled whatever its kernel. Only Linux
// clones here.
bool OsClockNow(std::int64_t* now) {
    if (!OnLinux()) return false;
    *now = static_cast<std::int64_t>(trimshift_node_now() * 1e6);
    return true;
}

bool OsClockStep(std::int64_t* step) {
    if (!OnLinux()) return false;
    *step = 10000000;
    return true;
}

void OsSleepUntil(std::int64_t until) {
    std::int64_t now = 0;
    while (OsClockNow(&now) && now < until)
        trimshift_node_sleep(static_cast<double>(until - now) / 1e6 + 1);
}

// Node does not tell which file system a descriptor's file is on, nor
// which kernel keeps it: a young model waits as it does on older kernels.
bool OsFineTimes(int /*fd*/) {
    return false;
}

bool CloneFile(int in, int out) {
    return OnLinux() && trimshift_node_clone(in, out) == 0;
}

// Node has no copy in the kernel from one descriptor's position to
// another's: the caller's loop copies the rest.
void CopyInKernel(int /*in*/, int /*out*/, std::uint64_t /*most*/, std::uint64_t* /*copied*/) {}

// Node's `fs` tells nothing of holes: every byte is read as data, and no
// output is passed over.
bool FindData(int /*fd*/, std::uint64_t /*at*/, std::uint64_t* /*data*/, std::uint64_t* /*hole*/) {
    return false;
}

bool SeekTo(int /*fd*/, std::uint64_t /*at*/) {
    return false;
}

bool SkipOutput(int /*fd*/, std::uint64_t /*n*/) {
    return false;
}
