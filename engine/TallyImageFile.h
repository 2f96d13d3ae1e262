// A table file's bytes while its image is being read: mapped from the file where it is a regular
// file, read into memory otherwise.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally {

// Why `fileName` cannot be read as a file ("<name> is a directory", "<name> is not a regular file":
// a pipe, a socket or a device would block or never end), or empty when it is a regular file or
// does not exist (opening it then says why).
std::string NotAFileReason(const std::string& fileName);

class TTallyImageFile {
  public:
    TTallyImageFile() = default;
    ~TTallyImageFile();
    TTallyImageFile(const TTallyImageFile&) = delete;
    TTallyImageFile& operator=(const TTallyImageFile&) = delete;

    // Opens the file; false with the system's reason when it cannot be opened or read.
    bool Open(const std::string& fileName, std::string& error);
    const uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // The bytes before `upTo` have been read for the last time: their pages are given back, and the
    // next stretch is brought in ahead of the reader.
    void Consumed(const uint8_t* upTo);

  private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
    size_t released_ = 0; // bytes from the start already given back
    size_t fetched_ = 0;  // bytes from the start already asked for
    std::vector<uint8_t> read_;
};

} // namespace tally
