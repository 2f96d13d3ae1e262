// Lookup of a pasted value: the readings that fit its digits or words, checked against the reference
// tables, most likely first.
#include "exchange/Lookup.h"
#include "exchange/LookupReadings.h"

#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"
#include "exchange/CellValues.h"
#include "exchange/TableIo.h"
#include "exchange/UserTables.h"

#include <algorithm>
#include <memory>
#include <set>

namespace exchange {

using namespace tally;
using namespace lookup;

// A table without a store never counts as a sample, so the store is checked before its comment is
// read.
bool IsSampleTable(const TTallyDataset& table) {
    return table.Store() && IsSampleComment(table.Store()->TableComment);
}

namespace {
// Picks one family of readings. "078-05-1120" compacts to all digits, so ReadDigits gets both the
// compact digits and the trimmed text, whose digit groups it still needs. Otherwise the phone
// shape is tried with only blanks and dashes removed, and words are the last resort.
void ReadValue(std::string_view value, TReadings& readings) {
    const std::string_view trimmed = Trimmed(value);
    const std::string compact = Without(trimmed, " \t-./");
    if (AllDigits(compact)) {
        ReadDigits(trimmed, compact, readings);
    } else if (const std::string phone = PhoneShape(Without(trimmed, " \t-")); !phone.empty()) {
        ReadPhone(phone, 1, readings, true);
    } else {
        ReadWords(trimmed, readings);
    }
}
} // namespace

TLookupResult Lookup(std::string_view value, const TLookupTables& tables) {
    TReadings readings(tables);
    ReadValue(value, readings);
    return readings.Result();
}

std::vector<TLookupScan> LookupScans(std::string_view value) {
    std::vector<TLookupScan> scans;
    // The tables answer null for every file, so no reading finds a record, but every search a
    // reading makes is still recorded into `scans`.
    const TLookupTables none = [](std::string_view) -> const TTallyDataset* { return nullptr; };
    TReadings readings(none, &scans);
    ReadValue(value, readings);
    return scans;
}

void KeepLookupRecords(TTallyDataset& table, std::string_view fileName,
                       const std::vector<TLookupScan>& scans) {
    // Only the searches of this file decide which of its records are kept.
    std::vector<TLookupScan> mine;
    for (const TLookupScan& scan : scans)
        if (scan.FileName == fileName) mine.push_back(scan);
    // A table no scan reads is asked for something else: it is read whole.
    if (mine.empty()) {
        table.OnLoadQuery = nullptr;
        return;
    }
    // The hook holds `table` by reference and a copy of the searches. The shared `fields` vector
    // is filled by LoadQueryFields, and LoadQueryTests and LoadQuery then read it, so those two
    // rely on LoadQueryFields having run first.
    table.OnLoadQuery = [mine, &table](TTallyCursor& store) {
        // Each scan's field, found as Scan finds it once the fields are read; -1: every field.
        auto fields = std::make_shared<std::vector<int>>();
        store.LoadQueryFields = [fields, mine, &store] {
            std::vector<bool> reads(store.Fields().size(), false);
            fields->clear();
            for (const TLookupScan& scan : mine) {
                // A named field that FindingIndex does not find gets a negative index: it marks no
                // field read, and LoadQuery then accepts no record through that search.
                const int f = scan.Field.empty() ? -1 : FieldIndex(store, scan.Field);
                fields->push_back(f);
                if (f >= 0) reads[static_cast<size_t>(f)] = true;
                // A search of every field needs every field read, whatever the other searches
                // name.
                if (scan.Field.empty()) reads.assign(reads.size(), true);
            }
            return reads;
        };
        // Searches of one text field are tested on the image's bytes, before a record is built.
        store.LoadQueryTests = [fields, mine] {
            std::vector<TTallyCursor::TTextTest> tests;
            const int f = fields->empty() ? -1 : fields->front();
            // A byte test is made only when every search reads the same single field. For fields
            // {4, 4} it tests field 4. For {4, 7} or {4, -1} there is no test, and each record is
            // judged whole by LoadQuery.
            if (f < 0 || std::any_of(fields->begin(), fields->end(), [f](int g) { return g != f; }))
                return tests;
            TTallyCursor::TTextTest test;
            test.Field = static_cast<size_t>(f);
            test.Accepts = [mine](std::string_view text) {
                return std::any_of(mine.begin(), mine.end(),
                                   [text](const TLookupScan& s) { return s.Match(text); });
            };
            tests.push_back(std::move(test));
            return tests;
        };
        // A record is kept when any search accepts it, trying a search's own field first and every
        // field for a search of the whole record.
        store.LoadQuery = [fields, mine, &store, &table](const TTallyRecord& rec) {
            std::string scratch;
            auto accepts = [&](const TLookupScan& scan, size_t f) {
                try {
                    return scan.Match(
                        ValueTextView(rec.Data, store.Fields()[f], table.FormatSettings(), scratch));
                } catch (const std::exception&) {
                    return true; // a value the scan cannot read: it fails there, as it always did
                }
            };
            for (size_t k = 0; k < mine.size(); ++k) {
                const int f = (*fields)[k];
                if (f >= 0 && accepts(mine[k], static_cast<size_t>(f))) return true;
                if (f < 0 && mine[k].Field.empty())
                    for (size_t all = 0; all < store.Fields().size(); ++all)
                        if (accepts(mine[k], all)) return true;
            }
            return false;
        };
    };
}

std::vector<std::pair<std::string, std::string>> FindingFields(const TLookupFinding& finding,
                                                               const TLookupTables& tables) {
    std::vector<std::pair<std::string, std::string>> out;
    const TTallyDataset* table = tables(finding.FileName);
    if (!table || !table->Store() || !finding.Record) return out;
    std::string scratch;
    // Names are compared upper-cased in code page 1252, so Field matches a field name whatever its
    // case.
    const std::string only = cp1252::UpperText(finding.Field);
    for (const TTallyField& f : table->Store()->Fields()) {
        if (!only.empty() && cp1252::UpperText(f.Name) != only) continue;
        const std::string_view text =
            ValueTextView(finding.Record->Data, f, table->FormatSettings(), scratch);
        // Blank cells are left out, so a row with only empty values gives an empty list.
        if (Trimmed(text).empty()) continue;
        out.emplace_back(cp1252::ToUtf8(f.Name), cp1252::ToUtf8(text));
    }
    return out;
}

namespace {

std::string PathIn(std::string_view dir, const std::string& file) {
    // "tables" and "aba.dat" give "tables/aba.dat", and a trailing slash is not doubled. With no
    // folder the bare name stays.
    if (dir.empty()) return file;
    return std::string(dir) + (dir.back() == '/' ? "" : "/") + file;
}

// A path as a shell command line takes it: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& path) {
    // Example: "my tables/aba.dat" becomes "'my tables/aba.dat'". A single quote inside is written
    // as '\'' (close, escaped quote, reopen).
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
        std::string::npos)
        return path;
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string LookupReport(const TLookupResult& result, const TLookupTables& tables,
                         std::string_view importDir) {
    if (result.Readings.empty()) return "not a number, code or name that lookup knows\n";
    std::string out;
    // A set, so a sample file named by several readings is pointed to once, in name order.
    std::set<std::string> samples;
    for (const TLookupReading& r : result.Readings) {
        out += Shown(r.What) + '\n';
        // A record's texts are shown, never echoed: an escape sequence in a table would act on the
        // terminal.
        for (const TLookupFinding& f : r.Findings) {
            if (!f.Field.empty()) {
                // One cell of the row: the rest of it belongs to other places.
                for (const auto& [name, text] : FindingFields(f, tables))
                    out += f.FileName + ": " + Shown(name + ": " + text) + '\n';
                continue;
            }
            // The finding's table is looked up again here, so `tables` must be the same lookup
            // that produced the result. The CSV row's trailing newline is cut so each finding
            // stays on one line.
            std::string row = RecordCsv(*tables(f.FileName), *f.Record);
            if (!row.empty() && row.back() == '\n') row.pop_back();
            out += f.FileName + ": " + Shown(row) + '\n';
        }
        samples.insert(r.SampleTables.begin(), r.SampleTables.end());
    }
    for (const std::string& file : samples)
        out += file +
               " holds sample rows only: build it from the Federal Reserve's directory with tally-table " +
               "import-fedach FedACHdir.txt " + Shown(ShellWord(PathIn(importDir, file))) +
               (file == "aba.dat" ? " --as aba" : " --as routing") + '\n';
    return out;
}

} // namespace exchange
