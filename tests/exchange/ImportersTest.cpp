// The routing-directory importers: field mapping, lines of the wrong length, check digits and targets
// that may not be written.
#include "exchange/Importers.h"
#include "tests/exchange/ToolTestSupport.h"

#include <filesystem>
#include <sstream>

#ifndef _WIN32
#include <sys/mount.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

using namespace exchange;
using namespace exchange::test;

namespace {

const std::string kFixtures = EXCHANGE_FIXTURES;

std::string Fixture(const char* name) {
    return kFixtures + "/" + name;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string ExportOf(const std::string& file) {
    auto r = RunTool({"export", file});
    EXPECT_EQ(r.Code, 0) << r.Err;
    return r.Out;
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The sample directory: two main offices, two branches (one repeating a routing number), one line of an
// office code that is kept out, a failing check digit, ZIP+4 present and absent, a phone of zeros.
TEST(FedAchImport, BuildsTheAbaTableFieldByField) {
    TScratchDir dir;
    for (const std::string& source :
         {Fixture("fedach-sample.txt"),
          dir.Write("crlf.txt", WithCrLf(ReadBytes(Fixture("fedach-sample.txt"))))}) {
        auto r = RunTool({"import-fedach", source, dir.File("aba.dat"), "--as", "aba"});
        ASSERT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(
            ExportOf(dir.File("aba.dat")),
            "ABANumber:9,BankName:s100,BankAddress:s100,BankCity:s50,BankState:2,BankZip:A,BankPhone:C\n"
            "012000014,SAMPLE BANK ONE,100 EXAMPLE STREET,SAMPLETON,NY,10001,212-555-0101\n"
            "021000021,\"SAMPLE BANK TWO, N.A.\",PO BOX 42,TESTVILLE,IL,60601-1234,312-555-0102\n"
            "061000048,FICTITIOUS SAVINGS BANK,2 PLACEHOLDER AVENUE,EXAMPLE CITY HEIGHTS,CA,90001,\n");
        EXPECT_TRUE(Contains(r.Err, "line 5: office code \"X\"; skipped\n")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "line 3: routing number 012000014 repeats line 1; skipped\n")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "line 4: routing number 061000048 fails the check digit; kept\n"))
            << r.Err;
        EXPECT_TRUE(Contains(r.Err, "records read: 5\n")) << r.Err;
        EXPECT_TRUE(Contains(r.Err, "records written: 3\n")) << r.Err;
    }
}

TEST(FedAchImport, BuildsTheRoutingTable) {
    TScratchDir dir;
    auto r =
        RunTool({"import-fedach", Fixture("fedach-sample.txt"), dir.File("routings.dat"), "--as", "routing"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ExportOf(dir.File("routings.dat")),
              "RoutingNumber:9,BankName:s42,BankCity:L,BankState:2,BankPhone:C\n"
              "012000014,SAMPLE BANK ONE,SAMPLETON,NY,212-555-0101\n"
              "021000021,\"SAMPLE BANK TWO, N.A.\",TESTVILLE,IL,312-555-0102\n"
              "061000048,FICTITIOUS SAVINGS BANK,EXAMPLE CITY HEIGHTS,CA,\n");
}

TEST(FedwireImport, BuildsTheRoutingTableCuttingLongCities) {
    TScratchDir dir;
    auto r = RunTool({"import-fedwire", Fixture("fedwire-sample.txt"), dir.File("routings.dat")});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(ExportOf(dir.File("routings.dat")),
              "RoutingNumber:9,BankName:s42,BankCity:L,BankState:2,BankPhone:C\n"
              "012000014,SAMPLE BANK ONE,SAMPLETON,NY,\n"
              "031000053,SAMPLE HARBOR BANK,NORTH SAMPLE HARBOR C,ME,\n"
              "041000069,EXAMPLE TWENTYONE BANK,TWENTYONE CHARACTERSX,TX,\n"
              "051000075,FICTITIOUS CREDIT UNION OF EXAMPLE,DEMO SPRINGS,CO,\n");
    EXPECT_TRUE(
        Contains(r.Err, "line 2: city \"NORTH SAMPLE HARBOR CITY\" cut to \"NORTH SAMPLE HARBOR C\"\n"));
    EXPECT_TRUE(Contains(r.Err, "city names cut to 21 characters: 1\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "line 3: routing number 012000014 repeats line 1; skipped\n")) << r.Err;
    EXPECT_TRUE(Contains(r.Err, "records written: 4\n")) << r.Err;
}

TEST(DirectoryImport, ALineOfAnotherLengthFailsNamingItAndWritesNothing) {
    TScratchDir dir;
    std::string fedach = ReadBytes(Fixture("fedach-sample.txt"));
    std::string shortLine = fedach.substr(0, fedach.find('\n') + 1) + "012000014O too short\n" + fedach;
    const std::string bad = dir.Write("bad.txt", shortLine);
    auto r = RunTool({"import-fedach", bad, dir.File("out.dat"), "--as", "aba"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, bad + ": line 2: 20 characters, a FedACH record has 155\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));

    // A FedACH file is not a Fedwire file.
    r = RunTool({"import-fedwire", Fixture("fedach-sample.txt"), dir.File("out.dat")});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, Fixture("fedach-sample.txt") + ": line 1: 155 characters, a Fedwire record has 101\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.dat")));
}

// Blank lines at the end of a directory (as an editor or a download leaves them) are no records.
TEST(DirectoryImport, TrailingBlankLinesAreTaken) {
    TScratchDir dir;
    std::string fedach = ReadBytes(Fixture("fedach-sample.txt"));
    if (fedach.back() != '\n') fedach += '\n';
    for (const char* tail : {"\n", "\r\n", "\n\n  \n", " "}) {
        SCOPED_TRACE(testing::PrintToString(std::string(tail)));
        auto r = RunTool(
            {"import-fedach", dir.Write("in.txt", fedach + tail), dir.File("out.dat"), "--as", "aba"});
        EXPECT_EQ(r.Code, 0) << r.Err;
    }
    // A blank line with records after it is still a record of the wrong length.
    const std::string in = dir.Write("gap.txt", fedach + "\n" + fedach);
    auto r = RunTool({"import-fedach", in, dir.File("out.dat"), "--as", "aba"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find(in + ": line "), std::string::npos) << r.Err;
}

TEST(DirectoryImport, AnEmptyDirectoryLeavesTheTableAlone) {
    TScratchDir dir;
    const std::string out = dir.Write("aba.dat", "");
    auto r = RunTool({"import-fedach", Fixture("fedach-sample.txt"), out, "--as", "aba"});
    ASSERT_EQ(r.Code, 0) << r.Err;
    const std::string good = ReadBytes(out);
    for (const char* empty : {"", "\n", "\r\n\r\n"}) {
        r = RunTool({"import-fedach", dir.Write("empty.txt", empty), out, "--as", "aba"});
        EXPECT_EQ(r.Code, 1) << r.Err;
        if (*empty == '\0') {
            EXPECT_NE(r.Err.find("no records"), std::string::npos) << r.Err;
        }
        r = RunTool({"import-fedwire", dir.Write("empty.txt", empty), out});
        EXPECT_EQ(r.Code, 1) << r.Err;
        EXPECT_EQ(ReadBytes(out), good);
    }
}

// Progress comes every few thousand records and once more just before the write; a "stop" there, the
// last moment, still leaves the old table whole.
TEST(DirectoryImport, ProgressReportsAndStopsBeforeTheWrite) {
    TScratchDir dir;
    const std::string out = dir.File("routings.dat");
    std::string fedwire;
    const std::string line = ReadBytes(Fixture("fedwire-sample.txt")).substr(0, 102);
    for (int i = 0; i < 5000; ++i) {
        std::string number = std::to_string(100000000 + i);
        fedwire += number + line.substr(9);
    }
    std::ostringstream log;
    std::vector<std::pair<size_t, size_t>> calls;
    const TImportReport report = ImportFedwire(fedwire, out, "", log, "", [&](size_t done, size_t total) {
        calls.emplace_back(done, total);
        return true;
    });
    EXPECT_EQ(report.Written, 5000u);
    const std::vector<std::pair<size_t, size_t>> expected = {{2048, 5000}, {4096, 5000}, {5000, 5000}};
    EXPECT_EQ(calls, expected);
    const std::string good = ReadBytes(out);

    for (size_t stopAt : {size_t(2048), size_t(5000)}) {
        SCOPED_TRACE(stopAt);
        auto stop = [stopAt](size_t done, size_t) { return done < stopAt; };
        EXPECT_THROW(
            ImportFedwire(ReadBytes(Fixture("fedwire-sample.txt")) + fedwire, out, "", log, "", stop),
            TImportCancelled);
        EXPECT_THROW(ImportFedAch(ReadBytes(Fixture("fedach-sample.txt")), TAchLayout::Aba,
                                  dir.File("aba.dat"), "", log, "", [](size_t, size_t) { return false; }),
                     TImportCancelled);
        EXPECT_EQ(ReadBytes(out), good);
        EXPECT_FALSE(std::filesystem::exists(dir.File("aba.dat")));
    }
}

#ifndef _WIN32 // pipes, mounts and other owners are POSIX's
// A folder nothing may be written in, even by root: a read-only tmpfs over it when the test runs as
// root, otherwise its write permission taken away.
class TReadOnlyFolder {
  public:
    explicit TReadOnlyFolder(std::string dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_);
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
        if (!mounted_) ::chmod(dir_.c_str(), 0555);
    }
    ~TReadOnlyFolder() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
        ::chmod(dir_.c_str(), 0755);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

  private:
    std::string dir_;
    bool mounted_ = false;
};

// A target the writer refuses is refused before the directory is read: its reason is the whole of the
// log, without the line reports a reading would have made first, and whatever stands there is left.
// Both samples have lines to report (an office code, a repeat, a check digit, a long city).
TEST(DirectoryImport, ARefusedTargetFailsBeforeAnyLineIsRead) {
    TScratchDir dir;
    const std::string folder = dir.File("folder.dat");
    std::filesystem::create_directory(folder);
    const std::string fifo = dir.File("fifo.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string readOnly = dir.Write("read-only.dat", "old table");
    ::chmod(readOnly.c_str(), 0444);
    const std::string device = dir.File("device.dat");
    std::filesystem::create_symlink("/dev/null", device);
    TReadOnlyFolder locked(dir.File("locked"));
    // A stranger's link in a shared folder (world-writable, sticky) is not followed.
    const std::string shared = dir.File("shared");
    std::filesystem::create_directory(shared);
    ::chmod(shared.c_str(), 01777);
    const std::string strangers = shared + "/aba.dat";
    std::filesystem::create_symlink(dir.File("elsewhere.dat"), strangers);
    const bool strangerMade = ::geteuid() == 0 && ::lchown(strangers.c_str(), 65534, 65534) == 0;

    std::vector<std::string> targets = {folder, fifo, readOnly, device, dir.File("locked") + "/aba.dat"};
    if (strangerMade) targets.push_back(strangers);
    for (const std::string& target : targets) {
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"import-fedach", Fixture("fedach-sample.txt"), target, "--as", "aba"},
              std::vector<std::string>{"import-fedwire", Fixture("fedwire-sample.txt"), target}}) {
            SCOPED_TRACE(command[0] + " " + target);
            const TRunResult r = RunTool(command);
            EXPECT_EQ(r.Code, 1);
            EXPECT_NE(r.Err.find(target), std::string::npos) << r.Err;
            EXPECT_EQ(r.Err.find("line "), std::string::npos) << r.Err;
            EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << r.Err; // the one line of the refusal
        }
    }
    EXPECT_EQ(ReadBytes(readOnly), "old table");
    EXPECT_FALSE(std::filesystem::exists(dir.File("elsewhere.dat")));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}
#endif

TEST(DirectoryImport, RoutingCheckDigit) {
    const std::pair<const char*, bool> cases[] = {
        {"011000015", true},  {"012000014", true},  {"061000049", true}, {"000000000", true},
        {"061000048", false}, {"011000016", false}, {"01100001", false}, {"0110000150", false},
        {"01100001X", false}, {"", false},
    };
    for (const auto& [number, valid] : cases)
        EXPECT_EQ(RoutingCheckDigitValid(number), valid) << number;
}

} // namespace

namespace {

// Each line of a text with `blank` characters before its end blanked, then every trailing blank cut, as
// an editor that strips them leaves it.
std::string CutTrailingBlanks(const std::string& text, size_t blank) {
    std::string out, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        if (line.size() >= blank) line.replace(line.size() - blank, blank, blank, ' ');
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + (cr ? "\r\n" : "\n");
    }
    return out;
}

} // namespace

// What editors and downloads make of a directory: a byte-order mark before the first record and the
// blanks at the ends of records cut. Such a file builds the same table as the file itself; a record
// cut short of its state field is still refused, and the kind of a directory is told by its first
// record either way.
TEST(DirectoryImport, AByteOrderMarkAndCutTrailingBlanksAreRead) {
    TScratchDir dir;
    const std::string fedach = ReadBytes(Fixture("fedach-sample.txt"));
    // The Fedwire sample ends in a date the table does not keep: blanked, its records end in blanks.
    struct Case {
        std::string name, whole;
        std::vector<std::string> command; // the file and the output are added
    };
    const Case cases[] = {
        {"aba", fedach, {"import-fedach", "--as", "aba"}},
        {"routing", WithCrLf(fedach), {"import-fedach", "--as", "routing"}},
        {"fedwire", ReadBytes(Fixture("fedwire-sample.txt")), {"import-fedwire"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The Fedwire records end in a date the table does not keep: blanked, they end in blanks.
        const std::string edited = "\xEF\xBB\xBF" + CutTrailingBlanks(c.whole, c.name == "fedwire" ? 8 : 0);
        ASSERT_LT(edited.size(), c.whole.size()); // blanks were cut
        auto run = [&](const std::string& text, const std::string& out) {
            std::vector<std::string> args = {c.command[0], dir.Write(out + ".txt", text), dir.File(out)};
            args.insert(args.end(), c.command.begin() + 1, c.command.end());
            return RunTool(args);
        };
        const TRunResult whole = run(c.whole, c.name + "-whole.dat");
        const TRunResult cut = run(edited, c.name + "-cut.dat");
        ASSERT_EQ(whole.Code, 0) << whole.Err;
        ASSERT_EQ(cut.Code, 0) << cut.Err;
        EXPECT_EQ(ExportOf(dir.File(c.name + "-cut.dat")), ExportOf(dir.File(c.name + "-whole.dat")));
        EXPECT_EQ(DirectoryKindOf(edited),
                  c.name == "fedwire" ? TDirectoryKind::Fedwire : TDirectoryKind::FedAch);
    }

    // A record cut before the end of its state field is not one whose blanks were cut.
    const std::string first = fedach.substr(0, fedach.find('\n'));
    const std::string cut = dir.Write("cut.txt", first.substr(0, 128) + "\n");
    const TRunResult r = RunTool({"import-fedach", cut, dir.File("cut.dat"), "--as", "aba"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, cut + ": line 1: 128 characters, a FedACH record has 155\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("cut.dat")));
    EXPECT_EQ(DirectoryKindOf("012000014O too short\n"), std::nullopt);
    EXPECT_EQ(DirectoryKindOf("\xEF\xBB\xBF" + first + "\r\n"), TDirectoryKind::FedAch);
}
