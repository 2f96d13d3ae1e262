// Queries over the record view: multi-field find, locate/lookup, filters, sort order, ranges and the
// filter search.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace tally;
using tally::test::Column;
using tally::test::ErrorOf;
using tally::test::OpenTable;

namespace {

// Seven field definitions, each a name and a one-character type code, with a third argument given
// only to BankName; every row of kRows supplies one text per field, in this order.
const std::vector<TTallyFieldDef> kDefs = {
    FieldDef("ABANumber", '9'), FieldDef("BankName", 's', 60), FieldDef("BankCity", 'L'),
    FieldDef("BankState", '2'), FieldDef("Staff", 'i'),        FieldDef("Rate", 'f'),
    FieldDef("Member", 'b'),
};
// Rows in file order, so record numbers 1 to 7 follow this list. Rows 1 and 5 share ABANumber and
// BankName but differ in city, and names mix upper and lower case to test the case rules. The last
// row is all empty texts; it shows up as "" in expected columns and orders first in ascending
// sorts.
const std::vector<std::vector<std::string>> kRows = {
    {"021000021", "FIRST NATIONAL", "NEW YORK", "NY", "120", "1.5", "true"},
    {"011000015", "First Bank", "BOSTON", "MA", "40", "2", "false"},
    {"021000089", "CITIBANK", "NEW YORK", "NY", "900", "0.25", "true"},
    {"121000248", "alpha bank", "SAN FRANCISCO", "CA", "-3", "", "false"},
    {"021000021", "FIRST NATIONAL", "ALBANY", "NY", "7", "1.5", "true"},
    {"031000053", "O'Brien Savings", "PHILADELPHIA", "PA", "0", "3", "false"},
    {"", "", "", "", "", "", ""},
};

// Each test gets its own table built from kDefs and kRows, opened in SetUp before the test body
// runs, so no filter, index or position carries over from one test to the next.
struct Query : ::testing::Test {
    OpenTable t{kDefs, kRows};
    void SetUp() override { t->Open(); }
    // Reads one field of the current record as text, so a test can check which record a move or
    // rebuild left current.
    std::string Cur(const char* field) { return t->FieldByName(field).AsString(); }
};

} // namespace

// With true the search starts at the first record; with false it continues after the current one.
// Trace: the restart finds record 1, the continuation finds record 5, and a second continuation
// has no later match.
TEST_F(Query, FindByFieldsExactWholeValuesWithoutWrapAround) {
    EXPECT_TRUE(t->FindByFields("ABANumber", "021000021", true));
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_TRUE(t->FindByFields("ABANumber", "021000021", false));
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_FALSE(t->FindByFields("ABANumber", "021000021", false)); // no wrap-around
    // A failed search leaves the current record where it was.
    EXPECT_EQ(t->RecNo(), 5);
    EXPECT_FALSE(t->FindByFields("ABANumber", "02100002", true));  // never a prefix search
    EXPECT_FALSE(t->FindByFields("BankName", "first bank", true)); // case counts
    // Field names are matched without regard to case, but the compared values are not.
    EXPECT_TRUE(t->FindByFields("bankname", "First Bank", true));
    EXPECT_EQ(t->RecNo(), 2);
}

TEST_F(Query, FindByFieldsValueListsAndEmptyKeys) {
    // The tab splits the text into ALBANY for BankCity and NY for BankState. Record 1 is also NY
    // but in NEW YORK, so only record 5 matches both.
    EXPECT_TRUE(t->FindByFields("BankCity;BankState", "ALBANY\tNY", true));
    EXPECT_EQ(t->RecNo(), 5);
    // ";" does not split values: the whole text is one value for BankCity.
    EXPECT_FALSE(t->FindByFields("BankCity;BankState", "ALBANY;NY", true));
    // Empty texts compare nothing: restart finds the first record, else the one after the current.
    t->SetRecNo(3);
    // From record 3, a continuing search with nothing to compare accepts the very next record, 4.
    EXPECT_TRUE(t->FindByFields("", "", false));
    EXPECT_EQ(t->RecNo(), 4);
    EXPECT_TRUE(t->FindByFields("", "", true));
    EXPECT_EQ(t->RecNo(), 1);
    // An empty piece leaves that field and the later ones at their zero value.
    EXPECT_TRUE(t->FindByFields("BankCity;BankState", "\tNY", true));
    // "\tNY" gives an empty first piece, so BankCity and BankState are both searched as empty.
    // Rows 1, 3 and 5 are NY, yet only record 7 is empty in both fields.
    EXPECT_EQ(t->RecNo(), 7);
    // At the last record a continuing search has no record left to try, so it fails even with
    // nothing to compare.
    t->Last();
    EXPECT_FALSE(t->FindByFields("", "", false));
    // ErrorOf yields the message of the error the lambda raises; an unknown field name is reported
    // together with the dataset's name.
    EXPECT_EQ(ErrorOf([&] { t->FindByFields("Nope", "1", true); }), "TallyTable1: Field 'Nope' not found");
}

// For each sort key and direction, the search with true must land on the same view position as the
// search with false. Each probe searches from position 0 and again from the probe's own position.
TEST_F(Query, BinarySearchAgreesWithLinearOnSortedViews) {
    // A larger random table: every key found by halves must be the first match in view order.
    std::mt19937 rng(7);
    std::vector<std::vector<std::string>> rows;
    // 500 rows drawing ABANumber from 60 values, BankName from B0 to B8 and Staff from -20 to 19.
    // Heavy duplication makes it easy for a halving search to stop on a later copy of a key
    // instead of the first one.
    for (int i = 0; i < 500; ++i)
        rows.push_back({std::to_string(100000000 + static_cast<int>(rng() % 60)),
                        "B" + std::to_string(rng() % 9), "C", "NY",
                        std::to_string(static_cast<int>(rng() % 40) - 20), "", ""});
    OpenTable big{kDefs, rows};
    big->Open();
    for (unsigned opts : {0u, unsigned(vsoDescendSort)}) {
        // A text key, an integer key with negatives, and a compound key of which only the leading
        // field is searched.
        for (const char* index : {"ABANumber", "Staff", "BankName;ABANumber"}) {
            big->SetIndexFieldNames(index);
            big->SetSortOptions(opts);
            // Keeps the text before the first ';', e.g. "BankName;ABANumber" gives "BankName".
            // With no ';', find returns npos and substr keeps the whole name.
            const std::string first = std::string(index).substr(0, std::string(index).find(';'));
            // The searched field must be a leading field of the current sort; checked first so a
            // failure here is not taken for a search mismatch.
            ASSERT_TRUE(big->IsSortPrefix(first));
            // Probes view positions 0, 37, 74 and so on up to 481: fourteen keys per index and
            // direction.
            for (int probe = 0; probe < big->RecordCount(); probe += 37) {
                // Uses the value shown at the probed position, so every key searched for exists at
                // least once in the view.
                const std::string value = big->DisplayTextAt(probe, big->FieldByName(first).Index());
                // The key fields are prepared before their values are set; the value text is read
                // against the field just named.
                big->PrepareKey(1, &first);
                big->SetKeyValues(1, value);
                EXPECT_EQ(big->SearchView(0, true), big->SearchView(0, false)) << index << " " << value;
                // A start past 0 checks that both searches respect the start position and still
                // agree.
                EXPECT_EQ(big->SearchView(probe, true), big->SearchView(probe, false))
                    << index << " " << value;
            }
        }
    }
}

// A name list qualifies when it matches the leading fields of the index in order. Names are
// compared without regard to case, but the separators must match exactly.
TEST_F(Query, IsSortPrefixRules) {
    t->SetIndexFieldNames("BankName;BankCity");
    EXPECT_TRUE(t->IsSortPrefix("BankName"));
    EXPECT_TRUE(t->IsSortPrefix("bankname"));
    EXPECT_TRUE(t->IsSortPrefix("BankName;BankCity"));
    EXPECT_FALSE(t->IsSortPrefix("BankCity"));
    // The space after ';' makes the second name fail to match, so the list is rejected.
    EXPECT_FALSE(t->IsSortPrefix("BankName; BankCity"));
    // Only whole field names count; a leading part of a name does not.
    EXPECT_FALSE(t->IsSortPrefix("Bank"));
    t->SetSortOptions(vsoCaseInsensitive);
    // Under a case-insensitive sort no name list qualifies, not even the leading field.
    EXPECT_FALSE(t->IsSortPrefix("BankName"));
}

TEST_F(Query, LocateAndLookup) {
    // Partial and case-insensitive: "first" is a leading part of "FIRST NATIONAL" ignoring case,
    // and record 1 is the first such record.
    EXPECT_TRUE(t->LocateByKey("BankName", TVariant(std::string("first")), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(t->RecNo(), 1);
    // Without options, the key must equal the whole value with case, and no BankName is exactly
    // "first".
    EXPECT_FALSE(t->LocateByKey("BankName", TVariant(std::string("first")), 0));
    // A null key finds nothing here, although record 7's BankName is empty.
    EXPECT_FALSE(t->LocateByKey("BankName", TVariant(TNull{}), 0));
    // Several fields take one variant per name, in the order of the names.
    EXPECT_TRUE(t->LocateByKey("BankCity;BankState",
                               std::vector<TVariant>{std::string("ALBANY"), std::string("NY")}, 0));
    EXPECT_EQ(t->RecNo(), 5);
    // Moves to record 1 so the check after the lookups can show that they did not move.
    t->First();
    // Returns the named result field of the first matching record as a variant.
    EXPECT_EQ(VariantAsText(t->LookupByKey("ABANumber", {std::string("031000053")}, "BankName")),
              "O'Brien Savings");
    // With no matching record the result is a null variant.
    EXPECT_TRUE(std::holds_alternative<TNull>(t->LookupByKey("ABANumber", {std::string("999")}, "BankName")));
    // A ';' list of result fields gives one variant per field, in the listed order.
    const auto both = t->LookupByKeyValues("ABANumber", {std::string("011000015")}, "BankCity;Staff");
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(VariantAsText(both[0]), "BOSTON");
    EXPECT_EQ(VariantAsText(both[1]), "40");
    EXPECT_EQ(t->RecNo(), 1); // lookups never move

    // A float key goes into the search key with all its digits and the locale's decimal separator.
    OpenTable rates{{FieldDef("Rate", 'f')}, {{"2.5"}, {"1234567.1234567"}}};
    rates->Open();
    // Only a key text that carries every digit of the value matches record 2.
    EXPECT_TRUE(rates->LocateByKey("Rate", TVariant(1234567.1234567), 0));
    EXPECT_EQ(rates->RecNo(), 2);
    TFormatSettings comma;
    comma.DecimalSeparator = ',';
    // With ',' as the decimal separator, the value 2.5 must still locate record 1, so the key text
    // follows the same setting as the stored values.
    rates->SetFormatSettings(comma);
    EXPECT_TRUE(rates->LocateByKey("Rate", TVariant(2.5), 0));
    EXPECT_EQ(rates->RecNo(), 1);
}

TEST_F(Query, FiltersByTheLanguage) {
    struct Case {
        const char* filter;
        std::vector<std::string> numbers;
    };
    // Field names, AND and TRUE are read without regard to case. Strings take single or double
    // quotes, and '' stands for one quote. "like" uses * and ? and ignores case, so 'first*' also
    // finds "First Bank", while = compares with case. An empty Staff or Member reads as 0 or
    // false, so row 7 ("") shows up. "- 5" still reads as -5, and the trailing GROUP BY clause
    // leaves the result of Staff = 120. The expressions "A =", "BankCity = 'BankCity'" and the *=
    // case each accept every record.
    const std::vector<Case> cases = {
        {"ABANumber like '021*'", {"021000021", "021000089", "021000021"}},
        {"ABANumber like \"021*\" and BankName like 'FIRST*'", {"021000021", "021000021"}},
        {"BankName like 'first*'", {"021000021", "011000015", "021000021"}},
        {"BankName = 'first bank'", {}},
        {"bankstate = 'NY' AND staff > 100", {"021000021", "021000089"}},
        {"Staff > -5 and Staff < 10", {"121000248", "021000021", "031000053", ""}},
        {"Staff > - 5 and Staff <= 0", {"121000248", "031000053", ""}},
        {"BankName = 'O''Brien Savings'", {"031000053"}},
        {"Member = TRUE", {"021000021", "021000089", "021000021"}},
        {"Member = FALSE", {"011000015", "121000248", "031000053", ""}},
        {"Staff = 120 GROUP BY X", {"021000021"}},
        {"Staff > 1.5", {"021000021", "011000015", "021000089", "021000021"}}, // 1.5 is no integer: 0
        {"Rate >= 1.5 AND Rate < 3", {"021000021", "011000015", "021000021"}},
        {"ABANumber = 21000021", {}},
        {"A =", {"021000021", "011000015", "021000089", "121000248", "021000021", "031000053", ""}},
        {"BankCity = 'BankCity'",
         {"021000021", "011000015", "021000089", "121000248", "021000021", "031000053", ""}},
        {"BankCity *= 'x'",
         {"021000021", "011000015", "021000089", "121000248", "021000021", "031000053", ""}},
        {"BankName like '*ban?'", {"011000015", "021000089", "121000248"}},
    };
    // Filtered is switched on once, so each SetFilter below rebuilds the view at once; Column
    // gives the ABANumber of each visible record in view order.
    t->SetFiltered(true);
    for (const auto& c : cases) {
        t->SetFilter(c.filter);
        EXPECT_EQ(Column(*t, "ABANumber"), c.numbers) << c.filter;
    }
    // The case flag makes = ignore case: 'first bank' now matches record 2's "First Bank" but not
    // "FIRST NATIONAL".
    t->SetFilterCaseInsensitive(true);
    t->SetFilter("BankName = 'first bank'");
    EXPECT_EQ(Column(*t, "ABANumber"), (std::vector<std::string>{"011000015"}));
}

TEST_F(Query, FilterErrorsLeaveAUsableDataset) {
    // The filter is set before Filtered is switched on; once on, the view holds the three NY
    // records.
    t->SetFilter("BankState = 'NY'");
    t->SetFiltered(true);
    ASSERT_EQ(t->RecordCount(), 3);
    struct Case {
        const char* filter;
        const char* error;
    };
    // OR is not part of the language and is reported as a comparison error, along with an open
    // quote, an open parenthesis and an unknown symbol.
    const std::vector<Case> parseErrors = {
        {"A = 1 OR B = 2", "TallyTable1: Error in comparison expression"},
        {"BankName = 'abc", "TallyTable1: Unmatched quote"},
        {"(A = 1", "TallyTable1: Unmatched parentheses"},
        {"A # 1", "TallyTable1: Invalid symbol in parameter/identificator/reserved word"},
    };
    for (const auto& c : parseErrors) {
        EXPECT_EQ(ErrorOf([&] { t->SetFilter(c.filter); }), c.error);
        // A rejected filter keeps the previous filter text and the previous three-record view.
        EXPECT_EQ(t->Filter(), "BankState = 'NY'");
        EXPECT_EQ(t->RecordCount(), 3) << c.filter;
    }
    // Names are checked when the filter is used, not when it is set.
    EXPECT_EQ(ErrorOf([&] { t->SetFilter("Nope = 1"); }), "TallyTable1: Field Nope is not found");
    // A text field compared with an integer field is rejected even though both names exist.
    EXPECT_EQ(ErrorOf([&] { t->SetFilter("BankCity = Staff"); }),
              "TallyTable1: Types of compared fields are not equal");
    EXPECT_EQ(ErrorOf([&] { t->SetFilter("BankState = Nope"); }), "TallyTable1: Field Nope is not found");
    // *= compares nothing, but its field operand must still be of a comparable type.
    EXPECT_EQ(ErrorOf([&] { t->SetFilter("BankCity *= Staff"); }),
              "TallyTable1: Types of compared fields are not equal");
    // An empty filter shows all seven records again while Filtered stays on.
    t->SetFilter("");
    EXPECT_EQ(t->RecordCount(), 7);
}

TEST_F(Query, FilterKeepsTheCurrentRecordAndFilteredMovesFirst) {
    t->SetRecNo(3); // CITIBANK, NY
    t->SetFiltered(true);
    EXPECT_EQ(t->RecNo(), 1); // switching Filtered on goes to the first record
    t->SetRecNo(3);
    // The filter keeps rows 1, 3 and 5, so CITIBANK (row 3) stays current and RecNo, which counts
    // within the view, becomes 2.
    t->SetFilter("BankState = 'NY'");
    EXPECT_EQ(Cur("BankName"), "CITIBANK");
    EXPECT_EQ(t->RecNo(), 2);
    t->SetFilter("BankState = 'MA'"); // the current record is gone: the first becomes current
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(Cur("BankName"), "First Bank");
}

TEST_F(Query, SortOrders) {
    struct Case {
        const char* index;
        unsigned opts;
        std::vector<std::string> names;
    };
    // Case-sensitive order is byte order: the empty name first, then capitals before lower case,
    // so "FIRST NATIONAL" precedes "First Bank" and "alpha bank" comes last. Ignoring case, "First
    // Bank" precedes "FIRST NATIONAL". In the descending BankState;BankCity case, the two NEW YORK
    // rows keep file order (row 1 before row 3), so equal keys are not reversed.
    const std::vector<Case> cases = {
        {"BankName",
         0,
         {"", "CITIBANK", "FIRST NATIONAL", "FIRST NATIONAL", "First Bank", "O'Brien Savings", "alpha bank"}},
        {"BankName",
         vsoDescendSort,
         {"alpha bank", "O'Brien Savings", "First Bank", "FIRST NATIONAL", "FIRST NATIONAL", "CITIBANK", ""}},
        {"BankName",
         vsoCaseInsensitive,
         {"", "alpha bank", "CITIBANK", "First Bank", "FIRST NATIONAL", "FIRST NATIONAL", "O'Brien Savings"}},
        {"Staff",
         0,
         {"alpha bank", "", "O'Brien Savings", "FIRST NATIONAL", "First Bank", "FIRST NATIONAL", "CITIBANK"}},
        {"BankState;BankCity",
         0,
         {"", "alpha bank", "First Bank", "FIRST NATIONAL", "FIRST NATIONAL", "CITIBANK", "O'Brien Savings"}},
        {"BankState;BankCity",
         vsoDescendSort,
         {"O'Brien Savings", "FIRST NATIONAL", "CITIBANK", "FIRST NATIONAL", "First Bank", "alpha bank", ""}},
    };
    for (const auto& c : cases) {
        t->SetIndexFieldNames(c.index);
        t->SetSortOptions(c.opts);
        auto names = Column(*t, "BankName");
        // Positions 1 and 2 hold the two Staff 0 records in either order, so only position 0 and
        // positions 3 onward are compared.
        if (std::string(c.index) == "Staff") {
            // Staff 0 twice (the empty row and O'Brien): equal keys may come in either order.
            ASSERT_EQ(names.size(), 7u);
            EXPECT_EQ(names[0], "alpha bank");
            EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()),
                      std::vector<std::string>(c.names.begin() + 3, c.names.end()));
            continue;
        }
        EXPECT_EQ(names, c.names) << c.index << " " << c.opts;
    }
    t->SetIndexFieldNames("Member");
    t->SetSortOptions(0);
    // The Member column reads "True" first in ascending order.
    EXPECT_EQ(Column(*t, "Member").front(), "True"); // true orders first
    // An empty index name drops the sort; record 1's ABANumber is first again.
    t->SetIndexFieldNames("");
    EXPECT_EQ(Column(*t, "ABANumber").front(), "021000021"); // back to file order
}

TEST_F(Query, SortKeepsTheCurrentRecordAndTheFilter) {
    t->SetFilter("BankState = 'NY'");
    t->SetFiltered(true);
    // RecNo 3 in the NY view is row 5, the ALBANY record.
    t->SetRecNo(3);
    ASSERT_EQ(Cur("BankCity"), "ALBANY");
    // ALBANY orders first among the NY cities, so the same record stays current at view position 1
    // and the filter still holds three records.
    t->SetIndexFieldNames("BankCity");
    EXPECT_EQ(Cur("BankCity"), "ALBANY");
    EXPECT_EQ(t->RecNo(), 1);
    EXPECT_EQ(t->RecordCount(), 3);
    // Descending moves ALBANY last, and the current record follows it to position 3.
    t->SetSortOptions(vsoDescendSort);
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(ErrorOf([&] { t->SetIndexFieldNames("Nope"); }), "TallyTable1: Field 'Nope' not found");
    // An unknown name is never a sort prefix.
    EXPECT_FALSE(t->IsSortPrefix("Nope"));
}

TEST_F(Query, RangesAndFilterSearch) {
    t->SetRangeFieldNames("BankState");
    // From NY to NY, both ends included: rows 1, 3 and 5.
    t->SetKeyRange("NY", "NY");
    EXPECT_EQ(Column(*t, "BankState"), (std::vector<std::string>{"NY", "NY", "NY"}));
    // Position 2 within the range is row 3, CITIBANK.
    t->SetRecNo(2);
    // Cancelling the range brings back all seven records and keeps CITIBANK current.
    t->CancelKeyRange();
    EXPECT_EQ(t->RecordCount(), 7);
    EXPECT_EQ(Cur("BankName"), "CITIBANK");
    // CA to NY takes CA, MA and the three NY rows; PA lies above the range, and the empty state
    // lies below CA.
    t->SetKeyRange("CA", "NY");
    EXPECT_EQ(t->RecordCount(), 5);
    // Keys of a text field held outside the record: new keys may sit where the old ones were, and
    // still make a new view.
    t->SetRangeFieldNames("BankName");
    // Only CITIBANK falls in A..D: "alpha bank" starts with a lower-case letter, which orders
    // after D in the comparison, and the FIRST names start with F.
    t->SetKeyRange("A", "D");
    EXPECT_EQ(Column(*t, "BankName"), (std::vector<std::string>{"CITIBANK"}));
    // The three F names come in file order (rows 1, 2, 5), not sorted by name.
    t->SetKeyRange("E", "G");
    EXPECT_EQ(Column(*t, "BankName"),
              (std::vector<std::string>{"FIRST NATIONAL", "First Bank", "FIRST NATIONAL"}));
    t->CancelKeyRange();

    // Filter search without switching the filter on.
    t->SetFilter("BankState = 'NY'");
    t->First();
    // From record 1, the next NY record is row 3.
    EXPECT_TRUE(t->FindNext());
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_TRUE(t->FindLast());
    EXPECT_EQ(t->RecNo(), 5);
    // Past the last matching record, FindNext has nothing to find.
    EXPECT_FALSE(t->FindNext());
    EXPECT_TRUE(t->FindPrior());
    EXPECT_EQ(t->RecNo(), 3);
    EXPECT_EQ(t->RecordCount(), 7);
    t->SetFiltered(true);
    // Once filtered, every record in the view matches, so FindFirst acts as First and sets Bof.
    EXPECT_TRUE(t->FindFirst());
    EXPECT_TRUE(t->Bof() && !t->Eof()); // filtered, the search is a plain First/Next/Last/Prior
    EXPECT_TRUE(t->FindNext());
    EXPECT_FALSE(t->Bof() || t->Eof());
    EXPECT_TRUE(t->FindLast());
    EXPECT_TRUE(t->Eof() && !t->Bof());
    t->Last();
    // From the last record, FindNext fails and leaves Eof set.
    EXPECT_FALSE(t->FindNext());
    EXPECT_TRUE(t->Eof());
    t->First();
    // From the first record, FindPrior fails, sets Bof and stays on record 1.
    EXPECT_FALSE(t->FindPrior());
    EXPECT_TRUE(t->Bof());
    EXPECT_EQ(t->RecNo(), 1);
}

TEST_F(Query, OnFilterRecordSeesEachRecord) {
    // The handler is called with the dataset on the record being tested and decides through
    // accept; no filter text is set.
    t->OnFilterRecord = [](TTallyDataset& ds, bool& accept) {
        accept = ds.FieldByName("Staff").AsInteger() > 50;
    };
    t->SetFiltered(true);
    // Only rows with Staff above 50 pass: 120 and 900.
    EXPECT_EQ(Column(*t, "Staff"), (std::vector<std::string>{"120", "900"}));
}

TEST(QueryRebuild, RepeatedRebuildsRepositionAndFollowEveryInput) {
    OpenTable t{{FieldDef("Code", '5'), FieldDef("Name", 'K')},
                {{"10", "ten"}, {"9", "Nine"}, {"100", "hundred"}}};
    t->Open();
    // A data source on the table counts every data-change report it receives.
    TTallyDataSource src(t.table.get());
    int changes = 0;
    src.OnDataChange = [&] { ++changes; };
    t->SetFiltered(true);
    // "Code like '1*'" keeps "10" and "100", so the view has a second record to move to.
    t->SetFilter("Code like '1*'");
    t->SetRecNo(2);
    t->SetFiltered(true); // nothing changed: still a rebuild, to the first record
    EXPECT_EQ(t->RecNo(), 1);
    // Four calls gave five reports, so at least one call reported more than once.
    EXPECT_EQ(changes, 5); // each rebuild and each move reports

    // The case flag of the filter's comparisons is an input of the view.
    t->SetFilter("Name = 'nine'");
    EXPECT_EQ(t->RecordCount(), 0);
    t->SetFilterCaseInsensitive(true);
    // After the case flag is set, switching Filtered on rebuilds the view, and "Nine" now passes.
    t->SetFiltered(true);
    EXPECT_EQ(Column(*t, "Code"), (std::vector<std::string>{"9"}));

    // A search on a right-aligned field changes how that field orders: the next sort follows it.
    t->SetFilter("");
    t->SetIndexFieldNames("Code");
    // As text, "10" and "100" order before "9".
    EXPECT_EQ(Column(*t, "Code"), (std::vector<std::string>{"10", "100", "9"}));
    // Right alignment alone does not reorder; the FindByFields call after it is what changes how
    // Code compares, and its result is not needed.
    t->FieldByName("Code").Alignment = taRightJustify;
    t->FindByFields("Code", "9", true);
    t->SetSortOptions(0);
    // Re-sorting now puts shorter values first: "9", then "10", then "100", like numbers.
    EXPECT_EQ(Column(*t, "Code"), (std::vector<std::string>{"9", "10", "100"}));
}
