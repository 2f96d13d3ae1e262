// Reading a table file for the image reader. The load reads the image once, front to back, through
// one small window: what the reader still needs moves to the window's start and the next stretch is
// read after it. The file never sits in memory whole beside the store built from it,
// and the same few pages serve the whole file. The bytes are read, never mapped: a file that another
// program shortens meanwhile is a short read and a clean error, not a fault.
#include "engine/TallyImageFile.h"

#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {
constexpr size_t kPage = 4096;
size_t WholePages(size_t n) {
    return (n + kPage - 1) / kPage * kPage;
}
} // namespace

std::string NotAFileReason(const std::string& fileName) {
    struct stat st {};
    if (platform::StatFile(fileName, st) != 0 || S_ISREG(st.st_mode)) return {};
    return fileName + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
}

std::string NotEnoughMemoryToOpen(const std::string& fileName, size_t bytes) {
    const size_t mb = (bytes + 999999) / 1000000;
    return "not enough memory to open " + fileName + " (" + std::to_string(mb) + " MB)";
}

int OpenRegularFile(const std::string& fileName, struct stat& st) {
    st = {};
    const int fd = platform::OpenForReading(fileName);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
}

TTallyImageFile::~TTallyImageFile() {
    if (base_ != nullptr) platform::ReleasePages(base_, reserved_);
    if (fd_ >= 0) ::close(fd_);
}

bool TTallyImageFile::Open(const std::string& fileName, std::string& error) {
    name_ = fileName;
    struct stat st {};
    fd_ = OpenRegularFile(fileName, st);
    if (fd_ < 0) {
        if (st.st_mode == 0)
            error = std::strerror(errno);
        else
            error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
        return false;
    }
    if (st.st_size <= 0) return true;
    size_ = size_t(st.st_size);
    reserved_ = WholePages(size_);
    void* p = platform::ReservePages(reserved_);
    if (p == nullptr) {
        reserved_ = 0; // Size() stays the file's, for the message
        throw std::bad_alloc();
    }
    base_ = static_cast<uint8_t*>(p);
    platform::AdviseSequential(fd_);
    return true;
}

TImageFeed TTallyImageFile::Feed() {
    TImageFeed feed;
    feed.Need = [this](const uint8_t* keep, const uint8_t* upTo, const uint8_t*& ready, std::string& why) {
        return Need(keep, upTo, ready, why);
    };
    return feed;
}

const uint8_t* TTallyImageFile::Need(const uint8_t* keep, const uint8_t* upTo, const uint8_t*& ready,
                                     std::string& why) {
    const size_t from = size_t(keep - base_); // within the window
    const size_t need = size_t(upTo - keep);  // bytes wanted from `keep` on
    // What is still wanted goes to the window's start: a part of one record at most, as a rule.
    if (from > 0) {
        const size_t kept = filled_ > from ? filled_ - from : 0;
        if (kept > 0) std::memmove(base_, base_ + from, kept);
        start_ += from;
        filled_ = kept;
    }
    // A value longer than the window widens it (the reserve covers the whole file).
    const size_t span = std::max(need, window_);
    const size_t pages = std::min(reserved_, WholePages(span));
    if (pages > usable_) {
        if (!platform::CommitPages(base_ + usable_, pages - usable_)) throw std::bad_alloc();
        usable_ = pages;
    }
    // Pages a long value widened the window by go back once it has been read.
    const size_t kept = WholePages(std::max(span, filled_));
    if (usable_ > 2 * kept) {
        platform::DecommitPages(base_ + kept, usable_ - kept);
        usable_ = kept;
    }
    // Fill the window, or as much of it as the file has left.
    const size_t to = std::min(std::max(span, filled_), size_ - start_);
    while (filled_ < to) {
        const long long n = platform::ReadAt(fd_, base_ + filled_, to - filled_, start_ + filled_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + name_ + ": " + std::strerror(errno);
            return nullptr;
        }
        if (n == 0) {
            why = name_ + " changed while it was being read (it is shorter than when it was opened)";
            return nullptr;
        }
        filled_ += size_t(n);
    }
    ready = base_ + filled_;
    return base_;
}

} // namespace tally
