#include "support.h"

#include "block.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves declaring it to the program; glibc declares it too.
extern char** environ; // NOLINT(readability-redundant-declaration)

// These texts must name the same values as kDx, kDy and kDz: the tool parses these, while Shift()
// defaults to those.
const std::vector<std::string> kOffsets = {"1.5", "-2", "0.25"};

std::vector<std::string> ArgsFor(const std::string& in, const std::string& out) {
    std::vector<std::string> args = {in, out};
    args.insert(args.end(), kOffsets.begin(), kOffsets.end());
    return args;
}

const char kReadFile[] = "ERROR reading 3DO file !\n Aborting...\n";
const char kReadHelm[] = "ERROR reading Helm Koordinates !\n Aborting...\n";
const char kWriteFile[] = "ERROR writing 3DO file !\n Aborting...\n";
const char kWriteHelm[] = "ERROR writing Helm Koordinates !\n Aborting...\n";

Bytes ReadBytes(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        ADD_FAILURE() << "cannot read " << path;
        return bytes;
    }
    unsigned char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    // An empty vector may have a null data(), so fwrite is skipped; the file is still created,
    // with no bytes in it.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // Buffered bytes may reach the disk only here, so a failed write can first show in the result
    // of fclose.
    ASSERT_EQ(std::fclose(f), 0);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::symlink_status(path, ec).type() !=
           std::filesystem::file_type::not_found;
}

void TempDirTest::SetUp() {
    std::string base = std::filesystem::temp_directory_path().string() + "/trimshift-XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable, zero-terminated copy of the
    // name.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr) << std::strerror(errno);
    dir = name.data();
}

void TempDirTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string ToolPath() {
    const char* tool = std::getenv("TRIMSHIFT_TEST_TOOL");
    return tool ? tool : TRIMSHIFT_EXE;
}

bool RunsUnder(const char* wrapper) {
    const char* words = std::getenv("TRIMSHIFT_TEST_WRAPPER");
    // A substring match, so "valgrind" is also found in a wrapper given by its full path.
    return words && std::strstr(words, wrapper);
}

namespace {

constexpr int kRunSeconds = 300;

// Reads both pipes until the child has ended and they hold nothing more.
// A child may leave helpers behind that keep the pipes open (wine does), so
// the end of the child, not the end of the pipes, ends the run.
int Drain(pid_t pid, int fds[2], std::string* texts[2]) {
    pollfd polls[2];
    for (int i = 0; i < 2; i++) polls[i] = {fds[i], POLLIN, 0};
    int status = 0;
    bool bEnded = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    for (;;) {
        if (!bEnded && std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
        // While the child runs, poll waits at most 5 ms, so that its end is noticed even if a
        // helper holds the pipes open and silent. Once it has ended, poll only asks whether
        // anything is left.
        int ready = poll(polls, 2, bEnded ? 0 : 5);
        if (ready < 0 && errno != EINTR) break;
        for (int i = 0; ready > 0 && i < 2; i++) {
            if (polls[i].fd < 0 || polls[i].revents == 0) continue;
            char chunk[4096];
            ssize_t n = read(polls[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(polls[i].fd);
                // poll skips negative descriptors, so -1 retires this pipe. Streams that are
                // closed or broken from the start arrive as -1 too.
                polls[i].fd = -1;
            }
        }
        if (bEnded && ready <= 0) break;
        if (!bEnded && polls[0].fd < 0 && polls[1].fd < 0) {
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        // The end is checked after the reads, so at least one more round of poll follows and picks
        // up what the child wrote just before it ended.
        if (!bEnded && waitpid(pid, &status, WNOHANG) == pid) bEnded = true;
    }
    for (pollfd& p : polls) {
        if (p.fd >= 0) close(p.fd);
    }
    return status;
}

// The program a command word names: a path as it is, a bare name looked up
// in PATH as a shell would. Looked up before the fork, so that the child
// only calls what is safe between fork and exec.
std::string ProgramPath(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry in PATH, as in "/bin::/usr/bin", stands for the current folder.
        std::string candidate = (folder.empty() ? "." : folder) + "/" + word;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return word;
}

} // namespace

RunResult RunTool(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> words = options.via;
    const char* wrapper = std::getenv("TRIMSHIFT_TEST_WRAPPER");
    if (wrapper) {
        std::istringstream split(wrapper);
        for (std::string word; split >> word;) words.push_back(word);
    }
    words.push_back(options.tool.empty() ? ToolPath() : options.tool);
    // The descriptor limit is set by a shell, as a user sets it: a limit
    // set between fork and exec is not one where the tests themselves run
    // under valgrind, which keeps it to itself.
    if (options.openFiles >= 0) {
        std::string limit = "ulimit -n ";
        limit += std::to_string(options.openFiles);
        limit += " && exec \"$@\"";
        words.insert(words.begin(), {"/bin/sh", "-c", limit, "sh"});
    }
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string program = ProgramPath(words[0]);

    // LeakSanitizer cannot run in a process that a tracer such as strace
    // holds, so a sanitized tool checks for leaks only when run directly.
    std::vector<char*> envp;
    std::string noLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
    for (char** e = environ; *e; e++) envp.push_back(*e);
    if (!options.via.empty()) envp.push_back(noLeakCheck.data());
    envp.push_back(nullptr);

    const Stream modes[2] = {options.out, options.err};
    int pipes[2][2] = {{-1, -1}, {-1, -1}};
    for (int i = 0; i < 2; i++) {
        if (modes[i] != Stream::Closed && pipe(pipes[i]) != 0) std::abort();
        // A reader gone before the tool starts, not as it writes: the read
        // end is closed before the fork, so that no write can come first.
        if (modes[i] == Stream::BrokenPipe) {
            close(pipes[i][0]);
            pipes[i][0] = -1;
        }
    }
    pid_t pid = fork();
    if (pid == 0) {
        const std::string* files[2] = {&options.outFile, &options.errFile};
        int append = options.bAppend ? O_APPEND : O_TRUNC;
        for (int i = 0; i < 2; i++) {
            if (i == 1 && options.bErrToOut) {
                if (dup2(1, 2) != 2) _exit(125);
                close(pipes[i][0]);
                close(pipes[i][1]);
            } else if (!files[i]->empty()) {
                int fd = open(files[i]->c_str(), O_WRONLY | O_CREAT | append, 0666);
                if (fd < 0 || dup2(fd, 1 + i) != 1 + i) _exit(125);
                close(fd);
                close(pipes[i][0]);
                close(pipes[i][1]);
            } else if (modes[i] == Stream::Closed) {
                close(1 + i);
            } else {
                dup2(pipes[i][1], 1 + i);
                close(pipes[i][0]);
                close(pipes[i][1]);
            }
        }
        if (options.bCloseStdin) close(0);
        if (options.openFiles >= 0) {
            // Only the standard streams count against the limit: whatever
            // else the test runner left open goes first.
            for (int fd = 3; fd < 1024; fd++) close(fd);
        }
        if (options.umask >= 0) umask(mode_t(options.umask));
        if (options.fileSizeLimit >= 0) {
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
            // A wrapper such as valgrind writes files of its own before the
            // tool starts, which the limit must not kill it for. (The tool
            // itself is tested without a wrapper too.)
            if (wrapper) signal(SIGXFSZ, SIG_IGN);
        }
        if (options.uid >= 0 && getuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(gid_t(options.uid)) != 0 ||
                setuid(uid_t(options.uid)) != 0)
                _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    RunResult result{"", "", -1};
    int reads[2] = {-1, -1};
    for (int i = 0; i < 2; i++) {
        if (modes[i] == Stream::Closed) continue;
        close(pipes[i][1]);
        if (modes[i] != Stream::BrokenPipe) reads[i] = pipes[i][0];
    }
    std::string* texts[2] = {&result.out, &result.err};
    int status = Drain(pid, reads, texts);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (std::getenv("TRIMSHIFT_TEST_CRLF")) {
        for (std::string* text : texts) *text = FromCrLf(*text);
    }
    return result;
}

std::string FromCrLf(const std::string& text) {
    std::string lf;
    // "a\r\nb\n" becomes "a\nb<LF without CR>\n": the CR before an LF is dropped, and the LF after
    // b is marked because no CR precedes it. A CR without an LF stays.
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lf += "<LF without CR>";
        lf += text[i];
    }
    return lf;
}

void ExpectResult(const RunResult& r, const std::string& out, const std::string& err, int status) {
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
}

std::string ReportLine(int i, const float before[3], const float after[3]) {
    // The largest float prints 39 digits before the point, so six values with sign and decimals
    // take at most 282 characters and the line fits.
    char line[512];
    std::snprintf(line, sizeof line, "%.2d: (%+f, %+f, %+f)  ->  (%+f, %+f, %+f)\n", i,
                  double(before[0]), double(before[1]), double(before[2]), double(after[0]),
                  double(after[1]), double(after[2]));
    return line;
}

namespace {

float LoadFloat(const unsigned char* p) {
    // Shifts fix the byte order as little-endian whatever the host uses, and memcpy moves the bits
    // without converting the value.
    std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                         std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void StoreFloat(float f, unsigned char* p) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(bits >> (8 * i));
}

} // namespace

Shifted Shift(const Bytes& in, float dx, float dy, float dz) {
    // The output starts as a copy, so everything but the shifted coordinates stays as it was.
    // Without an aligned tag the report stays empty.
    Shifted result{in, ""};
    for (std::size_t at = 0; at + 4 <= in.size(); at += 4) {
        if (std::memcmp(&in[at], "SZYX", 4) != 0) continue;
        EXPECT_LE(at + kBlockSize, in.size()) << "Shift() takes complete blocks only";
        result.report = "converting...\n";
        const float d[3] = {dx, dy, dz};
        for (int i = 0; i < 32; i++) {
            // Records follow the 16 bytes of tag and header, so record 2 starts 48 bytes after the
            // tag. Its fourth word is left alone.
            unsigned char* record = &result.out[at + 16 + 16 * std::size_t(i)];
            float before[3], after[3];
            for (std::size_t k = 0; k < 3; k++) {
                before[k] = LoadFloat(record + 4 * k);
                after[k] = before[k] + d[k];
                StoreFloat(after[k], record + 4 * k);
            }
            result.report += ReportLine(i, before, after);
        }
        // Only the first tag marks a block; later ones are data.
        break;
    }
    return result;
}

std::string ReportStart(const std::string& report, std::size_t n) {
    std::size_t end = 0;
    // Takes n + 1 lines, since the first is "converting...": n = 2 ends after record 01. A larger
    // n than the report has gives all of it.
    for (std::size_t i = 0; i <= n && end < report.size(); i++) end = report.find('\n', end) + 1;
    return report.substr(0, end);
}

Bytes Prefix(const Bytes& bytes, std::size_t n) {
    return Bytes(bytes.begin(),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size())));
}
