// Lookup of a pasted value: every reading of it that fits (ABA or routing number, card number or
// prefix, ZIP code, Social Security number or area, dial area code, phone number, US state, UK region),
// most likely first, each with the records of the reference tables that hold it. Shared by
// `tally-table lookup` and the program.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tally {
class TTallyDataset;
struct TTallyRecord;
} // namespace tally

namespace exchange {

// The reference tables lookup reads, by file name ("aba.dat"); null for a table that is not there.
using TLookupTables = std::function<const tally::TTallyDataset*(std::string_view fileName)>;

struct TLookupFinding {
    std::string FileName;                        // the table's file
    const tally::TTallyRecord* Record = nullptr; // a record of that table's store
    // The one field that holds the value where the record's other fields are unrelated to it (a UK
    // region's column: each column of a row is another country's region); empty: the whole record.
    std::string Field;
};

// One way of reading the value and the records that hold it in that reading.
struct TLookupReading {
    // What the value is in this reading, e.g. "card prefix; VISA BIN 411111: FIRST BANK (UNITED STATES)"
    // (UTF-8). Never holds more of a Social Security number than its area.
    std::string What;
    std::vector<TLookupFinding> Findings; // the most particular first
    // Tables this reading would be found in that hold sample rows only (their comment says so): the
    // caller points to the import that brings the real table.
    std::vector<std::string> SampleTables;
};

struct TLookupResult {
    std::vector<TLookupReading> Readings; // most likely first; empty: not a value lookup knows
    std::string What;                     // the readings' What, joined by "; "
    std::vector<TLookupFinding> Findings; // the readings' findings in turn; the first is the one to show
};

// Looks a value up (UTF-8 text as pasted; spaces, dashes and dots between digits are ignored).
TLookupResult Lookup(std::string_view value, const TLookupTables& tables);

// One search Lookup makes: the records of a table whose text of a field `Match` accepts (every field
// when Field is empty). Only those records can be in its findings.
struct TLookupScan {
    std::string FileName;
    std::string Field;
    std::function<bool(std::string_view text)> Match;
};
// Every search Lookup(value, ...) makes, whatever the tables hold: which ones depends on the value alone.
std::vector<TLookupScan> LookupScans(std::string_view value);
// Makes `table` (not yet open) keep, when it opens as `fileName`, only the records some of those
// searches of it accept; the lookup then finds in it what it finds in the whole table. A table no search
// reads is kept whole.
void KeepLookupRecords(tally::TTallyDataset& table, std::string_view fileName,
                       const std::vector<TLookupScan>& scans);

// The ABA check: 3, 7 and 1 times the digits in turn add up to a multiple of ten.
bool AbaCheckDigitValid(std::string_view nineDigits);
// The Luhn check of a card number (digits only).
bool LuhnValid(std::string_view digits);
// A table that holds sample rows only, as its comment says.
bool IsSampleTable(const tally::TTallyDataset& table);

// A finding's non-empty values for people, each with its field's name, in field order (UTF-8); only
// its Field where it names one.
std::vector<std::pair<std::string, std::string>> FindingFields(const TLookupFinding& finding,
                                                               const TLookupTables& tables);

// The lines `tally-table lookup` prints: per reading what the value is, then "file: record as CSV" per
// finding ("file: Field: value" for a finding of one field), then how to build a table that holds sample rows
// only into `importDir` (the user's tables folder; empty: the current directory).
std::string LookupReport(const TLookupResult& result, const TLookupTables& tables,
                         std::string_view importDir = {});

} // namespace exchange
