// The user's own tables folder: which file a table opens from, where the folder is by default, and
// tally-table lookup reading the user's tables before the ones of the current directory.
#include "exchange/UserTables.h"
#include "exchange/TableIo.h"
#include "tests/Portable.h"
#include "tests/exchange/ToolTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace exchange;
using namespace exchange::test;

namespace {

// Sets an environment variable (or unsets it: nullopt) while it lives.
class TEnvVar {
  public:
    TEnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            tellary::test::SetEnv(name, *value);
        else
            tellary::test::UnsetEnv(name);
    }
    ~TEnvVar() {
        if (old_)
            tellary::test::SetEnv(name_, *old_);
        else
            tellary::test::UnsetEnv(name_);
    }
    TEnvVar(const TEnvVar&) = delete;
    TEnvVar& operator=(const TEnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// No test of this program ever reads the real user's tables: their data folder is a scratch one.
class TUserFolderSandbox : public ::testing::Environment {
  public:
    void SetUp() override { tellary::test::SetEnv(tellary::test::kUserDataVar, dir_.File("")); }

  private:
    TScratchDir dir_;
};
const ::testing::Environment* const kSandbox = ::testing::AddGlobalTestEnvironment(new TUserFolderSandbox);

void Table(const std::string& path, const std::string& csv) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ImportCsv(csv, path, {});
}

} // namespace

TEST(UserTables, TheUsersRegularFileWins) {
    TScratchDir dir;
    const std::string mine = dir.File("mine"), bundled = dir.File("bundled");
    Table(mine + "/aba.dat", "ABANumber:9\n021000021\n");
    std::filesystem::create_directories(mine + "/zips.dat"); // a folder is no table
    struct Case {
        std::string bundledDir, userDir, file, expected;
    };
    const Case cases[] = {
        {"", mine, "aba.dat", mine + "/aba.dat"},
        {bundled, mine + "/", "aba.dat", mine + "/aba.dat"},
        {"", mine, "visa.dat", "visa.dat"}, // not in the user's folder: the bare name, current directory
        {bundled, mine, "visa.dat", bundled + "/visa.dat"},
        {"", mine, "zips.dat", "zips.dat"},
        {"", "", "aba.dat", "aba.dat"},
        {"", dir.File("missing"), "aba.dat", "aba.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDir + " " + c.file);
        EXPECT_EQ(TablePath(c.bundledDir, c.userDir, c.file), c.expected);
    }
    // A link to a table counts as the table.
    if (tellary::test::MakeSymlink(mine + "/aba.dat", mine + "/mc.dat")) {
        EXPECT_EQ(TablePath("", mine, "mc.dat"), mine + "/mc.dat");
    }
}

#ifdef _WIN32
TEST(UserTables, DefaultFolderIsInTheLocalApplicationData) {
    TEnvVar local("LOCALAPPDATA", "C:\\Users\\someone\\AppData\\Local\\");
    EXPECT_EQ(DefaultUserTablesDir(), "C:/Users/someone/AppData/Local/Vorn Software/Tellary/tables");
}
#else
TEST(UserTables, DefaultFolderFollowsXdgDataHome) {
    {
        TEnvVar xdg("XDG_DATA_HOME", "/srv/data");
        EXPECT_EQ(DefaultUserTablesDir(), "/srv/data/Vorn Software/Tellary/tables");
    }
    for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
        TEnvVar xdg("XDG_DATA_HOME", empty ? std::optional<std::string>(empty) : std::nullopt);
        TEnvVar home("HOME", "/home/someone/");
        EXPECT_EQ(DefaultUserTablesDir(), "/home/someone/.local/share/Vorn Software/Tellary/tables");
    }
}
#endif

TEST(UserTables, SampleCommentsAreKnown) {
    EXPECT_TRUE(IsSampleComment("Sample rows only: build the real table with tally-table import-fedach"));
    EXPECT_FALSE(IsSampleComment(""));
    EXPECT_FALSE(IsSampleComment("FedACH participant directory, imported 2026-12-13"));
}

// lookup reads each table from the user's folder when it holds it, else from the current directory.
TEST(UserTables, LookupReadsTheUsersTablesFirst) {
    TScratchDir cwd, mine;
    Table(cwd.File("aba.dat"), "ABANumber:9,BankName:s40\n021000021,SAMPLE ROW\n");
    Table(cwd.File("zips.dat"), "City:S,State:2,ZiP:5\nNew York,NY,10001\n");
    Table(mine.File("aba.dat"), "ABANumber:9,BankName:s40\n021000021,REAL BANK\n");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.File(""));
    const TRunResult given = RunTool({"lookup", "--tables", mine.File(""), "021000021"});
    const TRunResult after = RunTool({"lookup", "10001", "--tables", mine.File("")});
    const TRunResult none = RunTool({"lookup", "021000021"});
    TRunResult byDefault;
    {
        TScratchDir data;
        Table(data.File("Vorn Software/Tellary/tables/aba.dat"),
              "ABANumber:9,BankName:s40\n021000021,XDG BANK\n");
        TEnvVar xdg(tellary::test::kUserDataVar, data.File(""));
        byDefault = RunTool({"lookup", "021000021"});
    }
    const TRunResult twice = RunTool({"lookup", "--tables", "a", "--tables", "b", "1"});
    const TRunResult bare = RunTool({"lookup", "021000021", "--tables"});
    std::filesystem::current_path(old);

    EXPECT_EQ(given.Code, 0);
    EXPECT_NE(given.Out.find("aba.dat: 021000021,REAL BANK\n"), std::string::npos) << given.Out;
    EXPECT_EQ(given.Out.find("SAMPLE ROW"), std::string::npos);
    // The tables the user's folder lacks come from the current directory.
    EXPECT_EQ(after.Code, 0);
    EXPECT_NE(after.Out.find("zips.dat: New York,NY,10001\n"), std::string::npos) << after.Out;
    EXPECT_NE(none.Out.find("aba.dat: 021000021,SAMPLE ROW\n"), std::string::npos) << none.Out;
    EXPECT_NE(byDefault.Out.find("aba.dat: 021000021,XDG BANK\n"), std::string::npos) << byDefault.Out;
    EXPECT_EQ(twice.Code, 2);
    EXPECT_EQ(bare.Code, 2);
}

// The bundled tables are looked for in the working folder, then beside the program, then in the
// installed tables folder, each folder once; the user's folder comes before all of them.
TEST(UserTables, BundledTablesAreFoundHereThenBesideTheProgramThenInstalled) {
    TScratchDir cwd, program, installed, mine;
    Table(cwd.File("aba.dat"), "ABANumber:9\n021000021\n");
    for (const TScratchDir* d : {&program, &installed})
        for (const char* f : {"aba.dat", "zips.dat"})
            Table(d->File(f), "ABANumber:9\n021000021\n");
    Table(installed.File("mc.dat"), "ABANumber:9\n021000021\n");
    Table(mine.File("zips.dat"), "ABANumber:9\n021000021\n");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.File(""));
    const std::vector<std::string> dirs = BundledTableDirs(program.File(""), installed.File(""));
    const std::vector<std::string> twice = BundledTableDirs(cwd.File(""), installed.File(""));
    const std::vector<std::string> running = BundledTableDirs({}, installed.File(""));
    struct Case {
        std::string userDir, file, expected;
    };
    const Case cases[] = {
        {"", "aba.dat", "aba.dat"},
        {"", "zips.dat", program.File("zips.dat")},
        {"", "mc.dat", installed.File("mc.dat")},
        {"", "visa.dat", "visa.dat"}, // nowhere: the bare name, which fails against the working folder
        {mine.File(""), "zips.dat", mine.File("zips.dat")},
        {mine.File(""), "aba.dat", "aba.dat"},
    };
    std::vector<std::string> found;
    for (const Case& c : cases)
        found.push_back(FindTablePath(dirs, c.userDir, c.file));
    std::filesystem::current_path(old);

    EXPECT_EQ(dirs, (std::vector<std::string>{"", program.File(""), installed.File("")}));
    // The program started in its own folder looks there once.
    EXPECT_EQ(twice, (std::vector<std::string>{"", installed.File("")}));
    // Without a folder given, the running program's own.
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(std::filesystem::path(running[1]), std::filesystem::path(RunningProgramDir()));
    for (size_t k = 0; k < found.size(); ++k)
        EXPECT_EQ(found[k], cases[k].expected) << cases[k].file;
    EXPECT_TRUE(InstalledTablesDir().ends_with("/vorn-tellary")) << InstalledTablesDir();
}

#ifdef TALLY_TABLE_PROGRAM
// The tool itself, started in a folder without tables and with an empty user folder, finds the bundled
// tables beside itself.
TEST(UserTables, TheToolFindsItsTablesFromAnyFolder) {
    TScratchDir empty, data;
#ifdef _WIN32
    const std::string command = "cd /d \"" + empty.File("") + "\" && set \"LOCALAPPDATA=" + data.File("") +
                                "\" && \"" + TALLY_TABLE_PROGRAM + "\" lookup 10001 > \"" +
                                data.File("out.txt") + "\" 2>&1";
#else
    const std::string command = "cd '" + empty.File("") + "' && XDG_DATA_HOME='" + data.File("") + "' '" +
                                TALLY_TABLE_PROGRAM + "' lookup 10001 > '" + data.File("out.txt") + "' 2>&1";
#endif
    const int status = std::system(command.c_str());
    const std::string out = ReadBytes(data.File("out.txt"));
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("zips.dat: "), std::string::npos) << out;
}
#endif
