// tally-table and protected tables: protect and unprotect through the safe save, passwords from a file
// or standard input, info showing protection, and the engine's text for a wrong password.
#include "tests/exchange/ToolTestSupport.h"

using namespace exchange::test;

namespace {

const char* kCsv = "Code:5,Name:s40,N:i\nA1,First name,1\nB2,Second,2\n";
const char* kWrong = "Error opening table: Invalid password. Table cannot be open\n";

TEST(TableTool, ProtectExportAndUnprotect) {
    TScratchDir dir;
    const std::string table = dir.File("t.dat");
    ASSERT_EQ(RunTool({"import", dir.Write("in.csv", kCsv), table}).Code, 0);
    const std::string pwFile = dir.Write("pw.txt", "horse battery\nignored second line\n");

    auto r = RunTool({"protect", table, "--password-file", pwFile});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ReadBytes(table)[4], 'P');
    EXPECT_EQ(ReadBytes(table).find("First name"), std::string::npos);

    r = RunTool({"info", table, "--password-stdin"}, "horse battery\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("Protected:   yes"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Records:     2"), std::string::npos) << r.Out;

    r = RunTool({"export", table, "--password-file", pwFile});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, kCsv);

    // Without the password, or with a wrong one, every reading command gives the engine's text.
    for (const auto& args : std::vector<std::vector<std::string>>{{"export", table},
                                                                  {"info", table},
                                                                  {"export", table, "--password-stdin"},
                                                                  {"unprotect", table}}) {
        r = RunTool(args, "horse\n");
        EXPECT_EQ(r.Code, 1) << args[0];
        EXPECT_EQ(r.Err, kWrong) << args[0];
    }

    r = RunTool({"unprotect", table, "--password-stdin"}, "horse battery\r\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    r = RunTool({"info", table});
    EXPECT_NE(r.Out.find("Protected:   no"), std::string::npos) << r.Out;
    EXPECT_EQ(RunTool({"export", table}).Out, kCsv);
}

TEST(TableTool, PasswordOptionMistakes) {
    TScratchDir dir;
    const std::string table = dir.File("t.dat");
    ASSERT_EQ(RunTool({"import", dir.Write("in.csv", kCsv), table}).Code, 0);
    const std::string before = ReadBytes(table);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int code;
        std::string err; // the start of the error output
    };
    const std::vector<Case> cases = {
        {{"protect", table, "--password-file", dir.File("none.txt")}, "", 1, "Cannot read password file "},
        {{"protect", table, "--password-file", dir.Write("empty.txt", "")}, "", 1, "Password file "},
        {{"protect", table, "--password-stdin"}, "", 1, "No password on standard input\n"},
        {{"protect", table, "--password-stdin"}, "\n", 2, "tally-table: protect: the new password is empty"},
        {{"protect", table}, "", 2, "tally-table: protect: give the new password with --password-file"},
        {{"info", table, "--password-stdin", "--password-file", "x"},
         "p\n",
         2,
         "tally-table: info: --password-file and --password-stdin exclude each other"},
    };
    for (const Case& c : cases) {
        auto r = RunTool(c.args, c.input);
        EXPECT_EQ(r.Code, c.code) << c.err;
        EXPECT_EQ(r.Err.substr(0, c.err.size()), c.err);
    }
    EXPECT_EQ(ReadBytes(table), before) << "no failed command touches the table";
}

} // namespace
