// tally-table and protected tables: protect and unprotect through the safe save, passwords from a file
// or standard input, info showing protection, and the engine's text for a wrong password.
#include "engine/TallyTbl.h"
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
        EXPECT_EQ(r.Err, table + ": " + kWrong) << args[0];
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
        {{"protect", table, "--password-stdin"}, "\n", 1, "protect: the new password is empty\n"},
        {{"protect", table}, "", 2, "tally-table: protect: give the new password with --password-file"},
        // A line without end (a file such as /dev/zero) is refused after its limit, not read for ever.
        {{"protect", table, "--password-file", "/dev/zero"},
         "",
         1,
         "The password line of /dev/zero is longer than 4096 characters\n"},
        {{"protect", table, "--password-stdin"},
         std::string(5000, 'p'),
         1,
         "The password line of standard input is longer than 4096 characters\n"},
        {{"info", table, "--password-stdin", "--password-file", "x"},
         "p\n",
         2,
         "tally-table: info: --password-file and --password-stdin exclude each other"},
    };
    for (const Case& c : cases) {
        auto r = RunTool(c.args, c.input);
        EXPECT_EQ(r.Code, c.code) << c.err;
        EXPECT_EQ(r.Err.substr(0, c.err.size()), c.err);
        if (c.code == 1) {
            EXPECT_EQ(r.Err.find("Usage:"), std::string::npos) << "a tool error is one line";
        }
    }
    EXPECT_EQ(ReadBytes(table), before) << "no failed command touches the table";
}

// A password is the same Windows-1252 bytes whether the tool reads it (UTF-8) or the program's dialog
// turns the typed text into engine text: a table protected by either opens in the other.
TEST(TableTool, PasswordsAreWindows1252Text) {
    TScratchDir dir;
    const std::string table = dir.File("t.dat");
    ASSERT_EQ(RunTool({"import", dir.Write("in.csv", kCsv), table}).Code, 0);
    auto r = RunTool({"protect", table, "--password-stdin"}, "p\xC3\xA4sswort\n"); // "pässwort" in UTF-8
    ASSERT_EQ(r.Code, 0) << r.Err;

    tally::TTallySession::Instance().ClearPasswords();
    auto opens = [&](const std::string& enginePassword) {
        tally::TTallyTable t("T");
        t.SetTableName(table);
        t.SetPassword(enginePassword);
        bool ok = true;
        try {
            t.Open();
        } catch (const std::exception&) {
            ok = false;
        }
        t.SetPassword("");
        tally::TTallySession::Instance().ClearPasswords();
        return ok;
    };
    EXPECT_TRUE(opens("p\xE4sswort")) << "the dialog's text for the typed pässwort";
    EXPECT_FALSE(opens("p\xC3\xA4sswort")) << "not the UTF-8 bytes";

    // Protected by the engine with the dialog's text, read by the tool with the same typed password.
    {
        tally::TTallyTable t("T");
        t.SetTableName(table);
        t.SetPassword("p\xE4sswort");
        t.Open();
        t.SetPassword("\xC4rger\x80"); // "Ärger€"
        t.SaveChanges();
        t.SetPassword("");
        tally::TTallySession::Instance().ClearPasswords();
    }
    r = RunTool({"export", table, "--password-stdin"}, "\xC3\x84rger\xE2\x82\xAC\n");
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, kCsv);
    // A password file saved with a byte-order mark reads the same.
    r = RunTool({"export", table, "--password-file",
                 dir.Write("bom.txt", "\xEF\xBB\xBF\xC3\x84rger\xE2\x82\xAC\r\n")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, kCsv);

    // A character without a Windows-1252 form is refused, never keyed as something else.
    const std::string before = ReadBytes(table);
    for (const auto& args : std::vector<std::vector<std::string>>{{"protect", table, "--password-stdin"},
                                                                  {"unprotect", table, "--password-stdin"},
                                                                  {"info", table, "--password-stdin"}}) {
        r = RunTool(args, "\xE6\x97\xA5\xE6\x9C\xAC\n"); // "日本"
        EXPECT_EQ(r.Code, 1) << args[0];
        EXPECT_EQ(r.Err,
                  "The password cannot be used: character \"\xE6\x97\xA5\" (U+65E5) has no Windows-1252 "
                  "form\n")
            << args[0];
    }
    EXPECT_EQ(ReadBytes(table), before);
}

// Protecting a table that is protected already needs its current password, which only the terminal
// gives; without one the tool says so.
TEST(TableTool, ProtectingAProtectedTableAsksForTheCurrentPassword) {
    TScratchDir dir;
    const std::string table = dir.File("t.dat");
    ASSERT_EQ(RunTool({"import", dir.Write("in.csv", kCsv), table}).Code, 0);
    ASSERT_EQ(RunTool({"protect", table, "--password-stdin"}, "first\n").Code, 0);
    const std::string before = ReadBytes(table);
    auto r = RunTool({"protect", table, "--password-stdin"}, "second\n");
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, table + " is protected already: protect needs its current password, asked at the "
                             "terminal (or unprotect the table first)\n");
    EXPECT_EQ(ReadBytes(table), before);
    // Unprotected first, it takes the new one.
    ASSERT_EQ(RunTool({"unprotect", table, "--password-stdin"}, "first\n").Code, 0);
    ASSERT_EQ(RunTool({"protect", table, "--password-stdin"}, "second\n").Code, 0);
    EXPECT_EQ(RunTool({"export", table, "--password-stdin"}, "second\n").Out, kCsv);
}

} // namespace
