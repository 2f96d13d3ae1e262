// A file written whole or not at all: a temporary file beside the target, every byte of it checked on
// its way to the disk, renamed over the target only when all of it is there.
#include "engine/TallySafeFile.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyWriteTarget.h"
#include "platform/Platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {
namespace {

// The start of the temporary names of one target: short (a name near the system's limit must still
// have room for its temporary), hidden, and the same for every write of that target, so a write can
// find what an earlier, killed write left behind.
std::string TempPrefix(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    uint64_t h = 1469598103934665603ull; // FNV-1a
    for (unsigned char c : name)
        h = (h ^ c) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return ".~" + std::string(hex) + ".";
}

// Removes temporaries of `target` whose writing process is gone. On Windows a file still open in a live
// writer cannot be removed anyway; one whose process is gone is what a killed write left.
void RemoveLeftovers(const std::filesystem::path& target) {
    const std::string prefix = TempPrefix(target);
    std::error_code ec;
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (platform::ProcessAlive(pid)) continue; // still writing
        std::filesystem::remove(entry.path(), ec);
    }
}

} // namespace

void RemoveWriteLeftovers(const std::string& fileName) {
    if (!fileName.empty()) RemoveLeftovers(std::filesystem::path(fileName));
}

TTallySafeFile::~TTallySafeFile() {
    Cancel();
}

bool TTallySafeFile::Fail(int err, std::string& reason) {
    error_ = err;
    cause_ = std::strerror(err);
    reason_ = FormatMsg(msg::CannotWriteFile, {fileName_, cause_});
    reason = reason_;
    Cancel();
    return false;
}

bool TTallySafeFile::Refuse(std::string message, std::string cause, std::string& reason) {
    error_ = 0;
    cause_ = std::move(cause);
    reason_ = std::move(message);
    reason = reason_;
    Cancel();
    return false;
}

bool TTallySafeFile::NotOpen(std::string& reason) {
    // A step after a failure repeats the failure's reason.
    if (reason_.empty()) return Fail(EBADF, reason);
    reason = reason_;
    return false;
}

void TTallySafeFile::Cancel() {
    if (fd_ < 0) return;
    ::close(fd_);
    platform::RemoveFile(tmp_);
    fd_ = -1;
}

bool TTallySafeFile::Begin(const std::string& fileName, std::string& reason) {
    Cancel();
    fileName_ = fileName;
    error_ = 0;
    cause_.clear();
    reason_.clear();
    // Written through a symbolic link, the write replaces the file the link names; what may be
    // replaced, and which links may be followed, the target checks decide.
    struct stat st {};
    std::string message, cause;
    if (!ResolveWriteTarget(fileName, target_, st, message, &cause))
        return Refuse(std::move(message), std::move(cause), reason);
    const bool exists = st.st_mode != 0;
    // Renaming over a file nobody may write would replace it silently.
    if (exists && ((st.st_mode & 0222) == 0 || platform::WriteRefused(target_)))
        return Refuse(FormatMsg(msg::FileReadOnly, {fileName}), "the file is read-only", reason);

    const std::filesystem::path targetPath(target_);
    RemoveLeftovers(targetPath);
    const std::string dir = targetPath.has_parent_path() ? targetPath.parent_path().string() + "/" : "";
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tmp_ = dir + TempPrefix(targetPath) + std::to_string(platform::ProcessId()) + "." +
               std::to_string(counter++);
        fd_ = platform::CreateNewFile(tmp_);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) return Fail(errno, reason);
    if (exists) platform::CopyMode(fd_, unsigned(st.st_mode)); // keep the old permissions
    return true;
}

bool TTallySafeFile::Write(const void* bytes, size_t size, std::string& reason) {
    return WriteAll(bytes, size, nullptr, reason);
}

bool TTallySafeFile::WriteAt(uint64_t offset, const void* bytes, size_t size, std::string& reason) {
    return WriteAll(bytes, size, &offset, reason);
}

bool TTallySafeFile::WriteAll(const void* bytes, size_t size, const uint64_t* offset, std::string& reason) {
    if (fd_ < 0) return NotOpen(reason);
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < size) {
        // At most 1 GiB a call: Windows counts a write's bytes in 32 bits.
        const size_t piece = std::min(size - done, size_t(1) << 30);
        const long long n = offset ? platform::WriteAt(fd_, p + done, piece, *offset + done)
                                   : ::write(fd_, p + done, static_cast<unsigned>(piece));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(errno, reason);
        }
        // A regular file that takes nothing has no room left.
        if (n == 0) return Fail(ENOSPC, reason);
        done += size_t(n);
    }
    return true;
}

bool TTallySafeFile::Commit(std::string& reason, bool replace) {
    if (fd_ < 0) return NotOpen(reason);
    // Space a file system only promised shows up missing here, at the latest: nothing is renamed
    // before the data is on the disk.
    if (!platform::SyncFile(fd_)) return Fail(errno, reason);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        platform::RemoveFile(tmp_);
        return Fail(err, reason);
    }
    if (replace ? !platform::RenameOver(tmp_, target_) : !platform::MoveToFreeName(tmp_, target_)) {
        const int err = errno;
        platform::RemoveFile(tmp_);
        return Fail(err, reason);
    }
    platform::SyncFolderOf(target_);
    return true;
}

bool WriteFileAtomically(const std::string& fileName, const uint8_t* bytes, size_t size, std::string& reason,
                         std::string* cause) {
    TTallySafeFile file;
    const bool ok = file.Begin(fileName, reason) && file.Write(bytes, size, reason) && file.Commit(reason);
    if (!ok && cause) *cause = file.Cause();
    return ok;
}

} // namespace tally
