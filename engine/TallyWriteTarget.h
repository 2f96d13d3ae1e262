// The checks every writer makes before it replaces a file: what is there may be replaced, which file
// a symbolic link leads to, and whether that link may be followed at all.
#pragma once
#include <string>
#include <sys/stat.h>

namespace tally {

// Resolves `fileName` to the path a finished file is renamed over: the name itself or, when it is a
// symbolic link, where its chain of links leads (the link stays a link). `st` gets the status of the
// file found there (st_mode 0 when there is none yet). False, with one line naming `fileName` in
// `reason`, when nothing may be written there: what is there is not a regular file (a directory, a
// named pipe, a device), or a link on the way lies in a world-writable sticky folder and belongs
// neither to the caller nor to the folder's owner, the link the kernel's protected-links rule would
// not follow for a plain open either.
// `cause` (when given) gets the reason without the file's name.
bool ResolveWriteTarget(const std::string& fileName, std::string& target, struct stat& st,
                        std::string& reason, std::string* cause = nullptr);

// True when both names lead to one existing file (the same device and inode), through links too.
bool SameFile(const std::string& a, const std::string& b);

} // namespace tally
