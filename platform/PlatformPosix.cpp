// The POSIX side of the platform layer (Linux): mmap for reserves, madvise for huge pages, file
// descriptors for files, kill(2) for whether a process lives, the terminal through /dev/tty.
#include "platform/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace tally::platform {

void* ReservePages(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitPages(void* at, size_t bytes) {
    return ::mprotect(at, bytes, PROT_READ | PROT_WRITE) == 0;
}

void DecommitPages(void* at, size_t bytes) {
    ::madvise(at, bytes, MADV_DONTNEED);
}

void ReleasePages(void* base, size_t bytes) {
    ::munmap(base, bytes);
}

// Huge pages, asked for without stalling the thread that touches the memory. With the kernel's defrag
// setting "madvise" or "defer+madvise", a fault in an advised range that finds no free huge page
// compacts memory on the spot (an open that takes 0.3 s one time took 3.5 s the next); with "defer" and
// "never" it takes a huge page only when one is free. So under the first two only as much is advised as
// there are free huge pages to back it, with room to spare for other processes; 4 KiB pages cost more
// faults, but never a stall.
namespace {
constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kPage = 4096;

enum class HugeAdvice { Free, Counted, Never };

HugeAdvice HugeAdviceMode() {
    static const HugeAdvice mode = [] {
        std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/defrag", "re");
        if (f == nullptr) return HugeAdvice::Never;
        char line[128] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        if (!read) return HugeAdvice::Never;
        // The setting in force is the bracketed word; under "always" every fault compacts anyway.
        if (std::strstr(line, "[defer]") != nullptr || std::strstr(line, "[never]") != nullptr)
            return HugeAdvice::Free;
        if (std::strstr(line, "[madvise]") != nullptr || std::strstr(line, "[defer+madvise]") != nullptr)
            return HugeAdvice::Counted;
        return HugeAdvice::Never;
    }();
    return mode;
}

// Free blocks of huge-page size or more, counted in huge pages, from the kernel's free lists (per zone,
// counts of free blocks of 2^order pages; order 9 is 2 MiB).
size_t FreeHugePages() {
    std::FILE* f = std::fopen("/proc/buddyinfo", "re");
    if (f == nullptr) return 0;
    size_t total = 0;
    char line[512];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        const char* p = std::strstr(line, "zone");
        if (p == nullptr) continue;
        p += 4;
        while (*p == ' ')
            ++p;
        while (*p != ' ' && *p != '\0')
            ++p; // the zone's name
        char* next = nullptr;
        for (int order = 0;; ++order) {
            const unsigned long long count = std::strtoull(p, &next, 10);
            if (next == p) break;
            p = next;
            if (order >= 9 && order < 40) total += size_t(count) << (order - 9);
        }
    }
    std::fclose(f);
    return total;
}
} // namespace

void AdviseHugePages(void* data, size_t size) {
    if (size < 2 * kHugePage) return;
    const HugeAdvice mode = HugeAdviceMode();
    if (mode == HugeAdvice::Never) return;
    uintptr_t from = (reinterpret_cast<uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(data) + size) & ~(kPage - 1);
    if (mode == HugeAdvice::Counted) {
        // Half of what is free: other processes take huge pages meanwhile.
        const uintptr_t room = uintptr_t(FreeHugePages() / 2) * kHugePage;
        if (room < 2 * kHugePage) return;
        if (to - from > room) to = from + room;
    }
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

int StatFile(const std::string& name, struct stat& st) {
    return ::stat(name.c_str(), &st);
}

int OpenForReading(const std::string& name) {
    return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

int CreateNewFile(const std::string& name) {
    return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return ::pread(fd, buffer, size, off_t(offset));
}

long long WriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
    return ::pwrite(fd, buffer, size, off_t(offset));
}

void AdviseSequential(int fd) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

void CopyMode(int fd, unsigned mode) {
    ::fchmod(fd, mode_t(mode & 07777));
}

bool SyncFile(int fd) {
    return ::fsync(fd) == 0;
}

bool WriteRefused(const std::string& name) {
    return ::access(name.c_str(), W_OK) != 0 && errno == EACCES;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool MoveToFreeName(const std::string& from, const std::string& to) {
    // A hard link is made only where no name is: the one step that cannot replace a file.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

bool RemoveFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

void SyncFolderOf(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

namespace {
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The kernel follows a link in a folder that anyone may write but only owners may delete from (/tmp)
// only for the link's owner or the folder's; someone else's link there may lead anywhere.
bool ForeignLinkInSharedFolder(const std::string& link, const struct stat& linkSt) {
    struct stat dir {};
    if (::stat(FolderOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
    return shared && linkSt.st_uid != ::geteuid() && linkSt.st_uid != dir.st_uid;
}
} // namespace

TLinkStep ReadLinkStep(const std::string& name, std::string& to) {
    struct stat lst {};
    if (::lstat(name.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return TLinkStep::NotALink;
    if (ForeignLinkInSharedFolder(name, lst)) return TLinkStep::ForeignLink;
    std::string link(size_t(lst.st_size > 0 ? lst.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(name.c_str(), link.data(), link.size());
    if (n < 0 || size_t(n) >= link.size()) return TLinkStep::Changed;
    link.resize(size_t(n));
    to = link.front() == '/' ? link : FolderOf(name) + "/" + link;
    return TLinkStep::Link;
}

long ProcessId() {
    return long(::getpid());
}

bool ProcessAlive(long pid) {
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

bool ReadHiddenLine(const std::string& prompt, std::string& answer) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    termios saved{};
    const bool isTerminal = ::tcgetattr(fd, &saved) == 0;
    if (isTerminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    (void)!::write(fd, prompt.data(), prompt.size());
    answer.clear();
    char c = 0;
    bool got = false;
    while (::read(fd, &c, 1) == 1) {
        got = true;
        if (c == '\n') break;
        if (c != '\r') answer += c;
    }
    if (isTerminal) ::tcsetattr(fd, TCSAFLUSH, &saved);
    (void)!::write(fd, "\n", 1);
    ::close(fd);
    return isTerminal && got;
}

void SayAtTerminal(const std::string& text) {
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string line = text + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string ProgramDir() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

namespace {
// The home folder as the program's toolkit takes it: $HOME tidied up, or the root when it is empty.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "/";
    std::string clean = std::filesystem::path(home).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}
} // namespace

std::string UserDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    return xdg && *xdg ? std::string(xdg) : HomeDir() + "/.local/share";
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void BinaryStandardStreams() {}

} // namespace tally::platform
