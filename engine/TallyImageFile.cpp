// Mapping a table file for reading. The load reads the image once, front to back: pages are faulted
// in a stretch ahead of the reader and dropped behind it, so the file never sits in memory whole
// beside the store built from it, and nothing is copied or zero-filled on the way.
#include "engine/TallyImageFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {
constexpr size_t kPage = 4096;
// How far ahead of the reader pages are brought in, and how much is dropped behind it at a time.
constexpr size_t kStretch = size_t(4) << 20;

// Closes a descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};
} // namespace

std::string NotAFileReason(const std::string& fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    return fileName + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file");
}

TTallyImageFile::~TTallyImageFile() {
    if (mapped_) ::munmap(const_cast<uint8_t*>(data_), size_);
}

bool TTallyImageFile::Open(const std::string& fileName, std::string& error) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    Fd f{::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (f.fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "it is a directory" : "it is not a regular file";
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, f.fd, 0);
        if (p != MAP_FAILED) {
            data_ = static_cast<const uint8_t*>(p);
            size_ = size_t(st.st_size);
            mapped_ = true;
            ::madvise(p, size_, MADV_SEQUENTIAL);
            Consumed(data_);
            return true;
        }
    }
    // Not mappable (a pipe, a special file, an empty file): read to the end.
    size_t done = 0;
    for (;;) {
        if (read_.size() - done < 65536) read_.resize(std::max<size_t>(read_.size() * 2, 1 << 20));
        ssize_t n = ::read(f.fd, read_.data() + done, read_.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        done += size_t(n);
    }
    read_.resize(done);
    data_ = read_.data();
    size_ = done;
    return true;
}

void TTallyImageFile::Consumed(const uint8_t* upTo) {
    if (!mapped_) return;
    const size_t at = size_t(std::clamp(upTo, data_, data_ + size_) - data_);
    // Whole pages behind the reader, a stretch at a time.
    const size_t drop = at / kPage * kPage;
    if (drop >= released_ + kStretch || (drop > released_ && at == size_)) {
        ::madvise(const_cast<uint8_t*>(data_) + released_, drop - released_, MADV_DONTNEED);
        released_ = drop;
    }
    // The next stretch ahead, brought in with one call instead of a fault per few pages.
    if (fetched_ < size_ && at + kStretch > fetched_) {
        const size_t to = std::min(size_, std::max(fetched_, at) + 2 * kStretch);
        const size_t toPage = (to + kPage - 1) / kPage * kPage; // the mapping covers the last page whole
        uint8_t* from = const_cast<uint8_t*>(data_) + fetched_;
#ifdef MADV_POPULATE_READ
        if (::madvise(from, toPage - fetched_, MADV_POPULATE_READ) != 0)
            ::madvise(from, toPage - fetched_, MADV_WILLNEED);
#else
        ::madvise(from, toPage - fetched_, MADV_WILLNEED);
#endif
        fetched_ = toPage;
    }
}

} // namespace tally
