// What the engine, the exchange library and the tool need of the operating system, behind one small
// interface with a POSIX side (PlatformPosix.cpp) and a Windows side (PlatformWin.cpp). File names are
// UTF-8 here; the Windows side hands them to the system as UTF-16. Failures set errno, as POSIX calls
// do, so the callers' messages stay the same on both.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace tally::platform {

// ---- Memory
// Address space that is not yet memory: nothing may touch it before CommitPages. Null when there is none.
void* ReservePages(size_t bytes);
// Makes [at, at + bytes) of a reserve readable and writable, zero-filled when first committed.
bool CommitPages(void* at, size_t bytes);
// Gives the memory of [at, at + bytes) back to the system; the reserve stays and may be committed again.
void DecommitPages(void* at, size_t bytes);
void ReleasePages(void* base, size_t bytes);
// Asks for huge pages over a block of at least 2 MiB where the system backs them without stalling.
void AdviseHugePages(void* data, size_t size);

// ---- Files
// Whether `c` separates a path's names: '/' everywhere, '\\' too on Windows.
constexpr bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}
// The status of the file `name` names, following links; 0 or -1 as stat(2).
int StatFile(const std::string& name, struct stat& st);
// Opens a file for reading without waiting (a named pipe would wait for a writer); -1 with errno.
int OpenForReading(const std::string& name);
// Creates a new file for writing that must not exist yet; -1 with errno (EEXIST when it does).
int CreateNewFile(const std::string& name);
// Reads or writes at an offset; bytes moved, or -1 with errno.
long long ReadAt(int fd, void* buffer, size_t size, uint64_t offset);
long long WriteAt(int fd, const void* buffer, size_t size, uint64_t offset);
// Tells the system the file will be read front to back once.
void AdviseSequential(int fd);
// Gives the file the permission bits `mode` (of the file it replaces).
void CopyMode(int fd, unsigned mode);
// Puts the file's data on the disk; false with errno.
bool SyncFile(int fd);
// True when the caller is refused writing to the existing file `name` (read-only, no permission).
bool WriteRefused(const std::string& name);
// Renames `from` over `to` in one step, replacing what is there; false with errno.
bool RenameOver(const std::string& from, const std::string& to);
// Gives `from` the name `to` only when no file has it (EEXIST otherwise); `from` is gone after success.
bool MoveToFreeName(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& name);
// Makes a rename in the folder of `name` durable.
void SyncFolderOf(const std::string& name);
// True when both names lead to one existing file.
bool SameFile(const std::string& a, const std::string& b);

// One step through the links of a write target: what `name` is, and where it leads when it is a link.
enum class TLinkStep {
    NotALink,    // nothing there, or no link: the name itself is the target
    Link,        // `to` is where it leads
    ForeignLink, // a link the system would not follow for a plain open (someone else's, in a shared folder)
    Changed,     // the link changed while it was read
};
TLinkStep ReadLinkStep(const std::string& name, std::string& to);

// ---- Processes
long ProcessId();
// False only when no process `pid` exists any more (one that cannot be asked counts as alive).
bool ProcessAlive(long pid);

// ---- Time
// The local calendar time of `t`.
std::tm LocalTime(std::time_t t);

// ---- Console
// Writes `prompt` at the user's terminal, reads one line there without echo into `answer` (UTF-8).
// False when there is no terminal to ask at.
bool ReadHiddenLine(const std::string& prompt, std::string& answer);
// Writes one line at the user's terminal, when there is one.
void SayAtTerminal(const std::string& text);

// ---- The program
// The folder the running program's file is in; empty when the system does not say.
std::string ProgramDir();
// The folder for the user's own data files, as the program's toolkit names it (no trailing slash).
std::string UserDataDir();
// The program's arguments as UTF-8 (Windows hands them over in the ANSI code page unless asked for UTF-16).
std::vector<std::string> Arguments(int argc, char** argv);
// Standard input and output carry bytes as they are: no CR is added before LF, nor taken away.
void BinaryStandardStreams();

} // namespace tally::platform
