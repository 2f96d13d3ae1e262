// Export with a filter tests each record as the table is read and keeps only those that pass. The
// output must be the same, byte for byte and error for error, as opening the whole table and then
// filtering: both are run here over a generated table with every field type and every kind of query.
#include "exchange/TableIo.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"

#include <cstring>
#include <random>
#include <sstream>

using namespace exchange;
using namespace exchange::test;
using namespace tally;

namespace {

// Values from small pools, so that equality and prefix queries find records, zero and empty included.
void WriteTable(const std::string& file) {
    TTallyCursor c;
    c.DefineFields({FieldDef("Short", '5'), FieldDef("Text", 's', 40), FieldDef("Small", 'l'),
                    FieldDef("Int", 'i'), FieldDef("Large", 'e'), FieldDef("Flag", 'b'),
                    FieldDef("Real", 'f'), FieldDef("Money", 'c'), FieldDef("Day", 'd'),
                    FieldDef("Clock", 'v'), FieldDef("Stamp", 't'), FieldDef("Seq", 'a'),
                    FieldDef("Memo", 'm'), FieldDef("Bytes", 'o')});
    const char* shorts[] = {"", "ab", "abc", "AB", "b", "zz", "a\xE9"};
    const char* texts[] = {"", "FIRST BANK", "First State", "CITY BANK", "ab", "x y z", "O'Neil"};
    std::mt19937 rng(7);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int i = 0; i < 400; ++i) {
        TTallyRecord* r = c.AppendRecord();
        c.StoreText(*r, 0, shorts[pick(7)]);
        c.StoreText(*r, 1, texts[pick(7)]);
        c.StoreNumber<int16_t>(*r, 2, int16_t(pick(7) - 3));
        c.StoreNumber<int32_t>(*r, 3, (pick(9) - 2) * 50);
        c.StoreNumber<int64_t>(*r, 4, int64_t(pick(3)) << 40);
        c.StoreNumber<int16_t>(*r, 5, int16_t(pick(2) ? -1 : 0));
        c.StoreNumber<double>(*r, 6, pick(5) * 0.75);
        c.StoreNumber<double>(*r, 7, pick(4) * 1.5 - 1);
        c.StoreNumber<int32_t>(*r, 8, pick(4) ? 738000 + pick(3) : 0);
        c.StoreNumber<int32_t>(*r, 9, pick(4) * 3600000);
        c.StoreNumber<double>(*r, 10, pick(3) ? (738000.0 + pick(2)) * 86400000.0 + 43200000.0 * pick(2) : 0);
        c.StoreNumber<int32_t>(*r, 11, 1 + pick(300)); // out of order: the load sorts by it
        if (pick(2)) c.StoreText(*r, 12, texts[pick(7)]);
        if (pick(3) == 0) c.StoreBlob(*r, 13, "\x01\x02", 2);
    }
    std::string reason;
    ASSERT_TRUE(c.SaveToFile(file, 0, false, {}, reason)) << reason;
}

// The reference: the whole table opened, then the query applied to the open table.
std::string OpenThenFilter(const std::string& file, const TExportOptions& o) {
    TTallyTable table;
    table.SetTableName(file);
    table.SetLoadMode(lmFile);
    table.SetReadOnly(true);
    table.Open();
    ApplyExportOptions(table, o);
    std::vector<int> rows;
    std::string fields, values, problem;
    if (o.Find &&
        (!Utf8ToCp1252(o.FindFields, fields, problem) || !Utf8ToCp1252(o.FindValues, values, problem)))
        throw TToolError("find: " + problem);
    if (o.Find)
        for (bool restart = true; table.FindByFields(fields, values, restart); restart = false)
            rows.push_back(table.RecNo() - 1);
    std::string out;
    ViewCsv(table, o.Find ? &rows : nullptr, out);
    return out;
}

// The CSV, or the failure's text.
template <class F> std::string Outcome(F&& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

TEST(FilterWhileReading, SameOutputAsOpeningThenFiltering) {
    TScratchDir dir;
    const std::string file = dir.File("t.dat");
    WriteTable(file);

    const char* filters[] = {
        "Short = 'ab'",
        "Short <> 'ab'",
        "Short > 'ab'",
        "Short <= 'b'",
        "Short like 'a*'",
        "Short like '?b'",
        "Short like '*'",
        "Short like 'abc*'",
        "Short like 'A\xC3\x89*'",
        "Short = 'a'",
        "Short = ''",
        "Text like 'first*'",
        "Text like '*BANK'",
        "Text >= 'C'",
        "Text = Short",
        "Text <> ''",
        "Text = ''",
        "Text = 'FIRST BANK'",
        "Text = 'first bank'",
        "Text = 'ab' and Short like 'a*'",
        "Small < 0",
        "Small = 0",
        "Int >= 100",
        "Int <> 0",
        "Large = 0",
        "Large > 1099511627776",
        "Flag = true",
        "Flag = false",
        "Real > 1.5",
        "Real like '2*'",
        "Money <= 0.5",
        "Day = '2020-07-06'",
        "Day > '2020-01-01'",
        "Day = 0",
        "Clock < '02:00:00'",
        "Clock like '01*'",
        "Stamp > '2020-07-06'",
        "Seq > 150",
        "Seq <= Int",
        "Memo like 'F*'",
        "Memo = 'ab'",
        "Bytes like '*'",
        "Short *= 'x'",
        "Short = 'ab' and Int > 0 and Flag = true",
        "Text like 'C*' and Real >= 0.75",
        "Short like 'A*' and Text like 'First S*'",
        "Text like 'x y z*' and Short = 'zz'",
        // Failures: after the open, with the same text, whether the filter reads records or not.
        "Small = Int",
        "Nope = 1",
        "Short = ",
        "Short = 'a\xC3\xA9'",
        "Short = '\xE2\x86\x92'",
        "Int > 'x'",
    };
    std::vector<TExportOptions> kinds(8);
    kinds[1].IgnoreCase = true;
    kinds[2].Sort = "Int;Short";
    kinds[2].Descending = true;
    kinds[3].Sort = "Text";
    kinds[3].IgnoreCase = true;
    kinds[4].RangeFields = "Int";
    kinds[4].RangeStart = "-50";
    kinds[4].RangeEnd = "150";
    kinds[5].Find = true;
    kinds[5].FindFields = "Short";
    kinds[5].FindValues = "ab";
    kinds[6].Find = true;
    kinds[6].FindFields = "Flag;Text";
    kinds[6].FindValues = "true\tFIRST BANK";
    kinds[6].Sort = "Text;Flag";
    kinds[7].Sort = "Stamp";
    int compared = 0, nonEmpty = 0;
    for (const char* filter : filters) {
        for (TExportOptions o : kinds) {
            o.Filter = filter;
            const std::string want = Outcome([&] { return OpenThenFilter(file, o); });
            const std::string got = Outcome([&] { return ExportCsv(file, o); });
            EXPECT_EQ(got, want) << filter << " sort=" << o.Sort << " find=" << o.FindFields
                                 << " range=" << o.RangeFields << " ci=" << o.IgnoreCase;
            ++compared;
            nonEmpty += std::count(want.begin(), want.end(), '\n') > 1;
        }
    }
    // The queries are not all empty or all failing: the comparison means something.
    EXPECT_GT(nonEmpty, compared / 2);

    // A missing file is named before a filter the table would refuse, as before.
    TExportOptions o;
    o.Filter = "Short = ";
    EXPECT_EQ(Outcome([&] { return ExportCsv(dir.File("none.dat"), o); }),
              Outcome([&] { return OpenThenFilter(dir.File("none.dat"), o); }));
}

// A range or a find without a filter is tested as the table is read too: the same output and errors.
TEST(FilterWhileReading, RangeAndFindWithoutFilter) {
    TScratchDir dir;
    const std::string file = dir.File("t.dat");
    WriteTable(file);

    auto range = [](const char* fields, const char* start, const char* end) {
        TExportOptions o;
        o.RangeFields = fields;
        o.RangeStart = start;
        o.RangeEnd = end;
        return o;
    };
    auto find = [](const char* fields, const char* values, TExportOptions o = {}) {
        o.Find = true;
        o.FindFields = fields;
        o.FindValues = values;
        return o;
    };
    auto sorted = [](TExportOptions o, const char* sort, bool ignoreCase = false) {
        o.Sort = sort;
        o.IgnoreCase = ignoreCase;
        return o;
    };
    const std::vector<TExportOptions> queries = {
        range("Int", "-50", "150"),
        range("Short", "ab", "b"),
        range("Short", "", "ab"),
        range("Short", "AB", "ab"),
        range("Short", "ab", "a\xC3\xA9"),
        range("Short", "b", "\xC3\xA9"),
        range("Short;Int", "a\t0", "ab\t100"),
        range("Short;Int", "\t0", "zz"),
        range("Text;Int", "C", "First State\t0"),
        range("Int;Small", "0\t-1", "100"),
        range("Int", "", "100"),
        range("Real", "0.75", "2.25"),
        range("Day", "2020-07-06", "2020-07-07"),
        range("Stamp;Flag", "2020-07-06", "2020-07-07\ttrue"),
        sorted(range("Seq", "10", "200"), "Text", true),
        sorted(range("Large", "1099511627776", "1099511627776"), "Int;Short"),
        find("Short", "ab"),
        find("short", "AB"),
        find("Short", ""),
        find("Text", "FIRST BANK"),
        find("Text", ""),
        find("Text;Short", "x y z\tzz"),
        find("Flag;Text", "true\tFIRST BANK"),
        sorted(find("Flag;Text", "true\tFIRST BANK"), "Text;Flag"),
        sorted(find("Text", "ab"), "Text", true),
        find("Int;Short", "100\tab"),
        find("Int;Short", "100"),
        find("Day", "2020-07-06"),
        find("Clock", "01:00:00"),
        sorted(find("Real", "1.5"), "Real"),
        find("Money", "0.5"),
        find("Seq", "7"),
        find("Short", "ab", range("Int", "0", "200")),
        sorted(find("Small", "1", range("Short", "a", "b")), "Small;Int"),
        // Failures after the open, in their order.
        range("Nope", "1", "2"),
        range("Bytes", "1", "2"),
        range("Short", "\xE2\x86\x92", "b"),
        find("Nope", "1"),
        find("Memo", "ab"),
        find("Short", "\xE2\x86\x92"),
        find("Nope", "1", range("Bytes", "1", "2")),
        sorted(find("Short", "ab"), "Nope"),
    };
    for (const TExportOptions& o : queries) {
        const std::string want = Outcome([&] { return OpenThenFilter(file, o); });
        const std::string got = Outcome([&] { return ExportCsv(file, o); });
        EXPECT_EQ(got, want) << "range=" << o.RangeFields << " " << o.RangeStart << ".." << o.RangeEnd
                             << " find=" << o.FindFields << " " << o.FindValues << " sort=" << o.Sort;
    }
}

// A value no cell can show is named by its record's place in the view of the whole table, also when the
// find kept only the records it reaches.
TEST(FilterWhileReading, FoundRecordThatCannotBeShownIsNamedAsBefore) {
    TScratchDir dir;
    const std::string file = dir.File("d.dat");
    TTallyCursor c;
    c.DefineFields({FieldDef("Short", '5'), FieldDef("Day", 'd')});
    for (int32_t day : {738000, 738001, -5, 738002}) {
        TTallyRecord* r = c.AppendRecord();
        c.StoreText(*r, 0, day == 738001 ? "zz" : "ab");
        c.StoreNumber<int32_t>(*r, 1, day);
    }
    std::string reason;
    ASSERT_TRUE(c.SaveToFile(file, 0, false, {}, reason)) << reason;
    TExportOptions o;
    o.Find = true;
    o.FindFields = "Short";
    o.FindValues = "ab";
    const std::string want = Outcome([&] { return OpenThenFilter(file, o); });
    EXPECT_NE(want.find("record 3"), std::string::npos) << want;
    EXPECT_EQ(Outcome([&] { return ExportCsv(file, o); }), want);
}

// An image may hold a value with zeros inside its bytes; the text ends at the first of them, whether it
// is tested as the image is read or in the built record.
TEST(FilterWhileReading, ValuesWithZerosInsideTheirBytes) {
    TScratchDir dir;
    std::vector<uint8_t> image = BuildEmptyImage({FieldDef("Short", '5'), FieldDef("Text", 's', 40)});
    const int32_t records = 3;
    std::memcpy(image.data() + 5, &records, 4); // after the image length and the marker
    auto add = [&](std::string_view shortBytes, std::string_view text) {
        image.push_back(uint8_t(shortBytes.size()));
        image.push_back(4);
        image.insert(image.end(), shortBytes.begin(), shortBytes.end());
        const int32_t n = int32_t(text.size());
        image.insert(image.end(), reinterpret_cast<const uint8_t*>(&n),
                     reinterpret_cast<const uint8_t*>(&n) + 4);
        image.insert(image.end(), text.begin(), text.end());
    };
    add(std::string_view("ab\0", 3), std::string_view("ab\0c", 4));
    add("ab", "ab");
    add("abc", "abc");
    const std::string file = dir.Write("z.dat", std::string(image.begin(), image.end()));
    ASSERT_EQ(ExportCsv(file, {}), "Short:5,Text:s40\nab,ab\nab,ab\nabc,abc\n");

    for (const char* filter : {"Short = 'ab'", "Short like 'ab*'", "Short like 'abc*'", "Text like 'ab*'",
                               "Text = 'ab'", "Text like 'abc*'", "Short = 'abc' and Text like 'AB*'"}) {
        TExportOptions o;
        o.Filter = filter;
        EXPECT_EQ(Outcome([&] { return ExportCsv(file, o); }),
                  Outcome([&] { return OpenThenFilter(file, o); }))
            << filter;
    }
}

TEST(FilterWhileReading, InfoCountsEveryRecordAndKeepsNone) {
    TScratchDir dir;
    const std::string file = dir.File("t.dat");
    WriteTable(file);
    auto r = RunTool({"info", file});
    ASSERT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Out.find("Records:     400\n"), std::string::npos) << r.Out;
}

// A whole export with no query writes each record as it is read. Its bytes, and its failure after the
// same rows, must be those of the export through the table opened whole, which a filter every record
// passes still takes; so must an empty table's and one the open reorders.
TEST(FilterWhileReading, WholeExportAsReadWritesWhatTheWholeTableWrites) {
    TScratchDir dir;
    // Enough rows for several of the stretches the export writes at a time; a date no cell can show
    // in the second table, late in it.
    auto write = [&](const std::string& name, int rows, int badRow) {
        TTallyCursor c;
        c.DefineFields({FieldDef("Short", '5'), FieldDef("Text", 's', 40), FieldDef("Int", 'i'),
                        FieldDef("Flag", 'b'), FieldDef("Real", 'f'), FieldDef("Day", 'd'),
                        FieldDef("Memo", 'm'), FieldDef("Bytes", 'o')});
        const char* texts[] = {"", "FIRST BANK", "a \"quoted\", text", "O'Neil", "line\nbreak", "\xE9t\xE9"};
        for (int i = 0; i < rows; ++i) {
            TTallyRecord* r = c.AppendRecord();
            c.StoreText(*r, 0, texts[i % 6]);
            c.StoreText(*r, 1, texts[(i / 6) % 6]);
            c.StoreNumber<int32_t>(*r, 2, i * 7 - 500);
            c.StoreNumber<int16_t>(*r, 3, int16_t(i % 3 ? -1 : 0));
            c.StoreNumber<double>(*r, 4, i * 0.25);
            c.StoreNumber<int32_t>(*r, 5, i == badRow ? -5 : 738000 + i % 400);
            if (i % 4) c.StoreText(*r, 6, texts[(i / 3) % 6]);
            if (i % 5 == 0) c.StoreBlob(*r, 7, "\x01\x02", 2);
        }
        const std::string file = dir.File(name);
        std::string reason;
        EXPECT_TRUE(c.SaveToFile(file, 0, false, {}, reason)) << reason;
        return file;
    };
    const std::string files[] = {write("whole.dat", 30000, -1), write("bad.dat", 30000, 24000),
                                 write("none.dat", 0, -1), dir.File("t.dat")};
    WriteTable(files[3]); // an auto-increment field: the open orders the records by it

    // The text written before the outcome, and the outcome.
    auto run = [](const std::string& file, const TExportOptions& o) {
        std::ostringstream os;
        std::string outcome = Outcome([&] {
            ExportCsvTo(file, o, os);
            return std::string("done");
        });
        return os.str() + "|" + outcome;
    };
    for (const std::string& file : files)
        for (const TViewFormat format : {TViewFormat::Csv, TViewFormat::Tsv, TViewFormat::Json})
            for (const bool titles : {false, true}) {
                TExportOptions o;
                o.Format = format;
                o.NameTitles = titles;
                TExportOptions all = o;
                all.Filter = "Short *= 'x'";
                const std::string got = run(file, o);
                EXPECT_EQ(got, run(file, all)) << file << " " << int(format) << " " << titles;
            }
    const std::string whole = run(files[0], {}), bad = run(files[1], {});
    EXPECT_EQ(whole.substr(whole.size() - 5), "|done");
    EXPECT_GT(bad.size(), size_t(1) << 20); // stretches of rows written before the failure
    EXPECT_NE(bad.find("|error: "), std::string::npos);
    EXPECT_NE(bad.find("record 24001"), std::string::npos) << bad.substr(bad.find('|'));
}
