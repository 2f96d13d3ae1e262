// The shared scaffolding of the lookup's readings: text and number helpers and the scans of a table's
// records.
#include "exchange/LookupReadings.h"

#include "engine/Win1252.h"

namespace exchange::lookup {

namespace {
std::string_view NoLeadingZeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
    return s;
}
} // namespace

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit);
}

std::string Without(std::string_view s, std::string_view drop) {
    std::string out;
    for (char c : s)
        if (drop.find(c) == std::string_view::npos) out += c;
    return out;
}

std::string DigitsOf(std::string_view s) {
    std::string out;
    for (char c : s)
        if (IsDigit(c)) out += c;
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// A stored number equals the typed digits, leading zeros aside ("078" and 78 alike), whatever the
// field's type or punctuation.
// The digits of a stored number written with the usual punctuation; empty for text that is no number.
std::string NumberDigits(std::string_view stored) {
    std::string d;
    for (char c : stored) {
        if (IsDigit(c))
            d += c;
        else if (std::string_view(" -().+/").find(c) == std::string_view::npos)
            return {};
    }
    return d;
}

// The same as comparing NumberDigits(stored) with the digits, leading zeros aside, without building the
// stored number's digits: every record of a table may be asked.
bool SameNumber(std::string_view stored, std::string_view digits) {
    const std::string_view want = NoLeadingZeros(digits);
    size_t at = 0;            // digits of `want` matched
    bool any = false;         // a digit seen
    bool significant = false; // a digit past the leading zeros seen
    for (char c : stored) {
        if (!IsDigit(c)) {
            if (std::string_view(" -().+/").find(c) == std::string_view::npos) return false;
            continue;
        }
        any = true;
        if (!significant && c == '0') continue;
        significant = true;
        if (at >= want.size() || want[at] != c) return false;
        ++at;
    }
    if (!any) return false;
    return significant ? at == want.size() : want == "0";
}

int FieldIndex(const TTallyCursor& store, std::string_view name) {
    const std::string wanted = cp1252::UpperText(name);
    for (size_t i = 0; i < store.Fields().size(); ++i)
        if (cp1252::UpperText(store.Fields()[i].Name) == wanted) return static_cast<int>(i);
    return -1;
}

// The text of a record's field by name as UTF-8; empty when the table has no such field.
std::string FieldText(const TLookupTables& tables, const TLookupFinding& f, std::string_view name) {
    const TTallyDataset* table = tables(f.FileName);
    if (!table || !table->Store()) return {};
    const TTallyCursor& store = *table->Store();
    const int i = FieldIndex(store, name);
    if (i < 0) return {};
    std::string scratch;
    return cp1252::ToUtf8(ValueTextView(f.Record->Data, store.Fields()[static_cast<size_t>(i)],
                                        table->FormatSettings(), scratch));
}

std::vector<TLookupFinding> FindNumber(const TScanSource& source, std::string_view file,
                                       std::string_view field, const std::string& digits) {
    return FindAll(source, file, field, [digits](std::string_view text) { return SameNumber(text, digits); });
}

void Append(std::vector<TLookupFinding>& to, std::vector<TLookupFinding>&& more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

bool SampleTable(const TLookupTables& tables, std::string_view file) {
    const TTallyDataset* table = tables(file);
    return table && IsSampleTable(*table);
}

} // namespace exchange::lookup
