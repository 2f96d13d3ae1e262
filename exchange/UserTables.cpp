// Where the user's own tables are, and which file a table opens from.
#include "exchange/UserTables.h"

#include <cstdlib>
#include <filesystem>

namespace exchange {

namespace {

std::string Joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!path.empty() && path.back() != '/') path += '/';
    return path + std::string(name);
}

// The home folder as the program's toolkit takes it: $HOME tidied up, or the root when it is empty.
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "/";
    std::string clean = std::filesystem::path(home).lexically_normal().string();
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    return clean;
}

} // namespace

std::string DefaultUserTablesDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string base = xdg && *xdg ? std::string(xdg) : HomeDir() + "/.local/share";
    return base + "/Vorn Software/Tellary/tables";
}

std::string TablePath(std::string_view bundledDir, std::string_view userDir, std::string_view fileName) {
    if (!userDir.empty()) {
        std::string mine = Joined(userDir, fileName);
        std::error_code ec;
        if (std::filesystem::is_regular_file(mine, ec)) return mine;
    }
    return bundledDir.empty() ? std::string(fileName) : Joined(bundledDir, fileName);
}

bool IsSampleComment(std::string_view comment) {
    constexpr std::string_view kSample = "Sample rows only";
    return comment.substr(0, kSample.size()) == kSample;
}

} // namespace exchange
