// Lookup of a pasted value: says what it is (ABA number, card number, ZIP code, phone number, state)
// and which records of the reference tables hold it. Shared by `tally-table lookup` and the program.
#pragma once
#include <functional>
#include <string>
#include <string_view>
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
};

struct TLookupResult {
    std::string What; // what the value is, e.g. "card number, Luhn check passed" (UTF-8); empty: unknown
    std::vector<TLookupFinding> Findings; // the first is the one to show
};

// Looks a value up (UTF-8 text as pasted; spaces and dashes are ignored).
TLookupResult Lookup(std::string_view value, const TLookupTables& tables);

// The ABA check: 3, 7 and 1 times the digits in turn add up to a multiple of ten.
bool AbaCheckDigitValid(std::string_view nineDigits);
// The Luhn check of a card number (digits only).
bool LuhnValid(std::string_view digits);

// The lines `tally-table lookup` prints: what the value is, then "file: record as CSV" per finding.
std::string LookupReport(const TLookupResult& result, const TLookupTables& tables);

} // namespace exchange
