// The table tool's command line: usage, exit codes, the formats export writes and each command's help,
// run in-process over temporary files.
#include "exchange/TableIo.h"
#include "exchange/UserTables.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"

#include <filesystem>
#include <fstream>

using namespace exchange;
using namespace exchange::test;

TEST(CommandLine, UsageAndExitCodes) {
    auto help = RunTool({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_NE(help.Out.find("Usage:"), std::string::npos);
    EXPECT_EQ(help.Err, "");

    const std::vector<std::string> usageErrors[] = {
        {},
        {"frobnicate"},
        {"export"},
        {"export", "a", "b"},
        {"import", "a.csv"},
        {"import", "a.csv", "b.dat", "--bogus", "x"},
        {"import", "a.csv", "b.dat", "--comment"},
        {"import-fedach", "f.txt", "o.dat"},
        {"import-fedach", "f.txt", "o.dat", "--as", "zip"},
    };
    for (const auto& args : usageErrors) {
        auto r = RunTool(args);
        EXPECT_EQ(r.Code, 2) << (args.empty() ? "" : args[0]);
        EXPECT_NE(r.Err.find("Usage:"), std::string::npos);
        EXPECT_EQ(r.Out, "");
    }
}

// A view written as tab-separated text and as JSON keeps every cell whole: tabs, quotes, line breaks
// and control characters included, in the chosen fields' order under the given titles.
TEST(ViewText, TabSeparatedAndJsonKeepAwkwardCells) {
    EXPECT_EQ(ViewFormatOfFile("a/b.TSV"), TViewFormat::Tsv);
    EXPECT_EQ(ViewFormatOfFile("b.tab"), TViewFormat::Tsv);
    EXPECT_EQ(ViewFormatOfFile("b.json"), TViewFormat::Json);
    EXPECT_EQ(ViewFormatOfFile("b.json/x"), TViewFormat::Csv);
    EXPECT_EQ(ViewFormatOfFile("b"), TViewFormat::Csv);

    TScratchDir dir;
    const std::string file = dir.File("t.dat");
    ImportCsv("Code:3,Name:s40\n001,\"tab\there \"\"q\"\"\nnext\"\n002,\x01 plain\n", file, {});
    tally::TTallyTable table;
    table.SetTableName(file);
    table.SetLoadMode(tally::lmFile);
    table.SetReadOnly(true);
    table.Open();
    const TViewLayout tsv{{1, 0}, {"Name", "Code"}, TViewFormat::Tsv};
    std::string out;
    ASSERT_TRUE(ViewText(table, nullptr, tsv, out));
    EXPECT_EQ(out, "Name\tCode\n\"tab\there \"\"q\"\"\nnext\"\t001\n\x01 plain\t002\n");
    const std::vector<int> second{1};
    out.clear();
    ASSERT_TRUE(ViewText(table, &second, {{}, {}, TViewFormat::Json}, out));
    EXPECT_EQ(out, "[\n {\"Code:3\": \"002\", \"Name:s40\": \"\\u0001 plain\"}\n]\n");
    out.clear();
    ASSERT_TRUE(ViewText(table, nullptr, {{0}, {"C"}, TViewFormat::Json}, out));
    EXPECT_EQ(out, "[\n {\"C\": \"001\"},\n {\"C\": \"002\"}\n]\n");
}

// export writes the format the output's name or --format asks for, through the same writer as the
// program's view export, and refuses a name or a word that names no format, writing nothing.
TEST(CommandLine, ExportWritesTheFormatItIsAskedFor) {
    TScratchDir dir;
    const std::string table = dir.File("t.dat");
    ASSERT_EQ(
        RunTool({"import", dir.Write("in.csv", "City:K,Staff:i\n\"tab\there\",7\nBoston,40\n"), table}).Code,
        0);
    const std::string csv = "City:K,Staff:i\ntab\there,7\nBoston,40\n";
    const std::string tsv = "City:K\tStaff:i\n\"tab\there\"\t7\nBoston\t40\n";
    const std::string json = "[\n {\"City:K\": \"tab\\there\", \"Staff:i\": \"7\"},\n"
                             " {\"City:K\": \"Boston\", \"Staff:i\": \"40\"}\n]\n";
    struct TCase {
        std::string Output; // empty: standard output
        std::vector<std::string> Options;
        std::string Expected;
    };
    const TCase cases[] = {
        {"", {}, csv},
        {"a.csv", {}, csv},
        {"a", {}, csv},
        {"a.tsv", {}, tsv},
        {"a.TAB", {}, tsv},
        {"a.json", {}, json},
        {"", {"--format", "json"}, json},
        {"a.txt", {"--format", "TSV"}, tsv},
        {"a.json", {"--format", "csv"}, csv},
        {"", {"--header", "titles"}, "City,Staff\ntab\there,7\nBoston,40\n"},
        {"a.json",
         {"--header", "titles", "--sort", "Staff", "--descending"},
         "[\n {\"City\": \"Boston\", \"Staff\": \"40\"},\n {\"City\": \"tab\\there\", \"Staff\": "
         "\"7\"}\n]\n"},
        {"",
         {"--format", "json", "--find", "City", "Boston"},
         "[\n {\"City:K\": \"Boston\", \"Staff:i\": \"40\"}\n]\n"},
        {"", {"--format", "json", "--filter", "Staff > 100"}, "[]\n"},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> args = {"export", table};
        if (!c.Output.empty()) args.insert(args.end(), {"--output", dir.File(c.Output)});
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TRunResult r = RunTool(args);
        SCOPED_TRACE(c.Output + (c.Options.empty() ? "" : " " + c.Options[0] + " " + c.Options[1]));
        EXPECT_EQ(r.Code, 0) << r.Err;
        EXPECT_EQ(c.Output.empty() ? r.Out : ReadBytes(dir.File(c.Output)), c.Expected);
    }

    // The program's view export of the same view is the same text.
    tally::TTallyTable open;
    open.SetTableName(table);
    open.SetLoadMode(tally::lmFile);
    open.SetReadOnly(true);
    open.Open();
    std::string viewed;
    ASSERT_TRUE(ViewText(open, nullptr, {{}, {}, TViewFormat::Json}, viewed));
    EXPECT_EQ(viewed, json);

    // Unknown formats: a usage error, and no file.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--output", dir.File("b.txt")}, "the format of " + dir.File("b.txt") + " is unknown"},
        {{"--output", dir.File("b.xml")}, "is unknown: name it .csv, .tsv, .tab or .json"},
        {{"--format", "xml"}, "unknown format xml"},
        {{"--output", dir.File("b.csv"), "--header", "names"}, "--header takes typed or titles"},
    };
    for (const auto& [options, message] : refused) {
        std::vector<std::string> args = {"export", table};
        args.insert(args.end(), options.begin(), options.end());
        const TRunResult r = RunTool(args);
        EXPECT_EQ(r.Code, 2) << message;
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find(message), std::string::npos) << r.Err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("b.csv")));
}

// A sorted view read batch by batch in memory order writes the same JSON and TSV as the plain loop.
TEST(CommandLine, EveryFormatIsTheSameInMemoryOrder) {
    TScratchDir dir;
    std::string csv = "Name:K,N:i\n";
    for (int i = 0; i < 200; ++i)
        csv += "n" + std::to_string((i * 7919) % 200) + "," + std::to_string(i) + "\n";
    const std::string table = dir.File("t.dat");
    ImportCsv(csv, table, {});
    for (TViewFormat format : {TViewFormat::Csv, TViewFormat::Tsv, TViewFormat::Json}) {
        TExportOptions plain;
        plain.Sort = "Name";
        plain.Format = format;
        plain.NameTitles = format == TViewFormat::Json;
        TExportOptions batched = plain;
        batched.AddressOrderFrom = 0;
        batched.AddressOrderBatch = 7;
        EXPECT_EQ(ExportCsv(table, batched), ExportCsv(table, plain)) << int(format);
    }
}

// Each command's help: "COMMAND --help", "help COMMAND" and "--help COMMAND" print it alone and exit 0.
TEST(CommandLine, EachCommandHasItsHelp) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"export", "--help"},
                                               {"help", "export"},
                                               {"--help", "export"},
                                               {"export", "t.dat", "--sort", "x", "-h"}}) {
        const TRunResult r = RunTool(args);
        EXPECT_EQ(r.Code, 0) << args[0];
        EXPECT_EQ(r.Out.rfind("Usage:\n  tally-table export FILE", 0), 0u) << r.Out;
        EXPECT_NE(r.Out.find("--format"), std::string::npos);
        EXPECT_EQ(r.Out.find("tally-table import-fedach"), std::string::npos);
        EXPECT_EQ(r.Err, "");
    }
    // lookup takes its help, not the word "--help" as a value to look up.
    const TRunResult lookup = RunTool({"lookup", "--help"});
    EXPECT_EQ(lookup.Code, 0);
    EXPECT_EQ(lookup.Out.rfind("Usage:\n  tally-table lookup VALUE", 0), 0u) << lookup.Out;
    EXPECT_NE(lookup.Out.find(InstalledTablesDir()), std::string::npos);
    const TRunResult unknown = RunTool({"help", "frobnicate"});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_NE(unknown.Err.find("unknown command frobnicate"), std::string::npos);
    // The whole usage lists every command.
    const TRunResult all = RunTool({"help"});
    EXPECT_EQ(all.Code, 0);
    for (const char* command :
         {"info", "protect", "unprotect", "import", "export", "import-fedach", "import-fedwire", "lookup"})
        EXPECT_NE(all.Out.find(std::string("  tally-table ") + command + " "), std::string::npos) << command;
}

// export --output writes the rows into the new file as they come, never holding the text whole: the
// finished file is what the standard output gets, and a failure after many rows leaves the file that
// was there as it was, with nothing beside it.
TEST(CommandLine, ExportToAFileWritesAsItGoesAndKeepsTheOldFileOnFailure) {
    TScratchDir dir;
    auto write = [&](const std::string& name, int badRow) {
        tally::TTallyCursor c;
        c.DefineFields({tally::FieldDef("Name", 's', 40), tally::FieldDef("Day", 'd')});
        for (int i = 0; i < 20000; ++i) {
            tally::TTallyRecord* r = c.AppendRecord();
            c.StoreText(*r, 0, "bank number " + std::to_string(i));
            c.StoreNumber<int32_t>(*r, 1, i == badRow ? -5 : 738000 + i % 300);
        }
        std::string reason;
        EXPECT_TRUE(c.SaveToFile(dir.File(name), 0, false, {}, reason)) << reason;
        return dir.File(name);
    };
    const std::string good = write("good.dat", -1), bad = write("bad.dat", 19000);
    const std::string out = dir.File("out.csv");
    for (const std::vector<std::string>& query : {std::vector<std::string>{}, {"--sort", "Name"}}) {
        dir.Write("out.csv", "old\n");
        std::vector<std::string> args = {"export", bad, "--output", out};
        args.insert(args.end(), query.begin(), query.end());
        const TRunResult failed = RunTool(args);
        EXPECT_EQ(failed.Code, 1);
        EXPECT_NE(failed.Err.find("record "), std::string::npos) << failed.Err;
        EXPECT_TRUE(ReadBytes(out) == "old\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.File("")), {}), 3);

        args[1] = good;
        ASSERT_EQ(RunTool(args).Code, 0);
        args.erase(args.begin() + 2, args.begin() + 4);
        const TRunResult shown = RunTool(args);
        EXPECT_GT(shown.Out.size(), size_t(300000));
        EXPECT_TRUE(ReadBytes(out) == shown.Out);
    }
}
