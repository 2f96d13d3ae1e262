// Where a write may go: the target checks shared by every writer of tables, CSV and the program's
// own files.
#include "engine/TallyWriteTarget.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"

#include "platform/Platform.h"

#include <cerrno>
#include <cstring>

namespace tally {

namespace {
// The links a path may pass through before the kernel itself gives up.
constexpr int kMaxLinks = 40;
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
    if (fileName.empty() || platform::IsSeparator(fileName.back()))
        return refuse(msg::NotAFileName, "not a file name");
    // Each link is read and checked here rather than resolved whole, so that no link on the way is
    // followed that the kernel would refuse.
    for (int links = 0;; ++links) {
        std::string to;
        const platform::TLinkStep step = platform::ReadLinkStep(target, to);
        if (step == platform::TLinkStep::NotALink) break; // nothing there yet, or the file itself
        if (links == kMaxLinks) return refuse(msg::TooManyLinks, std::strerror(ELOOP));
        if (step == platform::TLinkStep::ForeignLink)
            return refuse(msg::ForeignLink, "a link another user made in a shared folder");
        if (step == platform::TLinkStep::Changed) return true; // changed meanwhile: the open will tell
        target = to;
    }
    if (platform::StatFile(target, st) != 0) {
        st = {};
        return true;
    }
    if (S_ISDIR(st.st_mode)) return refuse(msg::NotAFileName, std::strerror(EISDIR));
    if (!S_ISREG(st.st_mode)) return refuse(msg::NotARegularTarget, "not a regular file");
    return true;
}

bool SameFile(const std::string& a, const std::string& b) {
    return platform::SameFile(a, b);
}

} // namespace tally
