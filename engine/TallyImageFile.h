// A table file's bytes while its image is being read: read a stretch at a time into a window that
// moves along the file ahead of the reader.
#pragma once
#include "engine/TallyCursor.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace tally {

// Why `fileName` cannot be read as a file ("<name> is a directory", "<name> is not a regular file":
// a pipe, a socket or a device would block or never end), or empty when it is a regular file or
// does not exist (opening it then says why).
std::string NotAFileReason(const std::string& fileName);

// Opens `fileName` for reading, keeping it only when it is a regular file, as checked on what was
// opened. The open does not wait: opening a named pipe would wait for a writer. -1 otherwise: then
// `st.st_mode` is the file's type when it was opened (a directory, a pipe, ...), or 0 and errno says
// why the open failed.
int OpenRegularFile(const std::string& fileName, struct stat& st);

// "not enough memory to open <name> (<n> MB)": what a load that ran out of memory says.
std::string NotEnoughMemoryToOpen(const std::string& fileName, size_t bytes);

class TTallyImageFile {
  public:
    // `window`: how many bytes each read brings in. Half a megabyte stays in the processor's cache
    // between the read and the parse; small ones are for tests.
    explicit TTallyImageFile(size_t window = size_t(512) << 10) : window_(window) {}
    ~TTallyImageFile();
    TTallyImageFile(const TTallyImageFile&) = delete;
    TTallyImageFile& operator=(const TTallyImageFile&) = delete;

    // Opens a regular file; false with the system's reason when it cannot be opened. Throws
    // std::bad_alloc when there is no room for the file's bytes.
    bool Open(const std::string& fileName, std::string& error);
    // Where the window starts, and the image's size; only what the feed has brought in holds it.
    const uint8_t* Data() const { return base_; }
    size_t Size() const { return size_; }
    // Brings the image in for TTallyCursor::LoadFromBuffer. A file that has become shorter since it
    // was opened is "<name> changed while it was being read"; nothing in it is ever mapped, so another
    // program truncating it cannot fault the reader.
    TImageFeed Feed();

  private:
    const uint8_t* Need(const uint8_t* keep, const uint8_t* upTo, const uint8_t*& ready, std::string& why);

    std::string name_;
    size_t window_;
    int fd_ = -1;
    size_t size_ = 0;
    // Address space for the whole file, of which the window at its start is usable memory: every
    // pointer the reader forms into the image stays inside it.
    uint8_t* base_ = nullptr;
    size_t reserved_ = 0;
    size_t usable_ = 0; // bytes of the window that can be written
    size_t start_ = 0;  // the file offset of the window's first byte
    size_t filled_ = 0; // bytes of the window that hold the file
};

} // namespace tally
