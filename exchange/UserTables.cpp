// Where the user's own tables are, and which file a table opens from.
#include "exchange/UserTables.h"

#include "platform/Platform.h"

#include <algorithm>
#include <filesystem>

#ifndef TELLARY_TABLE_DIR
// Used only when the build does not define TELLARY_TABLE_DIR, so a build can point the installed
// tables elsewhere at compile time.
#define TELLARY_TABLE_DIR "/usr/local/share/vorn-tellary"
#endif

namespace exchange {

namespace {

std::string Joined(std::string_view dir, std::string_view name) {
    std::string path(dir);
    // A separator is added only when the folder is not empty and does not already end in one:
    // Joined("tables/", "aba.dat") and Joined("tables", "aba.dat") both give "tables/aba.dat", and
    // Joined("", "aba.dat") gives the bare name.
    if (!path.empty() && !tally::platform::IsSeparator(path.back())) path += '/';
    return path + std::string(name);
}

} // namespace

std::string DefaultUserTablesDir() {
    return tally::platform::UserDataDir() + "/Vorn Software/Tellary/tables";
}

std::string TablePath(std::string_view bundledDir, std::string_view userDir, std::string_view fileName) {
    if (!userDir.empty()) {
        std::string mine = Joined(userDir, fileName);
        std::error_code ec;
        // The error_code overload does not throw: a missing or unreadable user folder just counts
        // as having no copy, and the lookup falls through to the bundled table.
        if (std::filesystem::is_regular_file(mine, ec)) return mine;
    }
    // The bundled path is returned without checking that it exists; opening it reports a missing
    // table.
    return bundledDir.empty() ? std::string(fileName) : Joined(bundledDir, fileName);
}

std::string InstalledTablesDir() {
    return TELLARY_TABLE_DIR;
}

std::string RunningProgramDir() {
    return tally::platform::ProgramDir();
}

std::vector<std::string> BundledTableDirs(std::string_view programDir, std::string_view installedDir) {
    namespace fs = std::filesystem;
    std::vector<std::string> dirs;
    std::vector<fs::path> seen;
    // Each folder once, by its one name (links resolved where it exists): the working folder and the
    // program's own are often the same.
    auto add = [&](const fs::path& dir, std::string entry) {
        if (dir.empty()) return;
        std::error_code ec;
        // weakly_canonical resolves links in whatever part of the path exists. On any error the
        // lexically normalised path stands in, so "./" and "." still compare equal.
        fs::path identity = fs::weakly_canonical(fs::absolute(dir, ec), ec);
        if (ec) identity = dir.lexically_normal();
        if (std::find(seen.begin(), seen.end(), identity) != seen.end()) return;
        seen.push_back(identity);
        dirs.push_back(std::move(entry));
    };
    // The working folder is entered as an empty string, which FindTablePath reads as "try the bare
    // name".
    add(fs::path("."), std::string());
    const std::string program = programDir.empty() ? RunningProgramDir() : std::string(programDir);
    add(fs::path(program), program);
    add(fs::path(installedDir), std::string(installedDir));
    return dirs;
}

std::string FindTablePath(const std::vector<std::string>& bundledDirs, std::string_view userDir,
                          std::string_view fileName) {
    // With an empty bundled folder, TablePath returns the bare name unless the user's copy exists,
    // so any other result is the user's file.
    if (std::string mine = TablePath({}, userDir, fileName); mine != fileName) return mine;
    for (const std::string& dir : bundledDirs) {
        if (dir.empty()) {
            std::error_code ec;
            // Here the name is checked with exists rather than is_regular_file, as it is for the
            // other bundled folders.
            if (std::filesystem::exists(std::string(fileName), ec)) return std::string(fileName);
            continue;
        }
        std::string path = Joined(dir, fileName);
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return path;
    }
    return std::string(fileName);
}

bool IsSampleComment(std::string_view comment) {
    constexpr std::string_view kSample = "Sample rows only";
    // substr clamps to the comment's length, so a comment shorter than the marker compares unequal
    // and is not taken as a sample. Only the opening of the comment has to match.
    return comment.substr(0, kSample.size()) == kSample;
}

} // namespace exchange
