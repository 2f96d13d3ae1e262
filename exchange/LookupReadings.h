// The shared scaffolding of the lookup's readings: text and number helpers, the scans of a table's
// records, the list of readings in their order, and each reading's entry point. Internal to the exchange
// library: Lookup.cpp and the reading files share it.
#pragma once
#include "exchange/Lookup.h"

#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace exchange::lookup {

using namespace tally;

bool IsDigit(char c);
bool AllDigits(std::string_view s);
std::string Without(std::string_view s, std::string_view drop);
std::string DigitsOf(std::string_view s);
std::string_view Trimmed(std::string_view s);
// The digits of a stored number written with the usual punctuation; empty for text that is no number.
std::string NumberDigits(std::string_view stored);
// A stored number equals the typed digits, leading zeros aside ("078" and 78 alike), whatever the
// field's type or punctuation.
bool SameNumber(std::string_view stored, std::string_view digits);
int FieldIndex(const TTallyCursor& store, std::string_view name);
// The text of a record's field by name as UTF-8; empty when the table has no such field.
std::string FieldText(const TLookupTables& tables, const TLookupFinding& f, std::string_view name);

// Where the scans look: the tables or, while a lookup is only planned, the list of the scans it makes.
struct TScanSource {
    const TLookupTables& Tables;
    std::vector<TLookupScan>* Planned = nullptr;
};

// Visits every live record of a table with the text of one field; `match` returns a score (0: no match).
// Returns each matching record with its score. A planned lookup notes the scan and finds nothing: what
// the scans are never depends on what earlier ones found, only on the value.
template <class Match>
std::vector<std::pair<TLookupFinding, size_t>> Scan(const TScanSource& source, std::string_view file,
                                                    std::string_view field, Match match) {
    std::vector<std::pair<TLookupFinding, size_t>> hits;
    if (source.Planned) {
        source.Planned->push_back({std::string(file), std::string(field),
                                   [match](std::string_view text) { return match(text) > 0; }});
        return hits;
    }
    const TLookupTables& tables = source.Tables;
    const TTallyDataset* table = tables(file);
    if (!table || !table->Store()) return hits;
    const TTallyCursor& store = *table->Store();
    const int f = FieldIndex(store, field);
    if (f < 0) return hits;
    std::string scratch;
    for (const TTallyRecord* r : store.Records()) {
        if (r->Status == rsDeleted || r->Status == rsPurged) continue;
        const size_t score = match(
            ValueTextView(r->Data, store.Fields()[static_cast<size_t>(f)], table->FormatSettings(), scratch));
        if (score > 0) hits.push_back({{std::string(file), r, {}}, score});
    }
    return hits;
}

template <class Match>
std::vector<TLookupFinding> FindAll(const TScanSource& source, std::string_view file, std::string_view field,
                                    Match match) {
    std::vector<TLookupFinding> out;
    for (auto& [finding, score] :
         Scan(source, file, field, [match](std::string_view text) -> size_t { return match(text) ? 1 : 0; }))
        out.push_back(std::move(finding));
    return out;
}

std::vector<TLookupFinding> FindNumber(const TScanSource& source, std::string_view file,
                                       std::string_view field, const std::string& digits);
void Append(std::vector<TLookupFinding>& to, std::vector<TLookupFinding>&& more);
bool SampleTable(const TLookupTables& tables, std::string_view file);

// What speaks for a reading, weakest first. The way a value is written decides where it is written in
// one reading's way; a check digit that holds, or a table that holds the whole value, outweighs a table
// that confirms a part of it (an SSN's area, a ZIP+4's ZIP), which outweighs nothing.
enum class TEvidence { None, Part, Whole, Written };

// A reading with its place in the order: by its evidence, strongest first, then by rank.
struct TCandidate {
    TLookupReading Reading;
    int Rank = 0;
    TEvidence Evidence = TEvidence::None;
};

class TReadings {
  public:
    explicit TReadings(const TLookupTables& tables, std::vector<TLookupScan>* planned = nullptr)
        : source_{tables, planned} {}
    const TLookupTables& Tables() const { return source_.Tables; }
    const TScanSource& Source() const { return source_; }
    // Without evidence of its own a reading counts a part as confirmed when a table holds records for it.
    TLookupReading& Add(int rank, std::string what, std::vector<TLookupFinding> findings = {},
                        std::optional<TEvidence> evidence = {}) {
        const TEvidence e = evidence ? *evidence : findings.empty() ? TEvidence::None : TEvidence::Part;
        list_.push_back({{std::move(what), std::move(findings), {}}, rank, e});
        return list_.back().Reading;
    }
    bool AnyFound() const {
        return std::any_of(list_.begin(), list_.end(),
                           [](const TCandidate& c) { return !c.Reading.Findings.empty(); });
    }
    TLookupResult Result() {
        std::stable_sort(list_.begin(), list_.end(), [](const TCandidate& a, const TCandidate& b) {
            if (a.Evidence != b.Evidence) return a.Evidence > b.Evidence;
            return a.Rank < b.Rank;
        });
        TLookupResult result;
        for (TCandidate& c : list_) {
            if (!result.What.empty()) result.What += "; ";
            result.What += c.Reading.What;
            result.Findings.insert(result.Findings.end(), c.Reading.Findings.begin(),
                                   c.Reading.Findings.end());
            result.Readings.push_back(std::move(c.Reading));
        }
        return result;
    }

  private:
    TScanSource source_;
    std::vector<TCandidate> list_;
};

// The readings, each in a file of its own.

// Digits (LookupDigits.cpp): `written` is the value as typed, `digits` its digits alone.
void ReadDigits(std::string_view written, const std::string& digits, TReadings& out);
// Cards (LookupCards.cpp): the BINs of the three card tables for a card number or prefix.
void ReadCard(const std::string& digits, bool wholeNumber, int rank, bool always, TReadings& out);
// Phones (LookupPhone.cpp). `written`: the value was written as a phone number.
void ReadPhone(const std::string& tenDigits, int rank, TReadings& out, bool written);
// A phone number written with brackets or a leading "+1": its ten digits, or empty.
std::string PhoneShape(std::string_view compact);
// Words (LookupWords.cpp): US state codes and names, UK regions.
void ReadWords(std::string_view value, TReadings& out);

} // namespace exchange::lookup
