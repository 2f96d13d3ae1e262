// A folder where files cannot grow, for the tests of every writer: a small tmpfs mounted over it and
// filled to the last page when the test runs as root (as CI does), otherwise a limit on the size of
// the files this process writes (with SIGXFSZ ignored, a write past it fails with EFBIG).
#pragma once
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tellary::test {

class TFullDisk {
  public:
    // `dir` is an existing, empty folder; files put there before Fill stay readable throughout.
    explicit TFullDisk(std::string dir) : dir_(std::move(dir)) {
        if (::geteuid() == 0)
            mounted_ =
                ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0755") == 0;
    }
    ~TFullDisk() {
        MakeRoom();
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    TFullDisk(const TFullDisk&) = delete;
    TFullDisk& operator=(const TFullDisk&) = delete;

    // Whether the folder is a real file system that is now full, or only the size limit stands in.
    bool Mounted() const { return mounted_; }

    // From now on writes fail: the tmpfs has no free page left, or no file of this process may grow
    // past `limit` bytes (so a test can let small files through and stop a bigger one).
    bool Fill(uint64_t limit = 0) {
        if (mounted_) {
            const std::string filler = dir_ + "/.filler";
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0) return false;
            const std::vector<char> chunk(size_t{64} * 1024, 'x');
            for (size_t size : {chunk.size(), size_t(4096), size_t(1)})
                while (::write(fd, chunk.data(), size) > 0) {
                }
            const bool full = errno == ENOSPC;
            ::close(fd);
            return full;
        }
        if (limited_) return true;
        oldXfsz_ = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return false;
        rlimit r = old_;
        r.rlim_cur = limit;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &r) == 0;
        return limited_;
    }

    // Files may grow again.
    void MakeRoom() {
        if (mounted_) ::unlink((dir_ + "/.filler").c_str());
        if (!limited_) return;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldXfsz_);
        limited_ = false;
    }

  private:
    std::string dir_;
    bool mounted_ = false;
    bool limited_ = false;
    rlimit old_{};
    void (*oldXfsz_)(int) = SIG_DFL;
};

} // namespace tellary::test
