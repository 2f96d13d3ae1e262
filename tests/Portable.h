// What the tests need of the system, the same on POSIX and Windows: environment variables, the
// variable that names the user's data folder (where the user's own tables folder lies), and symbolic
// links, which a Windows test makes where the system lets it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tellary::test {

#ifdef _WIN32
inline constexpr const char* kUserDataVar = "LOCALAPPDATA";
inline void SetEnv(const char* name, const std::string& value) {
    ::_putenv_s(name, value.c_str());
}
// An empty value removes the variable on Windows.
inline void UnsetEnv(const char* name) {
    ::_putenv_s(name, "");
}
// No links here: Wine, which runs these tests, makes links that its own file calls do not follow as
// Windows does, so what a test would see is Wine's and not the program's.
inline bool MakeSymlink(const std::filesystem::path&, const std::filesystem::path&) {
    return false;
}
inline bool IsSymlink(const std::filesystem::path&) {
    return false;
}
#else
inline constexpr const char* kUserDataVar = "XDG_DATA_HOME";
inline void SetEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}
inline void UnsetEnv(const char* name) {
    ::unsetenv(name);
}
inline bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::filesystem::create_symlink(target, link);
    return true;
}
inline bool IsSymlink(const std::filesystem::path& p) {
    return std::filesystem::is_symlink(p);
}
#endif

} // namespace tellary::test
