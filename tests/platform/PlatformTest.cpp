// The platform layer behaves alike on POSIX and Windows where the engine relies on it: positioned
// reads and writes, new files that must not exist, renames over files still open for reading, taking
// only a free name, telling two names of one file apart from two files, reserved pages, and which
// processes still live (what a killed write's leftover is judged by).
#include "platform/Platform.h"
#include "engine/TallySafeFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tally;

namespace {

class Platform : public ::testing::Test {
  protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("tellary-platform-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary) << bytes;
        return File(name);
    }
    static std::string Read(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

TEST_F(Platform, PositionedReadsAndWritesLeaveTheFilePositionAlone) {
    const std::string name = File("f.bin");
    const int fd = platform::CreateNewFile(name);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "HEADER--body", 12), 12);
    EXPECT_EQ(platform::WriteAt(fd, "header", 6, 0), 6);
    ASSERT_EQ(::write(fd, "+tail", 5), 5); // appends: the positioned write did not move the end
    EXPECT_TRUE(platform::SyncFile(fd));
    ::close(fd);
    EXPECT_EQ(Read(name), "header--body+tail");
    const int in = platform::OpenForReading(name);
    ASSERT_GE(in, 0) << std::strerror(errno);
    char got[8] = {};
    EXPECT_EQ(platform::ReadAt(in, got, 4, 8), 4);
    EXPECT_EQ(std::string(got, 4), "body");
    EXPECT_EQ(platform::ReadAt(in, got, 4, 0), 4); // reads at an offset, not where the last one ended
    EXPECT_EQ(std::string(got, 4), "head");
    EXPECT_EQ(platform::ReadAt(in, got, sizeof got, 17), 0); // at the end
    ::close(in);

    // A second creation of the same name is refused and leaves the file.
    errno = 0;
    EXPECT_LT(platform::CreateNewFile(name), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(name), "header--body+tail");
    EXPECT_LT(platform::OpenForReading(File("absent")), 0);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(Platform, RenamesReplaceOrTakeOnlyAFreeName) {
    const std::string target = Write("target", "old");
    // The target is open for reading meanwhile, as a table being shown is.
    const int reader = platform::OpenForReading(target);
    ASSERT_GE(reader, 0);
    const std::string fresh = Write("new", "new");
    const bool replaced = platform::RenameOver(fresh, target);
#ifndef _WIN32
    EXPECT_TRUE(replaced) << std::strerror(errno);
#endif
    // Windows may refuse to replace a file another handle holds open: the refusal keeps it whole.
    EXPECT_EQ(Read(target), replaced ? "new" : "old");
    char got[3] = {};
    EXPECT_EQ(platform::ReadAt(reader, got, 3, 0), 3);
    EXPECT_EQ(std::string(got, 3), "old"); // the reader keeps the file it opened
    ::close(reader);
    if (!replaced) {
        EXPECT_TRUE(platform::RenameOver(fresh, target)) << std::strerror(errno);
    }
    EXPECT_EQ(Read(target), "new");
    EXPECT_FALSE(fs::exists(File("new")));

    const std::string other = Write("other", "other");
    errno = 0;
    EXPECT_FALSE(platform::MoveToFreeName(other, target));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(Read(target), "new");
    EXPECT_TRUE(platform::MoveToFreeName(other, File("free")));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_EQ(Read(File("free")), "other");
    EXPECT_TRUE(platform::RemoveFile(File("free")));
    EXPECT_FALSE(platform::RemoveFile(File("free")));
}

TEST_F(Platform, SameFileKnowsTwoNamesOfOneFileFromTwoFiles) {
    const std::string a = Write("a", "x"), b = Write("b", "x");
    fs::create_hard_link(a, File("a2"));
    EXPECT_TRUE(platform::SameFile(a, a));
    EXPECT_TRUE(platform::SameFile(a, File("a2")));
    EXPECT_TRUE(platform::SameFile(a, (dir_ / "." / "a").string()));
    EXPECT_FALSE(platform::SameFile(a, b)); // equal bytes, another file
    EXPECT_FALSE(platform::SameFile(a, File("absent")));
}

TEST_F(Platform, FileStatusSaysWhatANameIs) {
    struct stat st {};
    ASSERT_EQ(platform::StatFile(Write("f", "12345"), st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 5);
    ASSERT_EQ(platform::StatFile(dir_.string(), st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(platform::StatFile(File("absent"), st), 0);
    std::string to;
    EXPECT_EQ(platform::ReadLinkStep(File("f"), to), platform::TLinkStep::NotALink);
    EXPECT_EQ(platform::ReadLinkStep(File("absent"), to), platform::TLinkStep::NotALink);
}

TEST_F(Platform, ReservedPagesAreUsableOnlyOnceCommittedAndZeroAfterDecommit) {
    constexpr size_t kPage = 4096, kSize = 64 * kPage;
    auto* base = static_cast<unsigned char*>(platform::ReservePages(kSize));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(platform::CommitPages(base, 4 * kPage));
    std::memset(base, 0xAB, 4 * kPage);
    platform::DecommitPages(base + 2 * kPage, 2 * kPage);
    ASSERT_TRUE(platform::CommitPages(base + 2 * kPage, 8 * kPage));
    EXPECT_EQ(base[kPage], 0xAB);
    EXPECT_EQ(base[2 * kPage], 0); // given back and taken again: zero, as the reader expects
    EXPECT_EQ(base[10 * kPage - 1], 0);
    platform::ReleasePages(base, kSize);
}

TEST(PlatformProcess, ALiveProcessIsAliveAndAGoneOneIsNot) {
    EXPECT_GT(platform::ProcessId(), 0);
    EXPECT_TRUE(platform::ProcessAlive(platform::ProcessId()));
    EXPECT_FALSE(platform::ProcessAlive(0));
    EXPECT_FALSE(platform::ProcessAlive(0x3FFFFFF0)); // beyond any process number in use
}

// A write's temporary file is named after its process: one whose process is gone is what a killed
// write left and goes; one of a live process is a write going on and stays.
TEST_F(Platform, LeftoversOfGoneProcessesGoAndLiveWritesStay) {
    const std::string target = File("notes.dat");
    TTallySafeFile going;
    std::string reason;
    ASSERT_TRUE(going.Begin(target, reason)) << reason;
    std::string live;
    for (const auto& e : fs::directory_iterator(dir_))
        live = e.path().filename().string();
    // <prefix of the target>.<process>.<counter>
    const size_t counter = live.rfind('.');
    ASSERT_NE(counter, std::string::npos) << live;
    const size_t at = live.rfind('.', counter - 1) + 1;
    ASSERT_EQ(live.substr(at, counter - at), std::to_string(platform::ProcessId())) << live;
    // The same name as a process long gone would have given it.
    std::string killed = live.substr(0, at);
    killed += "1073741808.0";
    Write(killed, "half a table");

    RemoveWriteLeftovers(target);
    EXPECT_FALSE(fs::exists(dir_ / killed));
    EXPECT_TRUE(fs::exists(dir_ / live));
    ASSERT_TRUE(going.Write("whole", 5, reason)) << reason;
    ASSERT_TRUE(going.Commit(reason)) << reason;
    EXPECT_EQ(Read(target), "whole");
    EXPECT_FALSE(fs::exists(dir_ / live));
}

} // namespace
