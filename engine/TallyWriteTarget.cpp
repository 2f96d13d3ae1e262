// Where a write may go: the target checks shared by every writer of tables, CSV and the program's
// own files.
#include "engine/TallyWriteTarget.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tally {

namespace {

// The links a path may pass through before the kernel itself gives up.
constexpr int kMaxLinks = 40;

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

bool ResolveWriteTarget(const std::string& fileName, std::string& target, struct stat& st,
                        std::string& reason, std::string* cause) {
    st = {};
    target = fileName;
    auto refuse = [&](const char* message, const char* why) {
        reason = FormatMsg(message, {fileName});
        if (cause) *cause = why;
        return false;
    };
    if (fileName.empty() || fileName.back() == '/') return refuse(msg::NotAFileName, "not a file name");
    // Each link is read and checked here rather than resolved whole, so that no link on the way is
    // followed that the kernel would refuse.
    for (int links = 0;; ++links) {
        struct stat lst {};
        if (::lstat(target.c_str(), &lst) != 0) return true; // nothing there yet (or the write will say)
        if (!S_ISLNK(lst.st_mode)) break;
        if (links == kMaxLinks) return refuse(msg::TooManyLinks, std::strerror(ELOOP));
        if (ForeignLinkInSharedFolder(target, lst))
            return refuse(msg::ForeignLink, "a link another user made in a shared folder");
        std::string to(size_t(lst.st_size > 0 ? lst.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), to.data(), to.size());
        if (n < 0 || size_t(n) >= to.size()) return true; // changed meanwhile: the open will tell
        to.resize(size_t(n));
        target = to.front() == '/' ? to : FolderOf(target) + "/" + to;
    }
    if (::stat(target.c_str(), &st) != 0) {
        st = {};
        return true;
    }
    if (S_ISDIR(st.st_mode)) return refuse(msg::NotAFileName, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return refuse(msg::NotARegularTarget, "not a regular file");
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace tally
