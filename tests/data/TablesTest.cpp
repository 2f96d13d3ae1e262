// The bundled reference tables as the program opens them: field layout, size, known rows, and the
// properties of the data that the pages rely on (unique keys, upper-case text where the boxes
// upper-case what the user types, phone boxes' character set).
#include "engine/TallyTbl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#ifndef TELLARY_TABLE_DIR
#error "TELLARY_TABLE_DIR must name the folder of the built tables"
#endif

using namespace tally;

namespace {

// Opens a built table read-only by joining TELLARY_TABLE_DIR and the file name. Every test here
// opens its own copy, and Open's result is not checked: a failure shows in the test's own
// expectations.
std::unique_ptr<TTallyTable> OpenBundled(const std::string& file) {
    auto t = std::make_unique<TTallyTable>("TallyTable1");
    t->SetTableName(std::string(TELLARY_TABLE_DIR) + "/" + file);
    t->SetReadOnly(true);
    t->Open();
    return t;
}

// Every value of one field, in store order.
std::vector<std::string> Column(TTallyTable& t, const std::string& field) {
    std::vector<std::string> out;
    // The field index is looked up once. Records are then read by position from 0 to RecordCount()
    // - 1, each through its display text.
    const int idx = t.FieldByName(field).Index();
    for (int i = 0; i < t.RecordCount(); ++i)
        out.push_back(t.DisplayTextAt(i, idx));
    return out;
}

// Finds a record the way the Find button does and returns its values by position.
std::vector<std::string> FindRow(TTallyTable& t, const std::string& names, const std::string& values) {
    // A key that is not found gives an empty vector, so a missing row fails the comparison as an
    // empty record rather than stopping the test. Otherwise the values are read from the fields of
    // the record the search landed on.
    if (!t.FindByFields(names, values, true)) return {};
    std::vector<std::string> row;
    for (const auto& f : t.Fields())
        row.push_back(f->AsString());
    return row;
}

// One expected shape per bundled file. Fields must match the file exactly and in order. Criteria
// are only looked up by name, so they may be spelled differently (zips has "ZiP" but the page uses
// "Zip"). Criteria are empty for tables without search boxes. The record count must lie within
// MinRecords..MaxRecords, both ends included.
struct TableLayout {
    const char* File;
    std::vector<std::string> Fields; // in record order: the copy commands read them by position
    int MinRecords;
    int MaxRecords;
    std::vector<std::string> Criteria; // field names of the page's search boxes, as the page spells them
};

// Built once and shared by the parameterised suite, which copies each layout as its parameter.
const std::vector<TableLayout>& Layouts() {
    static const std::vector<TableLayout> layouts = {
        {"aba.dat",
         {"ABANumber", "BankName", "BankAddress", "BankCity", "BankState", "BankZip", "BankPhone"},
         1,
         100,
         {"ABANumber", "BankName", "BankAddress", "BankCity", "BankState", "BankZip", "BankPhone"}},
        {"zips.dat", {"City", "State", "ZiP", "County"}, 40000, 50000, {"City", "County", "Zip", "State"}},
        {"mc.dat",
         {"Bin", "BankName", "BankCountry", "BankPhone"},
         2500,
         5000,
         {"Bin", "BankName", "BankCountry", "BankPhone"}},
        {"visa.dat",
         {"Bin", "BankName", "CardType1", "CardType2", "Country", "BankPhone"},
         4000,
         7000,
         {"Bin", "BankName", "Country", "CardType1", "CardType2", "BankPhone"}},
        {"amex.dat",
         {"Bin", "Country", "BankName", "CardType", "BankPhone"},
         8000,
         10000,
         {"Bin", "CardType", "BankPhone"}},
        {"phones.dat", {"State", "City", "Phone"}, 1, 100, {"State", "City", "Phone"}},
        {"statesus.dat", {"State", "StateFull"}, 60, 70, {}},
        {"statesuk.dat", {"England", "Ireland", "Scotland", "Wales", "Offshore"}, 100, 200, {}},
        {"routings.dat",
         {"RoutingNumber", "BankName", "BankCity", "BankState", "BankPhone"},
         1,
         100,
         {"RoutingNumber", "BankName", "BankCity", "BankState", "BankPhone"}},
        {"ssn.dat", {"SSN", "State"}, 700, 772, {}},
        {"dialcode.dat", {"Code", "Region"}, 350, 420, {}},
    };
    return layouts;
}

// Lets googletest print a parameter by its file name alone in failure messages.
void PrintTo(const TableLayout& l, std::ostream* os) {
    *os << l.File;
}

class BundledTable : public ::testing::TestWithParam<TableLayout> {};

TEST_P(BundledTable, OpensWithTheFieldsThePagesRead) {
    const TableLayout& l = GetParam();
    auto t = OpenBundled(l.File);
    // ASSERT: when the count differs, comparing names by position would read past one of the
    // lists.
    ASSERT_EQ(t->Fields().size(), l.Fields.size());
    for (size_t i = 0; i < l.Fields.size(); ++i)
        EXPECT_EQ(t->Fields()[i]->FieldName(), l.Fields[i]) << i;
    // Each criterion must resolve through FindField, so "Zip" must find the stored "ZiP".
    for (const auto& name : l.Criteria)
        EXPECT_NE(t->FindField(name), nullptr) << name;
    EXPECT_GE(t->RecordCount(), l.MinRecords);
    EXPECT_LE(t->RecordCount(), l.MaxRecords);
    // Every bundled file must carry a table comment.
    EXPECT_FALSE(t->Store()->TableComment.empty());
}

// Test names come from the file name up to its first dot, e.g. "aba.dat" gives "aba". The eleven
// base names are distinct, as googletest requires.
INSTANTIATE_TEST_SUITE_P(All, BundledTable, ::testing::ValuesIn(Layouts()),
                         [](const ::testing::TestParamInfo<TableLayout>& info) {
                             std::string n = info.param.File;
                             return n.substr(0, n.find('.'));
                         });

// One record expected back in full. KeyField and Key go to FindByFields the way the Find button
// passes them.
struct KnownRow {
    const char* File;
    const char* KeyField;
    const char* Key;
    std::vector<std::string> Values; // the whole record, by position
};

TEST(BundledData, KnownRowsReadBackExactly) {
    const std::vector<KnownRow> rows = {
        {"zips.dat", "Zip", "10001", {"New York", "NY", "10001", "New York"}},
        {"zips.dat", "Zip", "00802", {"St Thomas", "VI", "00802", "St. Thomas"}}, // territory, second source
        {"zips.dat", "Zip", "09873", {"DPO", "AE", "09873", ""}},                 // military post office
        {"zips.dat", "Zip", "96860", {"Jbphh", "HI", "96860", "Honolulu"}},       // listed twice upstream
        {"statesus.dat", "State", "NY", {"NY", "New York"}},
        {"statesus.dat", "State", "VI", {"VI", "U.S. Virgin Islands"}},
        {"statesus.dat", "State", "FM", {"FM", "Federated States of Micronesia"}},
        {"statesus.dat", "State", "AE", {"AE", "Armed Forces Africa, Canada, Europe, Middle East"}},
        {"ssn.dat", "SSN", "001", {"001", "New Hampshire"}},
        {"ssn.dat", "SSN", "577", {"577", "District of Columbia"}},
        {"ssn.dat", "SSN", "772", {"772", "Florida"}},
        {"visa.dat", "Bin", "400022", {"400022", "NAVY FEDERAL CREDIT UNION", "", "", "UNITED STATES", ""}},
        {"visa.dat",
         "Bin",
         "48150",
         {"48150", "BANK OF AMERICA", "", "", "UNITED STATES", ""}}, // five digits
        {"mc.dat", "Bin", "510047", {"510047", "RUSSIAN STANDARD BANK", "RUSSIAN FEDERATION", ""}},
        // Transliterated to Windows-1252: dotless i becomes I; the U umlaut is a Windows-1252 letter.
        {"mc.dat", "Bin", "510054", {"510054", "YAPI VE KREDI BANKASI", "T\xDCRKIYE", ""}},
        {"amex.dat", "Bin", "370370", {"370370", "UNITED STATES", "AMERICAN EXPRESS", "", ""}},
    };
    // Each file is opened once and shared by its rows. operator[] makes an empty pointer on a
    // file's first use, which is then filled.
    std::map<std::string, std::unique_ptr<TTallyTable>> open;
    for (const auto& r : rows) {
        auto& t = open[r.File];
        if (!t) t = OpenBundled(r.File);
        EXPECT_EQ(FindRow(*t, r.KeyField, r.Key), r.Values) << r.File << " " << r.Key;
    }
}

// Keys that must not be found. A find that succeeds means the record was kept when it should have
// been dropped.
TEST(BundledData, GapsAndContestedKeysAreLeftOut) {
    const std::vector<std::pair<const char*, const char*>> absent = {
        {"ssn.dat", "666"},     // never issued
        {"ssn.dat", "700"},     // not a state's area
        {"visa.dat", "422605"}, // claimed by two banks upstream
        {"mc.dat", "510213"},   {"amex.dat", "374190"},
    };
    for (const auto& [file, key] : absent) {
        auto t = OpenBundled(file);
        // ssn.dat is searched by SSN, and every other file here by Bin.
        const std::string field = std::string(file) == "ssn.dat" ? "SSN" : "Bin";
        EXPECT_FALSE(t->FindByFields(field, key, true)) << file << " " << key;
    }
}

TEST(BundledData, DialCodesNameTheirStateAndPlaces) {
    auto t = OpenBundled("dialcode.dat");
    const std::vector<std::pair<std::string, std::string>> starts = {
        {"212", "New York: New York"},   {"808", "Hawaii: Honolulu"},    {"787", "Puerto Rico"},
        {"202", "District of Columbia"}, {"340", "U.S. Virgin Islands"},
    };
    for (const auto& [code, prefix] : starts) {
        // ASSERT, because the Region check below reads the current record and would otherwise read
        // the wrong one.
        ASSERT_TRUE(t->FindByFields("Code", code, true)) << code;
        // rfind(prefix, 0) == 0 tests that Region starts with prefix: code 212 must give a region
        // beginning "New York: New York".
        EXPECT_EQ(t->FieldByName("Region").AsString().rfind(prefix, 0), 0u)
            << t->FieldByName("Region").AsString();
    }
    // Every region starts with a full state or territory name from the US states table.
    auto states = OpenBundled("statesus.dat");
    const auto names = Column(*states, "StateFull");
    for (const auto& region : Column(*t, "Region")) {
        // The state part is the text before the first colon. A region with no colon, such as
        // "Puerto Rico", yields find() == npos, and substr keeps the whole string.
        const std::string state = region.substr(0, region.find(':'));
        // The one region that is no state or territory is allowed by name.
        EXPECT_TRUE(std::find(names.begin(), names.end(), state) != names.end() ||
                    state == "United States (non-geographic)")
            << region;
    }
}

TEST(BundledData, UkColumnsAreFilledIndependently) {
    auto t = OpenBundled("statesuk.dat");
    const std::vector<std::pair<std::string, int>> counts = {
        {"England", 151}, {"Ireland", 11}, {"Scotland", 32}, {"Wales", 22}, {"Offshore", 3}};
    for (const auto& [field, n] : counts) {
        const auto col = Column(*t, field);
        // Values first, then nothing: a column shorter than the table leaves its tail empty.
        const auto firstEmpty = std::find(col.begin(), col.end(), std::string());
        // The distance to the first empty cell is the count of leading values. For Offshore, 3
        // means cells 0 to 2 are filled and cell 3 is empty. A column with no empty cell gives the
        // full record count.
        EXPECT_EQ(firstEmpty - col.begin(), n) << field;
        EXPECT_TRUE(std::all_of(firstEmpty, col.end(), [](const std::string& v) { return v.empty(); }))
            << field;
    }
    const auto wales = Column(*t, "Wales");
    EXPECT_NE(std::find(wales.begin(), wales.end(), "Isle of Anglesey"), wales.end());
    const auto offshore = Column(*t, "Offshore");
    // The three offshore entries appear in this order.
    EXPECT_EQ(std::vector<std::string>(offshore.begin(), offshore.begin() + 3),
              (std::vector<std::string>{"Guernsey", "Isle of Man", "Jersey"}));
}

TEST(BundledData, KeysAreUnique) {
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"zips.dat", "ZiP"},       {"ssn.dat", "SSN"},       {"dialcode.dat", "Code"},
        {"statesus.dat", "State"}, {"visa.dat", "Bin"},      {"mc.dat", "Bin"},
        {"amex.dat", "Bin"},       {"aba.dat", "ABANumber"}, {"routings.dat", "RoutingNumber"},
        {"phones.dat", "Phone"},
    };
    for (const auto& [file, field] : keys) {
        auto t = OpenBundled(file);
        const auto col = Column(*t, field);
        // A set as large as the column means no key repeats, and the next check also bans an empty
        // key.
        const std::set<std::string> distinct(col.begin(), col.end());
        EXPECT_EQ(distinct.size(), col.size()) << file;
        EXPECT_EQ(distinct.count(""), 0u) << file;
    }
}

bool HasLowerCase(const std::string& s) {
    // The cast is needed because char may be signed, and then bytes 0xE0 and above would compare
    // as negative and never match.
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // Besides a to z, bytes 0xE0 to 0xFE other than 0xF7 count as lower case: they are
        // accented lower-case letters in Windows-1252, and 0xF7 is not a letter.
        return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    });
}

bool IsDigits(const std::string& s) {
    // An empty string is not digits, so an empty Bin or ABANumber fails.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Upper-case boxes turn what the user types into capitals and Find compares case-sensitively,
// so those fields must hold capitals; digit and phone boxes accept only their own characters.
TEST(BundledData, ValuesFitTheSearchBoxes) {
    // A field may sit in more than one list: aba's BankZip must be upper case and also keep to the
    // phone characters.
    struct Check {
        const char* File;
        std::vector<std::string> UpperCase;
        std::vector<std::string> Digits;
        std::vector<std::string> Phones;
    };
    const std::vector<Check> checks = {
        {"aba.dat",
         {"BankName", "BankAddress", "BankCity", "BankState", "BankZip", "BankPhone"},
         {"ABANumber"},
         {"BankZip", "BankPhone"}},
        {"routings.dat", {"BankState"}, {"RoutingNumber"}, {"BankPhone"}},
        {"mc.dat", {"BankName", "BankCountry"}, {"Bin"}, {"BankPhone"}},
        {"visa.dat", {"BankName", "Country", "BankPhone"}, {"Bin"}, {"BankPhone"}},
        {"amex.dat", {}, {"Bin"}, {"BankPhone"}},
        {"zips.dat", {"State"}, {"ZiP"}, {}},
        {"phones.dat", {"State"}, {}, {"Phone"}},
    };
    for (const auto& c : checks) {
        auto t = OpenBundled(c.File);
        for (const auto& f : c.UpperCase)
            for (const auto& v : Column(*t, f))
                EXPECT_FALSE(HasLowerCase(v)) << c.File << " " << f << " " << v;
        for (const auto& f : c.Digits)
            for (const auto& v : Column(*t, f))
                EXPECT_TRUE(IsDigits(v)) << c.File << " " << f << " " << v;
        for (const auto& f : c.Phones)
            for (const auto& v : Column(*t, f))
                EXPECT_EQ(v.find_first_not_of("0123456789()-"), std::string::npos)
                    << c.File << " " << f << " " << v;
    }
    // Card BINs are five or six digits, e.g. "48150" and "400022".
    for (const char* file : {"visa.dat", "mc.dat", "amex.dat"}) {
        auto t = OpenBundled(file);
        for (const auto& v : Column(*t, "Bin"))
            EXPECT_TRUE(v.size() == 5 || v.size() == 6) << file << " " << v;
    }
}

// The tables without public data ship marked samples that cannot pass for real entries.
TEST(BundledData, SampleTablesCannotBeMistakenForRealData) {
    const std::vector<std::pair<const char*, const char*>> samples = {{"aba.dat", "ABANumber"},
                                                                      {"routings.dat", "RoutingNumber"}};
    for (const auto& [file, field] : samples) {
        auto t = OpenBundled(file);
        for (const auto& v : Column(*t, field)) {
            // ASSERT stops at the first value of the wrong length, because the check below reads
            // v[0].
            ASSERT_EQ(v.size(), 9u);
            // No routing number starts with 5: the first two digits of real ones are 00-12, 21-32, 61-72
            // or 80.
            EXPECT_EQ(v[0], '5') << v;
        }
        // Every bank name in these samples carries the SAMPLE ROW marker.
        for (const auto& name : Column(*t, "BankName"))
            EXPECT_NE(name.find("SAMPLE ROW"), std::string::npos);
    }
    auto phones = OpenBundled("phones.dat");
    for (const auto& city : Column(*phones, "City"))
        EXPECT_NE(city.find("SAMPLE ROW"), std::string::npos);
    for (const char* file : {"aba.dat", "routings.dat", "phones.dat"}) {
        auto t = OpenBundled(file);
        // phones.dat keeps its number in Phone, and the two bank tables keep theirs in BankPhone.
        const char* field = std::string(file) == "phones.dat" ? "Phone" : "BankPhone";
        for (const auto& v : Column(*t, field)) {
            // 555-0100 to 555-0199 are reserved for fictional use.
            ASSERT_EQ(v.size(), 12u) << v;
            // Characters 3 to 8 must read "-555-0" and character 9 must be '1', so a number has
            // the shape "212-555-0123": three digits, then 555-01 and two more digits.
            EXPECT_EQ(v.substr(3, 6), "-555-0") << v;
            EXPECT_EQ(v[9], '1') << v;
        }
    }
}

} // namespace
