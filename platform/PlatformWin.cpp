// The Windows side of the platform layer: VirtualAlloc for reserves, file handles opened by UTF-16
// name and shared like POSIX files (a file being read may be renamed over or removed), FlushFileBuffers
// and MoveFileExW for the safe write, reparse points for links, the console for passwords.
#include "platform/Platform.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace tally::platform {

namespace {

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), w.data(), n);
    return w;
}

std::string Utf8(const wchar_t* w, int length) {
    if (length <= 0) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, length, nullptr, 0, nullptr, nullptr);
    std::string s(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, w, length, s.data(), n, nullptr, nullptr);
    return s;
}

// The errno a POSIX call would have set for the system's error, so messages read the same.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return EISDIR;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    default:
        return EIO;
    }
}

bool FailWith(DWORD error) {
    errno = ErrnoOf(error);
    return false;
}
int FailedWith(DWORD error) {
    errno = ErrnoOf(error);
    return -1;
}

HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A descriptor over a handle, so the callers' read, write and close work as on POSIX.
int Descriptor(HANDLE h, int flags) {
    if (h == INVALID_HANDLE_VALUE) return FailedWith(::GetLastError());
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) ::CloseHandle(h);
    return fd;
}

// Whole transfers are made of pieces a DWORD can count.
DWORD Piece(size_t size) {
    return DWORD(size < (size_t(1) << 30) ? size : (size_t(1) << 30));
}

} // namespace

void* ReservePages(size_t bytes) {
    return ::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
}

bool CommitPages(void* at, size_t bytes) {
    return ::VirtualAlloc(at, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

void DecommitPages(void* at, size_t bytes) {
    ::VirtualFree(at, bytes, MEM_DECOMMIT);
}

void ReleasePages(void* base, size_t) {
    ::VirtualFree(base, 0, MEM_RELEASE);
}

// Large pages on Windows must be allocated as such, by a user holding the lock-pages privilege, and are
// never paged out; they cannot be asked for over memory already given. Ordinary pages serve.
void AdviseHugePages(void*, size_t) {}

int StatFile(const std::string& name, struct stat& st) {
    // A device (NUL, CON, COM1) or a pipe is no file a status describes: it says so by its type.
    const std::wstring wide = Wide(name);
    HANDLE h = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        const DWORD type = ::GetFileType(h);
        ::CloseHandle(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            st = {};
            st.st_mode = type == FILE_TYPE_CHAR ? _S_IFCHR : _S_IFIFO;
            return 0;
        }
    }
    return ::_wstat64(wide.c_str(), &st);
}

int OpenForReading(const std::string& name) {
    // A device such as a console or a pipe is opened as what it is; the caller refuses what is no file.
    HANDLE h = ::CreateFileW(Wide(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return Descriptor(h, _O_RDONLY);
}

int CreateNewFile(const std::string& name) {
    HANDLE h = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    return Descriptor(h, _O_WRONLY);
}

long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD got = 0;
    if (!::ReadFile(HandleOf(fd), buffer, Piece(size), &got, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) return 0;
        return FailedWith(error);
    }
    return got;
}

long long WriteAt(int fd, const void* buffer, size_t size, uint64_t offset) {
    // A positioned write moves a synchronous handle's position; pwrite(2) does not, so it is put back.
    HANDLE h = HandleOf(fd);
    LARGE_INTEGER zero{}, position{};
    if (!::SetFilePointerEx(h, zero, &position, FILE_CURRENT)) return FailedWith(::GetLastError());
    OVERLAPPED at{};
    at.Offset = DWORD(offset);
    at.OffsetHigh = DWORD(offset >> 32);
    DWORD put = 0;
    const bool ok = ::WriteFile(h, buffer, Piece(size), &put, &at);
    const DWORD error = ::GetLastError();
    ::SetFilePointerEx(h, position, nullptr, FILE_BEGIN);
    if (!ok) return FailedWith(error);
    return put;
}

// FILE_FLAG_SEQUENTIAL_SCAN at the open says it already.
void AdviseSequential(int) {}

// The only permission a Windows file carries in its mode is read-only, and a read-only file is never
// replaced: the new file is writable as the old one was.
void CopyMode(int, unsigned) {}

bool SyncFile(int fd) {
    return ::FlushFileBuffers(HandleOf(fd)) || FailWith(::GetLastError());
}

bool WriteRefused(const std::string& name) {
    // The read-only attribute shows in the mode already; this asks the file's access rules.
    HANDLE h = ::CreateFileW(Wide(name).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return false;
    }
    return ::GetLastError() == ERROR_ACCESS_DENIED && !FailWith(ERROR_ACCESS_DENIED);
}

bool RenameOver(const std::string& from, const std::string& to) {
    // Write-through: the call returns once the new name is on the disk, which is what syncing the
    // folder does on POSIX.
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
           FailWith(::GetLastError());
}

bool MoveToFreeName(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name, in one step.
    return ::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ||
           FailWith(::GetLastError());
}

bool RemoveFile(const std::string& name) {
    return ::DeleteFileW(Wide(name).c_str()) || FailWith(::GetLastError());
}

// MOVEFILE_WRITE_THROUGH has made the rename durable.
void SyncFolderOf(const std::string&) {}

namespace {
// Opens what `name` leads to (through links) for its attributes only; INVALID_HANDLE_VALUE otherwise.
HANDLE OpenForAttributes(const std::string& name) {
    return ::CreateFileW(Wide(name).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}
} // namespace

bool SameFile(const std::string& a, const std::string& b) {
    // Windows has no inode in a file's status: the volume and the file index name a file.
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    HANDLE ha = OpenForAttributes(a);
    if (ha == INVALID_HANDLE_VALUE) return false;
    const bool gotA = ::GetFileInformationByHandle(ha, &ia);
    ::CloseHandle(ha);
    HANDLE hb = OpenForAttributes(b);
    if (hb == INVALID_HANDLE_VALUE) return false;
    const bool gotB = ::GetFileInformationByHandle(hb, &ib);
    ::CloseHandle(hb);
    return gotA && gotB && ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

// A symbolic link or junction is a reparse point; the system resolves the whole chain at once, so one
// step leads to the final file. Windows has no shared sticky folder whose links a plain open refuses
// (making a link takes a privilege), so no link is foreign here.
TLinkStep ReadLinkStep(const std::string& name, std::string& to) {
    const DWORD attributes = ::GetFileAttributesW(Wide(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return TLinkStep::NotALink;
    HANDLE h = OpenForAttributes(name);
    if (h == INVALID_HANDLE_VALUE) return TLinkStep::Changed; // leads nowhere: the write will say
    wchar_t buffer[MAX_PATH + 8];
    std::wstring path;
    DWORD n = ::GetFinalPathNameByHandleW(h, buffer, DWORD(std::size(buffer)), FILE_NAME_NORMALIZED);
    if (n >= std::size(buffer)) {
        path.resize(n);
        n = ::GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED);
        path.resize(n);
    } else {
        path.assign(buffer, n);
    }
    ::CloseHandle(h);
    if (n == 0) return TLinkStep::Changed;
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':') path.erase(0, 4);
    to = Utf8(path.data(), int(path.size()));
    return TLinkStep::Link;
}

long ProcessId() {
    return long(::GetCurrentProcessId());
}

bool ProcessAlive(long pid) {
    if (pid <= 0) return false;
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (h == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    const bool alive = !::GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    ::CloseHandle(h);
    return alive;
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    ::localtime_s(&tm, &t);
    return tm;
}

namespace {
void WriteConsoleText(HANDLE out, const std::string& utf8) {
    const std::wstring w = Wide(utf8);
    DWORD written = 0;
    ::WriteConsoleW(out, w.data(), DWORD(w.size()), &written, nullptr);
}
} // namespace

bool ReadHiddenLine(const std::string& prompt, std::string& answer) {
    // The console itself, whatever standard input and output are redirected to.
    HANDLE in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD saved = 0;
    if (!::GetConsoleMode(in, &saved)) {
        ::CloseHandle(in);
        return false;
    }
    HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    ::SetConsoleMode(in, (saved & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    if (out != INVALID_HANDLE_VALUE) WriteConsoleText(out, prompt);
    std::wstring typed;
    bool got = false;
    wchar_t c = 0;
    DWORD n = 0;
    while (::ReadConsoleW(in, &c, 1, &n, nullptr) && n == 1) {
        got = true;
        if (c == L'\n') break;
        if (c != L'\r') typed += c;
    }
    ::SetConsoleMode(in, saved);
    if (out != INVALID_HANDLE_VALUE) {
        WriteConsoleText(out, "\r\n");
        ::CloseHandle(out);
    }
    ::CloseHandle(in);
    answer = Utf8(typed.data(), int(typed.size()));
    return got;
}

void SayAtTerminal(const std::string& text) {
    HANDLE out = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return;
    WriteConsoleText(out, text + "\r\n");
    ::CloseHandle(out);
}

std::string ProgramDir() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::string() : Utf8(path.data(), int(slash));
}

// The local application data folder (%LOCALAPPDATA%), where the toolkit keeps an application's data
// on Windows; with '/' between names, as the rest of the code joins them.
std::string UserDataDir() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    std::string dir = local && *local ? Utf8(local, int(wcslen(local))) : std::string();
    std::replace(dir.begin(), dir.end(), '\\', '/');
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::vector<std::string> Arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (wide == nullptr) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i)
        args.push_back(Utf8(wide[i], int(wcslen(wide[i]))));
    ::LocalFree(wide);
    return args;
}

void BinaryStandardStreams() {
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

} // namespace tally::platform
