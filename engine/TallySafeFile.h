// Writing a file whole or not at all: the one way the engine, the tool and the program replace a
// file of theirs. The bytes go to a new file beside the target, which takes the target's place only
// once every byte of it is known to be on the disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tally {

// One write of one file: Begin, Write (and WriteAt) as often as needed, then Commit. Every step checks
// what the system did with each byte; a full disk, a file-size limit or an input/output error makes
// the step fail with the reason, and the old file stays as it was. A file that is not committed (a
// failed step, Cancel, or the object going away) is removed.
class TTallySafeFile {
  public:
    TTallySafeFile() = default;
    ~TTallySafeFile();
    TTallySafeFile(const TTallySafeFile&) = delete;
    TTallySafeFile& operator=(const TTallySafeFile&) = delete;

    // Checks the target and opens the new file beside it. Messages name `fileName` as given.
    bool Begin(const std::string& fileName, std::string& reason);
    // Appends `size` bytes.
    bool Write(const void* bytes, size_t size, std::string& reason);
    // Replaces bytes already written (a header whose figures are known only at the end).
    bool WriteAt(uint64_t offset, const void* bytes, size_t size, std::string& reason);
    // Puts the data on the disk, renames the new file over the target and makes the rename durable.
    // With `replace` false the new file only takes a name that is free: an existing target (even one
    // made since Begin) stays, and the commit fails with EEXIST.
    bool Commit(std::string& reason, bool replace = true);
    // Gives the new file up; the target is not touched.
    void Cancel();

    bool Open() const { return fd_ >= 0; }
    // Why the last step failed, without the file's name: the system's text for its error, or what the
    // writer refused. Empty before any failure.
    const std::string& Cause() const { return cause_; }
    // The system's error number of the last failure; 0 when the writer itself refused.
    int Error() const { return error_; }

  private:
    bool Fail(int err, std::string& reason);
    bool Refuse(std::string message, std::string cause, std::string& reason);
    bool NotOpen(std::string& reason);
    // Every byte at the end of what is written, or at `offset` when one is given.
    bool WriteAll(const void* bytes, size_t size, const uint64_t* offset, std::string& reason);

    std::string fileName_; // as the caller gave it, for messages
    std::string target_;   // what the rename replaces
    std::string tmp_;
    int fd_ = -1;
    int error_ = 0;
    std::string cause_;
    std::string reason_;
};

// Removes what writes of `fileName` left beside it when they were killed before they finished (their
// process is gone). Every write does so first; a program calls it at start for its own files too.
void RemoveWriteLeftovers(const std::string& fileName);

// Writes `bytes` as the file `fileName` through TTallySafeFile: the old file stays whole when anything
// fails. False with `reason` (and the cause, without the file's name, in `cause` when given).
bool WriteFileAtomically(const std::string& fileName, const uint8_t* bytes, size_t size, std::string& reason,
                         std::string* cause = nullptr);

} // namespace tally
