// The table tool's info, import and export commands, run in-process over temporary files.
#include "exchange/TableIo.h"
#include "exchange/UserTables.h"
#ifndef _WIN32
#include "tests/FullDisk.h"
#endif
#include "tests/Portable.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"
#include "engine/Win1252.h"
#include "exchange/Csv.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

using namespace exchange;
using namespace exchange::test;

namespace {

// Loads an image straight through the record store, to look at the stored forms.
void LoadStore(const std::string& file, tally::TTallyCursor& store) {
    std::string image = ReadBytes(file);
    std::string reason;
    ASSERT_TRUE(store.LoadFromBuffer(reinterpret_cast<const uint8_t*>(image.data()), image.size(), reason))
        << reason;
}

template <class T> T StoredAt(const tally::TTallyCursor& store, size_t rec, const char* field) {
    int f = store.FindField(field);
    EXPECT_GE(f, 0) << field;
    return tally::ReadAt<T>(store.Records()[rec]->Data + store.Fields()[static_cast<size_t>(f)].Offset);
}

// Every field type, with its extremes and with zero/empty values, in the form export writes.
std::string CanonicalCsv() {
    std::string longText(8191, 'x');
    return "Short:A,Empty:0,Wide:Z,Text:s40,Long:s9000,Small:l,Int:i,Large:e,Flag:b,Real:f,Money:c,Day:d,"
           "Clock:v,Stamp:t,Seq:a,Memo:m,Rich:r,Bytes:o,Picture:g\n"
           // Windows-1252 letters (e acute, euro, curly quotes, z caron) in every text kind.
           "Caf\xC3\xA9 \xE2\x82\xAC,,ABCDEFGHIJKLMNOPQRSTUVWXYZ123456789,\"say \"\"hi\"\", "
           "\xE2\x80\x9Cok\xE2\x80\x9D\","
           "" +
           longText +
           ",32767,2147483647,9223372036854775807,true,0.1,19.99,9999-12-31,23:59:59.999,"
           "9999-12-31T23:59:59.999,1,\"line1\r\nline2\nline3, \"\"end\"\"\",{\\rtf1 "
           "\xC5\xBE},AAEC/w==,iVBORw0KGgo=\n"
           "\" lead\",,x,\"trail "
           "\",y,-32768,-2147483648,-9223372036854775808,false,5e-324,-2.5,0001-01-01,00:00:00.001,"
           "0001-01-01T00:00:00.001,2,m,r,AA==,/w==\n"
           "z,,,,,0,0,0,false,1e+300,123456789.125,2024-02-29,12:30:00,2024-02-29T12:00:00,3,,,,\n"
           ",,,,,0,0,0,false,0,0,,,,4,,,,\n";
}

TEST(ImportExport, EveryFieldTypeRoundTripsByteForByte) {
    TScratchDir dir;
    std::string csv = CanonicalCsv();
    auto imported =
        RunTool({"import", dir.Write("in.csv", csv), dir.File("t.dat"), "--comment", "Sample \xC3\xA9"});
    ASSERT_EQ(imported.Code, 0) << imported.Err;

    auto exported = RunTool({"export", dir.File("t.dat")});
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    EXPECT_EQ(exported.Out, csv);

    // The stored forms are the image's, not merely something that reads back.
    tally::TTallyCursor store;
    LoadStore(dir.File("t.dat"), store);
    EXPECT_EQ(store.TableComment, "Sample \xE9");
    ASSERT_EQ(store.Records().size(), 4u);
    EXPECT_EQ(StoredAt<int16_t>(store, 0, "Flag"), -1);
    EXPECT_EQ(StoredAt<int32_t>(store, 1, "Day"), 1);
    EXPECT_EQ(StoredAt<int32_t>(store, 1, "Clock"), 1);
    EXPECT_EQ(StoredAt<double>(store, 1, "Stamp"), 86400001.0);
    EXPECT_EQ(StoredAt<int32_t>(store, 3, "Day"), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(store.Records()[0]->Data + store.Fields()[0].Offset),
                 "Caf\xE9 \x80");
}

TEST(ImportExport, AcceptsOtherInputFormsAndWritesCanonicalOnes) {
    struct TCase {
        const char* Type;
        const char* In;
        const char* Out;
    };
    const TCase cases[] = {
        {"b", "YES", "true"},  {"b", "No", "false"},
        {"b", "1", "true"},    {"b", "0", "false"},
        {"b", "TRUE", "true"}, {"b", "", "false"},
        {"f", "1.50", "1.5"},  {"f", "1E3", "1000"},
        {"c", "", "0"},        {"i", "007", "7"},
        {"i", "", "0"},        {"v", "12:00:00.000", "12:00:00"},
        {"v", "00:00:00", ""}, {"t", "2024-01-01T00:00:00.000", "2024-01-01T00:00:00"},
    };
    // One column per case, in one CSV with a byte-order mark and CR LF line ends.
    std::string header, row, expectedHeader, expectedRow;
    for (size_t k = 0; k < std::size(cases); ++k) {
        std::string sep = k ? "," : "";
        header += sep + "C" + std::to_string(k) + ":" + cases[k].Type;
        row += sep + cases[k].In;
        expectedRow += sep + cases[k].Out;
    }
    TScratchDir dir;
    std::string file = dir.Write("in.csv", "\xEF\xBB\xBF" + header + ",S:s\r\n" + row + ",\r\n");
    ASSERT_EQ(RunTool({"import", file, dir.File("t.dat")}).Code, 0);
    auto exported = RunTool({"export", dir.File("t.dat")});
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    EXPECT_EQ(exported.Out, header + ",S:s100\n" + expectedRow + ",\n");
}

TEST(ImportExport, ImportErrorsNameTheLineAndFieldAndWriteNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "the CSV has no header line"},
        {"A:i\n1\n2,3\n", "line 3: 2 cells, the header has 1"},
        {"A:i,B:q\n", "line 1: field B: unknown type \"q\""},
        {"A:s10\n",
         "line 1: field A: a string of length 10 is a short string: write type \"A\" instead of \"s10\""},
        {"A:i,a:d\n", "line 1: field name \"a\" appears twice (names are compared without regard to case)"},
        {"N:s40\nfine\nH\xC4\x81na\n",
         "line 3, field N: character \"\xC4\x81\" (U+0101) has no Windows-1252 form"},
        {"N:i,M:m\n1,\"two\nlines \xF0\x9F\x98\x80\"\n",
         "line 2, field M: character \"\xF0\x9F\x98\x80\" (U+1F600) has no Windows-1252 form"},
        {"A:5\nabcde\nabcdef\n", "line 3, field A: text of 6 characters is longer than the field's 5"},
        {"A:5\n\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\n", ""}, // 5 characters fit
        {"A:s40\n" + std::string(41, 'x') + "\n",
         "line 2, field A: text of 41 characters is longer than the field's 40"},
        {"A:s9000\n" + std::string(8192, 'x') + "\n",
         "line 2, field A: text of 8192 characters is longer than the field's 8191 (the most a string field "
         "holds)"},
        {"A:l\n32768\n", "line 2, field A: 32768 is out of range for a small integer (-32768 to 32767)"},
        {"A:i\n-2147483649\n",
         "line 2, field A: -2147483649 is out of range for an integer (-2147483648 to 2147483647)"},
        {"A:e\n9223372036854775808\n",
         "line 2, field A: 9223372036854775808 is out of range for a large integer"},
        {"A:i\n1.5\n", "line 2, field A: \"1.5\" is not a decimal integer"},
        {"A:i\n+1\n", "line 2, field A: \"+1\" is not a decimal integer"},
        {"A:f\n1,5\n", "line 2: 2 cells, the header has 1"},
        {"A:f\n1e999\n", "line 2, field A: 1e999 is out of range for a double"},
        {"A:d\n2023-02-29\n", "line 2, field A: \"2023-02-29\" is not a date YYYY-MM-DD"},
        {"A:d\n2023-2-28\n", "is not a date YYYY-MM-DD"},
        {"A:v\n24:00:00\n", "line 2, field A: \"24:00:00\" is not a time HH:MM:SS or HH:MM:SS.mmm"},
        {"A:t\n2024-01-01 10:00:00\n", "is not a date-time YYYY-MM-DDTHH:MM:SS[.mmm]"},
        {"A:b\nmaybe\n", "line 2, field A: \"maybe\" is not a boolean (true/false, yes/no, 1/0)"},
        {"A:o\nnot base64\n", "line 2, field A: binary value is not valid base64"},
        {"A:i\n\"unclosed\n", "line 2: quoted cell is not closed"},
    };
    for (const auto& [csv, message] : cases) {
        TScratchDir dir;
        auto r = RunTool({"import", dir.Write("in.csv", csv), dir.File("t.dat")});
        if (message.empty()) {
            EXPECT_EQ(r.Code, 0) << csv << r.Err;
            continue;
        }
        EXPECT_EQ(r.Code, 1) << csv;
        EXPECT_NE(r.Err.find(message), std::string::npos) << "got: " << r.Err << "want: " << message;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat"))) << csv;
    }
}

// Text in another encoding and control characters the table cannot take: one line naming the CSV and
// saying what is wrong, with the characters shown rather than echoed (a NUL would cut the line short).
TEST(ImportExport, ForeignEncodingsAndControlCharactersAreNamed) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE"s + "A\0:\0i\0\n\0"s, " is UTF-16, not UTF-8"},
        {"\xFE\xFF"s + "\0A\0:\0i\0\n"s, " is UTF-16, not UTF-8"},
        {"A\0:\0i\0\n\0"s, " is UTF-16, not UTF-8"},
        {"\0A\0:\0i\0\n"s, " is UTF-16, not UTF-8"},
        {"\xFF\xFE\0\0"s + "A\0\0\0"s, " is UTF-32, not UTF-8"},
        {"\0\0\0A\0\0\0:"s, " is UTF-32, not UTF-8"},
        {"Na\x01me:i\n1\n"s, ": line 1: header cell \"Na\\x01me:i\" contains a control character (\\x01)"},
        {"Name:s1\0\0\n"s,
         ": line 1: header cell \"Name:s1\\x00\\x00\" contains a control character (\\x00)"},
        {"Na\tme:i\n"s, ": line 1: header cell \"Na\\x09me:i\" contains a control character (\\x09)"},
        {"Name:i\x1B[2J\n"s, ": line 1: header cell \"Name:i\\x1B[2J\" contains a control character (\\x1B)"},
        {"A:i\n1\x02\n"s, ": line 2, field A: \"1\\x02\" is not a decimal integer"},
        {"A:d\n\0\n"s, ": line 2, field A: \"\\x00\" is not a date YYYY-MM-DD"},
        {"S:s40\nab\0c\n"s, ": line 2, field S: text contains the character U+0000"},
        {"\xEF\xBB\xBF"
         "A:i\n1\n"s,
         ""},                           // a UTF-8 mark is skipped
        {"S:s40\n\"a\x01\tb\"\n"s, ""}, // control characters other than NUL are text like any other
    };
    for (const auto& [csv, message] : cases) {
        TScratchDir dir;
        const std::string in = dir.Write("in.csv", csv);
        auto r = RunTool({"import", in, dir.File("t.dat")});
        if (message.empty()) {
            EXPECT_EQ(r.Code, 0) << r.Err;
            continue;
        }
        EXPECT_EQ(r.Code, 1) << message;
        EXPECT_EQ(r.Err, in + message + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat"))) << message;
    }
    // The directory importers read the same way.
    TScratchDir dir;
    const std::string utf16 = dir.Write("fedach.txt", "\xFF\xFE"s + "0\0"s + "1\0"s);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"import-fedach", utf16, dir.File("t.dat"), "--as", "aba"},
          std::vector<std::string>{"import-fedwire", utf16, dir.File("t.dat")}}) {
        auto r = RunTool(args);
        EXPECT_EQ(r.Code, 1) << args[0];
        EXPECT_EQ(r.Err, utf16 + " is UTF-16, not UTF-8\n") << args[0];
    }
}

TEST(ImportExport, FailedImportLeavesAnExistingTableAlone) {
    TScratchDir dir;
    ASSERT_EQ(RunTool({"import", dir.Write("good.csv", "A:i\n1\n"), dir.File("t.dat")}).Code, 0);
    std::string before = ReadBytes(dir.File("t.dat"));
    EXPECT_EQ(RunTool({"import", dir.Write("bad.csv", "A:i\n2\nx\n"), dir.File("t.dat")}).Code, 1);
    EXPECT_EQ(ReadBytes(dir.File("t.dat")), before);
}

#ifndef _WIN32 // a small file system of its own, mounted for the test
// On a full disk every command that writes fails with one line naming the file and the system's
// reason, and the file that was there stays as it was.
TEST(ImportExport, AFullDiskKeepsEveryOutputAsItWas) {
    TScratchDir dir;
    const std::string full = dir.File("full");
    std::filesystem::create_directories(full);
    tellary::test::TFullDisk disk(full);
    const std::string table = full + "/t.dat", csv = full + "/t.csv";
    ASSERT_EQ(RunTool({"import", dir.Write("old.csv", "A:i\n1\n"), table}).Code, 0);
    ASSERT_EQ(RunTool({"export", table, "--output", csv}).Code, 0);
    const std::string oldTable = ReadBytes(table), oldCsv = ReadBytes(csv);
    const std::string input = dir.Write("new.csv", "A:i\n2\n3\n");
    const std::string password = dir.Write("pw", "secret\n");
    ASSERT_TRUE(disk.Fill());
    const std::string why = std::strerror(disk.Mounted() ? ENOSPC : EFBIG);
    const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
        {{"import", input, table}, table},
        {{"export", table, "--output", csv}, csv},
        {{"protect", table, "--password-file", password}, table},
    };
    for (const auto& [args, file] : commands) {
        SCOPED_TRACE(args[0]);
        const TRunResult r = RunTool(args);
        EXPECT_EQ(r.Code, 1);
        EXPECT_NE(r.Err.find(file), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(why), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    disk.MakeRoom();
    EXPECT_EQ(ReadBytes(table), oldTable);
    EXPECT_EQ(ReadBytes(csv), oldCsv);
}
#endif

// A definition the reader would refuse fails the import and keeps the table that was there.
TEST(ImportExport, UnreadableDefinitionsNeverReplaceATable) {
    TScratchDir dir;
    ASSERT_EQ(RunTool({"import", dir.Write("good.csv", "A:i\n1\n"), dir.File("t.dat")}).Code, 0);
    const std::string before = ReadBytes(dir.File("t.dat"));
    for (const char* header : {"Code:s1000000000", "Code:s4294967295"}) {
        auto r =
            RunTool({"import", dir.Write("bad.csv", std::string(header) + "\nabc\n"), dir.File("t.dat")});
        EXPECT_EQ(r.Code, 1) << header;
        EXPECT_EQ(r.Out, "") << header;
        EXPECT_NE(r.Err, "") << header;
        EXPECT_EQ(ReadBytes(dir.File("t.dat")), before) << header;
    }
}

// A pipe or a directory in place of a file is refused at once, by name; reading it would block or fail
// without saying why.
TEST(ImportExport, InputsThatAreNotFilesAreRefusedByName) {
    TScratchDir dir;
    const std::string folder = dir.File("folder");
    std::filesystem::create_directory(folder);
    std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"info", folder}, folder + " is a directory\n"},
        {{"import", folder, dir.File("t.dat")}, folder + " is a directory\n"},
    };
#ifndef _WIN32
    const std::string fifo = dir.File("pipe.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({{"info", fifo}, fifo + " is not a regular file\n"});
    cases.push_back({{"export", fifo}, fifo + " is not a regular file\n"});
    cases.push_back({{"import", fifo, dir.File("t.dat")}, fifo + " is not a regular file\n"});
#else
    cases.push_back({{"info", "NUL"}, "NUL is not a regular file\n"}); // Windows' null device
    cases.push_back({{"import", "NUL", dir.File("t.dat")}, "NUL is not a regular file\n"});
#endif
    for (const auto& [args, message] : cases) {
        auto r = RunTool(args);
        EXPECT_EQ(r.Code, 1) << args[0] << " " << args[1];
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat")));
}

// Every writer of the tool refuses a target that is not a regular file (a pipe, a device node, through
// a link too), an output that is one of the command's own inputs (by any name), and a link someone
// else left in a shared sticky folder; each refusal is one line naming the file, and nothing changes.
TEST(ImportExport, WritersRefuseSpecialTargetsTheirOwnInputsAndStrangersLinks) {
    TScratchDir dir;
    const std::string csv = dir.Write("c.csv", "Name:s40\nfirst\n");
    ASSERT_EQ(RunTool({"import", csv, dir.File("t.dat")}).Code, 0);
    const std::string table = dir.File("t.dat"),
                      fedach = dir.Write("fedwire.txt", "021000021" + std::string(92, ' ') + "\n");
    const std::string csvLink = dir.File("c-link.csv"), hardLink = dir.File("t-hard.dat");
    const bool links = tellary::test::MakeSymlink(csv, csvLink);
    std::filesystem::create_hard_link(table, hardLink);
    const std::string pw = dir.Write("pw.txt", "secret\n");

    const auto notRegular = [](const std::string& f) { return f + " is not a regular file; not replaced\n"; };
    const auto ownInput = [](const std::string& f) {
        return f + " is an input of this command; not overwritten\n";
    };
    std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"import", csv, csv}, ownInput(csv)},
        {{"export", table, "--output", table}, ownInput(table)},
        {{"export", table, "--output", hardLink}, ownInput(hardLink)},
        {{"export", table, "--password-file", pw, "--output", pw}, ownInput(pw)},
        {{"import-fedach", fedach, fedach, "--as", "aba"}, ownInput(fedach)},
        {{"import-fedwire", fedach, fedach}, ownInput(fedach)},
    };
    if (links) cases.push_back({{"import", csv, csvLink}, ownInput(csvLink)});
#ifdef _WIN32
    // Windows' null device, by its reserved name.
    cases.push_back({{"import", csv, "NUL"}, notRegular("NUL")});
    cases.push_back({{"export", table, "--output", "NUL"}, notRegular("NUL")});
#else
    const std::string fifo = dir.File("pipe"), device = dir.File("null"), toFifo = dir.File("to-pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, toFifo);
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    cases.push_back({{"import", csv, fifo}, notRegular(fifo)});
    cases.push_back({{"import", csv, toFifo}, notRegular(toFifo)});
    cases.push_back({{"export", table, "--output", fifo}, notRegular(fifo)});
    cases.push_back({{"import-fedwire", fedach, fifo}, notRegular(fifo)});
    if (haveDevice) {
        cases.push_back({{"import", csv, device}, notRegular(device)});
        cases.push_back({{"export", table, "--output", device}, notRegular(device)});
    }
#endif
    const std::string csvBefore = ReadBytes(csv), tableBefore = ReadBytes(table), pwBefore = ReadBytes(pw);
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        auto r = RunTool(args);
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, message);
    }
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveDevice) {
        ASSERT_EQ(::stat(device.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
#endif
    EXPECT_EQ(ReadBytes(csv), csvBefore);
    EXPECT_EQ(ReadBytes(table), tableBefore);
    EXPECT_EQ(ReadBytes(pw), pwBefore);
    // A link to a regular file of the caller's is written through, as before.
    const std::string out = dir.File("out.csv"), outLink = dir.File("out-link.csv");
    dir.Write("out.csv", "old\n");
    if (links) {
        ASSERT_TRUE(tellary::test::MakeSymlink(out, outLink));
        ASSERT_EQ(RunTool({"export", table, "--output", outLink}).Code, 0);
        EXPECT_TRUE(tellary::test::IsSymlink(outLink));
        EXPECT_EQ(ReadBytes(out), "Name:s40\nfirst\n");
    }

    // A link another user planted in a shared sticky folder is not followed onto the caller's file.
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no shared sticky folders";
#else
    if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
    const std::string shared = dir.File("shared");
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.Write("victim.dat", tableBefore), planted = shared + "/out.dat";
    std::filesystem::create_symlink(victim, planted);
    ASSERT_EQ(::lchown(planted.c_str(), 65534, 65534), 0);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"import", csv, planted},
                                                 {"export", table, "--output", planted, "--format", "csv"},
                                                 {"protect", planted, "--password-stdin"}}) {
        SCOPED_TRACE(args[0]);
        auto r = RunTool(args, "secret\n");
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, planted + " is a link another user made in a shared folder; not followed\n");
    }
    EXPECT_EQ(ReadBytes(victim), tableBefore);
#endif
}

TEST(ImportExport, DamagedOrMissingTablesFailNamingTheFileWithTheEngineText) {
    TScratchDir dir;
    ASSERT_EQ(
        RunTool({"import", dir.Write("in.csv", "Name:s40,N:i\nfirst,1\nsecond,2\n"), dir.File("t.dat")}).Code,
        0);
    std::string image = ReadBytes(dir.File("t.dat"));

    std::string badMarker = image;
    badMarker[4] = 'X';
    std::string cut = image.substr(0, image.size() - 3); // ends inside the last record

    const std::pair<std::string, std::string> cases[] = {
        {dir.Write("marker.dat", badMarker), "Error opening table: Buffer structure corruption!\n"},
        {dir.Write("cut.dat", cut), "Error opening table: Unexpected end of buffer\n"},
        {dir.Write("empty.dat", ""), "Error opening table: Buffer structure corruption!\n"},
    };
    for (const auto& [file, message] : cases) {
        for (const char* cmd : {"export", "info"}) {
            auto r = RunTool({cmd, file});
            EXPECT_EQ(r.Code, 1) << cmd << " " << file;
            EXPECT_EQ(r.Err, file + ": " + message) << cmd << " " << file;
            EXPECT_EQ(r.Out, "") << cmd;
        }
    }
    auto missing = RunTool({"export", dir.File("absent.dat")});
    EXPECT_EQ(missing.Code, 1);
    EXPECT_NE(missing.Err.find("absent.dat"), std::string::npos) << missing.Err;
}

#ifndef _WIN32 // an address-space limit on the process
// Runs the tool with the address space limited to what it has now and `spare` bytes more; prints its
// messages and ends the process with its exit code. What it writes is dropped unkept.
[[noreturn]] void RunShortOfMemory(const std::vector<std::string>& args, size_t spare) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + rlim_t(spare);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    std::ostream none(nullptr);
    std::ostringstream err;
    std::istringstream in;
    const int code = tallytable::RunTallyTable(args, none, err, in, false);
    std::fputs(err.str().c_str(), stderr);
    std::exit(code);
}

// A table too large for the memory there is: one line naming the file and its size, exit 1.
TEST(ImportExportDeathTest, RunningOutOfMemorySaysSoByName) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator ends the process when an address-space limit stops it.
    GTEST_SKIP() << "an address-space limit does not hold under AddressSanitizer";
#endif
    TScratchDir dir;
    tally::TTallyCursor store;
    store.DefineFields({tally::FieldDef("Body", 'm')});
    const std::string body(1 << 20, 'x');
    for (int k = 0; k < 40; ++k)
        store.StoreBlob(*store.AppendRecord(), 0, body.data(), uint32_t(body.size()));
    std::string reason;
    ASSERT_TRUE(store.SaveToFile(dir.File("big.dat"), 0, false, {}, reason)) << reason;
    const std::string file = dir.File("big.dat");
    const std::string want = "^not enough memory to open " + file + " \\(42 MB\\)\n$";
    const std::vector<std::string> commands[] = {
        {"info", file}, {"export", file}, {"export", file, "--filter", "Body like 'x*'"}};
    // Room for the image's reserve but not the store, and not even for the reserve.
    for (const size_t spare : {size_t(60) << 20, size_t(20) << 20})
        for (const std::vector<std::string>& args : commands) {
            // Info keeps no record, and the whole export writes each one as it reads it: they need room
            // for the reserve only. An export that keeps records needs the store.
            if (spare == size_t(60) << 20 && args.size() == 2) {
                EXPECT_EXIT(RunShortOfMemory(args, spare), ::testing::ExitedWithCode(0), "^$") << args[0];
                continue;
            }
            EXPECT_EXIT(RunShortOfMemory(args, spare), ::testing::ExitedWithCode(1), want)
                << args.size() << " " << spare;
        }
}
#endif

TEST(ImportExport, InfoListsTheTableAndEveryField) {
    TScratchDir dir;
    ASSERT_EQ(RunTool({"import", dir.Write("in.csv", "Code:9,Name:s60,When:d\n1,a,\n2,b,\n"),
                       dir.File("t.dat"), "--comment", "Banks"})
                  .Code,
              0);
    auto r = RunTool({"info", dir.File("t.dat")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(r.Out, "File:        " + dir.File("t.dat") +
                         "\n"
                         "Marker:      S\n"
                         "Protected:   no\n"
                         "Records:     2\n"
                         "Fields:      3\n"
                         "Comment:     Banks\n"
                         "\n"
                         "#  Name  Qualifier  Type  Kind                    Default  Extra\n"
                         "1  Code  XXX        9     short string, length 9\n"
                         "2  Name  XXX        s60   string, length 60\n"
                         "3  When  XXX        d     date\n");
}

// A table's own texts (comment, field names, defaults) are shown by info, never echoed: an escape
// sequence or an operating system command in them would act on the terminal.
TEST(ImportExport, InfoShowsControlCharactersOfTheTable) {
    TScratchDir dir;
    tally::TTallyCursor store;
    tally::TTallyFieldDef def = tally::FieldDef("Na\x1B[2Jme", 'i');
    def.DefaultValue = "1\x07";
    store.DefineFields({def});
    store.TableComment = "Banks\x1B]0;title\x9D";
    std::string reason;
    ASSERT_TRUE(store.SaveToFile(dir.File("t.dat"), 0, false, "", reason)) << reason;
    auto r = RunTool({"info", dir.File("t.dat")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("Comment:     Banks\\x1B]0;title\\u009D\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("1  Na\\x1B[2Jme  XXX        i     integer  1\\x07"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find('\x1B'), std::string::npos);
}

// A record longer than the fields can hold (an unclosed quote, a file without a line break) is refused
// naming the line it starts on, before more than about that much is read.
TEST(ImportExport, RecordsLongerThanTheFieldsHoldAreRefused) {
    TScratchDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"Code:9,N:i\n1,2\n\"" + std::string(3 << 20, 'a'),
         ": line 3: the record that starts here is longer than "
         "1059 bytes, more than a record can hold"},
        {"Code:9" + std::string(3 << 20, 'x'), ": line 1: the record that starts here is longer than 1048576 "
                                               "bytes, more than a record can hold"},
    };
    for (const auto& [csv, message] : cases) {
        const std::string in = dir.Write("in.csv", csv);
        auto r = RunTool({"import", in, dir.File("t.dat")});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, in + message + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.dat")));
    // A record at the fields' longest still goes in.
    std::string euros;
    for (int k = 0; k < 8191; ++k)
        euros += "\xE2\x82\xAC";
    const std::string in = dir.Write("in.csv", "S:s8191\n\"" + euros + "\"\n");
    auto r = RunTool({"import", in, dir.File("t.dat")});
    EXPECT_EQ(r.Code, 0) << r.Err;
}

TEST(ImportExport, ExportFollowsTheFilteredAndSortedView) {
    TScratchDir dir;
    ASSERT_EQ(
        RunTool({"import",
                 dir.Write("in.csv", "City:K,State:2,Staff:i\nalbany,NY,7\nBoston,MA,40\nNew York,NY,900\n"
                                     "buffalo,NY,12\n"),
                 dir.File("t.dat")})
            .Code,
        0);
    const std::string header = "City:K,State:2,Staff:i\n";
    struct TCase {
        std::vector<std::string> Options;
        std::string Rows;
    };
    const TCase cases[] = {
        {{}, "albany,NY,7\nBoston,MA,40\nNew York,NY,900\nbuffalo,NY,12\n"},
        {{"--filter", "State = \"NY\""}, "albany,NY,7\nNew York,NY,900\nbuffalo,NY,12\n"},
        {{"--sort", "Staff", "--descending"}, "New York,NY,900\nBoston,MA,40\nbuffalo,NY,12\nalbany,NY,7\n"},
        {{"--sort", "City", "--ignore-case"}, "albany,NY,7\nBoston,MA,40\nbuffalo,NY,12\nNew York,NY,900\n"},
        // LIKE ignores case on its own; "=" only with --ignore-case.
        {{"--filter", "City like \"b*\"", "--sort", "Staff"}, "buffalo,NY,12\nBoston,MA,40\n"},
        {{"--filter", "City = \"boston\""}, ""},
        {{"--filter", "City = \"boston\"", "--ignore-case"}, "Boston,MA,40\n"},
        // Find reaches every exact match in view order, continuing after each hit.
        {{"--find", "State", "NY"}, "albany,NY,7\nNew York,NY,900\nbuffalo,NY,12\n"},
        {{"--find", "State;Staff", "NY\t12"}, "buffalo,NY,12\n"},
        {{"--find", "State", "N"}, ""},
        {{"--find", "State", "NY", "--sort", "Staff"}, "albany,NY,7\nbuffalo,NY,12\nNew York,NY,900\n"},
        {{"--range", "Staff", "10", "100"}, "Boston,MA,40\nbuffalo,NY,12\n"},
        {{"--range", "State;Staff", "NY\t8", "NY\t900"}, "New York,NY,900\nbuffalo,NY,12\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"export", dir.File("t.dat")};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        auto r = RunTool(args);
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(r.Out, header + c.Rows) << (c.Options.empty() ? "" : c.Options[0]);
    }
    // A query the engine refuses is an error with the engine's text, and nothing goes to stdout.
    auto bad = RunTool({"export", dir.File("t.dat"), "--sort", "Nope"});
    EXPECT_EQ(bad.Code, 1);
    EXPECT_EQ(bad.Err, "Field 'Nope' not found\n");
    EXPECT_EQ(bad.Out, "");
}

// Every text cell of an export against the quoting rules applied cell by cell: short strings of every
// width (filled, too) and heap texts of many lengths, with the bytes that need quotes
// or conversion at every place, through the tool's export and the program's.
TEST(ImportExport, TextCellsFollowTheQuotingRulesAtEveryWidthAndPlace) {
    std::vector<tally::TTallyFieldDef> defs;
    const std::string widths = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (char w : widths)
        defs.push_back(tally::FieldDef(std::string("S") + w, w));
    defs.push_back(tally::FieldDef("Text", 's', 200));
    tally::TTallyCursor c;
    c.DefineFields(defs);
    const std::string awkward = " ,\"\r\n\t\x01\x7F\x80\xE9\xFF";
    std::mt19937 rng(11);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    // Mostly plain letters; a cell has an awkward byte at a random place, or at either end, or none.
    auto text = [&](size_t max) {
        std::string t(pick(max + 1), 'a');
        for (char& ch : t)
            ch = char('A' + pick(26));
        if (!t.empty() && pick(3) == 0) t[pick(t.size())] = awkward[pick(awkward.size())];
        if (!t.empty() && pick(8) == 0) t[pick(2) ? 0 : t.size() - 1] = awkward[pick(awkward.size())];
        return t;
    };
    std::vector<std::vector<std::string>> cells;
    for (int i = 0; i < 300; ++i) {
        tally::TTallyRecord* r = c.AppendRecord();
        std::vector<std::string> row;
        for (size_t f = 0; f < defs.size(); ++f) {
            const tally::TTallyField& field = c.Fields()[f];
            const std::string t = text(f + 1 < defs.size() ? field.Length : 150);
            c.StoreText(*r, int(f), t);
            row.push_back(t);
        }
        cells.push_back(row);
    }
    TScratchDir dir;
    std::string reason;
    ASSERT_TRUE(c.SaveToFile(dir.File("t.dat"), 0, false, {}, reason)) << reason;

    std::vector<std::string> lines;
    for (const auto& row : cells) {
        std::string line;
        for (size_t f = 0; f < row.size(); ++f) {
            if (f) line += ',';
            AppendCsvCell(line, tally::cp1252::ToUtf8(row[f]));
        }
        lines.push_back(line + '\n');
    }
    std::string expected;
    for (const std::string& line : lines)
        expected += line;
    auto exported = RunTool({"export", dir.File("t.dat")});
    ASSERT_EQ(exported.Code, 0) << exported.Err;
    EXPECT_EQ(exported.Out.substr(exported.Out.find('\n') + 1), expected);

    tally::TTallyTable table;
    table.SetTableName(dir.File("t.dat"));
    table.SetReadOnly(true);
    table.Open();
    std::string viewed;
    ASSERT_TRUE(ViewCsv(table, nullptr, viewed));
    EXPECT_EQ(viewed, exported.Out);
    for (size_t i = 0; i < lines.size(); ++i)
        ASSERT_EQ(RecordCsv(table, *table.ViewRecord(int(i))), lines[i]) << i;
}

} // namespace
