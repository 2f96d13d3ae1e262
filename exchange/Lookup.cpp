// Lookup of a pasted value: the readings that fit its digits or words, checked against the reference
// tables, most likely first.
#include "exchange/Lookup.h"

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

namespace {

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

std::string_view NoLeadingZeros(std::string_view s) {
    while (s.size() > 1 && s.front() == '0')
        s.remove_prefix(1);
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
        if (score > 0) hits.push_back({{std::string(file), r}, score});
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

// A reading with its place in the order: readings that tables confirm come first, then by rank.
struct TCandidate {
    TLookupReading Reading;
    int Rank = 0;
};

class TReadings {
  public:
    explicit TReadings(const TLookupTables& tables, std::vector<TLookupScan>* planned = nullptr)
        : source_{tables, planned} {}
    const TLookupTables& Tables() const { return source_.Tables; }
    const TScanSource& Source() const { return source_; }
    TLookupReading& Add(int rank, std::string what, std::vector<TLookupFinding> findings = {}) {
        list_.push_back({{std::move(what), std::move(findings), {}}, rank});
        return list_.back().Reading;
    }
    bool AnyFound() const {
        return std::any_of(list_.begin(), list_.end(),
                           [](const TCandidate& c) { return !c.Reading.Findings.empty(); });
    }
    TLookupResult Result() {
        std::stable_sort(list_.begin(), list_.end(), [](const TCandidate& a, const TCandidate& b) {
            if (a.Reading.Findings.empty() != b.Reading.Findings.empty()) return b.Reading.Findings.empty();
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

// ---- Numbers ----

int AbaCheckDigit(std::string_view d) {
    const int weights[] = {3, 7, 1, 3, 7, 1, 3, 7};
    int sum = 0;
    for (size_t i = 0; i < 8; ++i)
        sum += weights[i] * (d[i] - '0');
    return (10 - sum % 10) % 10;
}

// An ABA or routing number: its check digit and the banks of the two tables. `always`: the reading
// stands even when no table holds the number (the value was written as nothing else).
void ReadAba(const std::string& digits, int rank, bool always, TReadings& out) {
    std::vector<TLookupFinding> found = FindNumber(out.Source(), "aba.dat", "ABANumber", digits);
    Append(found, FindNumber(out.Source(), "routings.dat", "RoutingNumber", digits));
    if (found.empty() && !always) return;
    const bool valid = AbaCheckDigitValid(digits);
    std::string what = valid ? "ABA number, check digit valid"
                             : "ABA number, check digit not valid (it would be " +
                                   std::to_string(AbaCheckDigit(digits)) + ")";
    std::vector<std::string> samples;
    if (found.empty()) {
        // Real tables would hold a number with a valid check digit; point to them where samples stand.
        if (valid)
            for (std::string_view file : {"aba.dat", "routings.dat"})
                if (SampleTable(out.Tables(), file)) samples.emplace_back(file);
        what +=
            samples.empty() ? ", not in your tables" : ", not in your tables (they hold sample rows only)";
    }
    TLookupReading& r = out.Add(valid ? rank : rank + 3, std::move(what), std::move(found));
    r.SampleTables = std::move(samples);
}

struct TNetwork {
    std::string_view File, Name;
};
constexpr TNetwork kNetworks[] = {
    {"visa.dat", "VISA"}, {"mc.dat", "MasterCard"}, {"amex.dat", "American Express"}};

std::string_view NetworkOf(std::string_view file) {
    for (const TNetwork& n : kNetworks)
        if (n.File == file) return n.Name;
    return file;
}

// "VISA BIN 411111: FIRST BANK (UNITED STATES)".
std::string BinText(const TLookupTables& tables, const TLookupFinding& f) {
    std::string text = std::string(NetworkOf(f.FileName)) + " BIN " + DigitsOf(FieldText(tables, f, "Bin"));
    const std::string bank = FieldText(tables, f, "BankName");
    std::string country = FieldText(tables, f, "BankCountry");
    if (country.empty()) country = FieldText(tables, f, "Country");
    if (!bank.empty()) text += ": " + bank;
    if (!country.empty()) text += (bank.empty() ? ": " : " (") + country + (bank.empty() ? "" : ")");
    return text;
}

// The BINs of the three card tables for a card number or prefix: those that begin the digits, the
// longest over all tables winning; for a prefix shorter than every such BIN, the BINs that begin with it.
void ReadCard(const std::string& digits, bool wholeNumber, int rank, bool always, TReadings& out) {
    std::vector<std::pair<TLookupFinding, size_t>> covering, within;
    for (const TNetwork& n : kNetworks)
        for (auto& [f, score] : Scan(out.Source(), n.File, "Bin", [digits](std::string_view bin) -> size_t {
                 const std::string d = NumberDigits(bin);
                 if (d.empty()) return 0;
                 if (d.size() <= digits.size()) return digits.compare(0, d.size(), d) == 0 ? d.size() * 2 : 0;
                 return d.compare(0, digits.size(), digits) == 0 ? 1 : 0;
             }))
            (score == 1 ? within : covering).push_back({std::move(f), score});
    size_t longest = 0;
    for (const auto& h : covering)
        longest = std::max(longest, h.second);
    std::vector<TLookupFinding> found;
    for (auto& [f, score] : covering)
        if (score == longest) found.push_back(std::move(f));
    std::string what = wholeNumber ? (LuhnValid(digits) ? "card number, Luhn check passed"
                                                        : "card number, Luhn check failed")
                                   : "card prefix";
    if (!found.empty()) {
        std::vector<std::string> parts;
        for (const TLookupFinding& f : found)
            parts.push_back(BinText(out.Tables(), f));
        what += "; ";
        if (parts.size() <= 3) {
            for (size_t i = 0; i < parts.size(); ++i)
                what += (i ? "; " : "") + parts[i];
        } else {
            what += std::to_string(parts.size()) + " issuers with BIN " +
                    DigitsOf(FieldText(out.Tables(), found.front(), "Bin"));
        }
    } else if (!within.empty()) {
        // The prefix stands for a range that holds these BINs.
        std::string counts;
        for (const TNetwork& n : kNetworks) {
            const auto k = std::count_if(within.begin(), within.end(),
                                         [&](const auto& h) { return h.first.FileName == n.File; });
            if (k)
                counts +=
                    std::string(counts.empty() ? "" : ", ") + std::string(n.Name) + " " + std::to_string(k);
        }
        what += "; " + std::to_string(within.size()) + (within.size() == 1 ? " BIN begins" : " BINs begin") +
                " with it (" + counts + ")";
        for (auto& [f, score] : within)
            found.push_back(std::move(f));
    } else {
        if (!always) return;
        what += ", no BIN of your tables covers it";
    }
    out.Add(rank, std::move(what), std::move(found));
}

// "New York, NY (New York County)" of a ZIP record.
std::string ZipPlace(const TLookupTables& tables, const TLookupFinding& f) {
    std::string text = FieldText(tables, f, "City");
    const std::string state = FieldText(tables, f, "State"), county = FieldText(tables, f, "County");
    if (!state.empty()) text += (text.empty() ? "" : ", ") + state;
    if (!county.empty()) text += " (" + county + " County)";
    return text;
}

void ReadZip(const std::string& digits, int rank, bool always, TReadings& out) {
    const std::string zip = digits.substr(0, 5);
    std::vector<TLookupFinding> found = FindNumber(out.Source(), "zips.dat", "ZiP", zip);
    if (found.empty() && !always) return;
    std::string what = (digits.size() == 5 ? "ZIP code " : "ZIP+4 code, ZIP ") + zip;
    if (found.empty()) {
        what += ", not in your tables";
    } else {
        what += ": " + ZipPlace(out.Tables(), found.front());
        if (found.size() > 1) what += " and " + std::to_string(found.size() - 1) + " more";
    }
    out.Add(rank, std::move(what), std::move(found));
}

// The state an SSN area number was allocated to.
std::vector<TLookupFinding> FindSsnArea(const std::string& area, const TScanSource& source) {
    return FindNumber(source, "ssn.dat", "SSN", area);
}

std::string SsnStates(const std::vector<TLookupFinding>& found, const TLookupTables& tables) {
    std::string states;
    for (const TLookupFinding& f : found)
        states += (states.empty() ? "" : ", ") + FieldText(tables, f, "State");
    return states;
}

// Why nine digits cannot be a Social Security number (empty: they can). No number was ever issued with
// area 000, 666 or 900-999, group 00 or serial 0000.
std::string SsnFault(const std::string& d) {
    const int area = std::stoi(d.substr(0, 3));
    if (area == 0 || area == 666 || area >= 900) return "area " + d.substr(0, 3) + " is never issued";
    if (d.compare(3, 2, "00") == 0) return "group 00 is never issued";
    if (d.compare(5, 4, "0000") == 0) return "serial 0000 is never issued";
    return {};
}

// A whole Social Security number: only its area is named, never the rest.
void ReadSsn(const std::string& digits, int rank, bool written, TReadings& out) {
    const std::string area = digits.substr(0, 3);
    const std::string fault = SsnFault(digits);
    if (!fault.empty()) {
        if (written) out.Add(rank, "not a valid Social Security number (" + fault + ")");
        return;
    }
    std::vector<TLookupFinding> found = FindSsnArea(area, out.Source());
    if (found.empty() && !written) return;
    std::string what = "Social Security number, area " + area;
    what += found.empty() ? ", not in your tables" : ": " + SsnStates(found, out.Tables());
    out.Add(rank, std::move(what), std::move(found));
}

// Three digits: a dial area code or an SSN area number, whichever the tables hold.
void ReadThreeDigits(const std::string& digits, TReadings& out) {
    std::vector<TLookupFinding> dial = FindNumber(out.Source(), "dialcode.dat", "Code", digits);
    if (!dial.empty()) {
        // The text is read before the findings move into the reading: argument order is unspecified.
        std::string what =
            "dial area code " + digits + ": " + FieldText(out.Tables(), dial.front(), "Region");
        out.Add(1, std::move(what), std::move(dial));
    }
    std::vector<TLookupFinding> ssn = FindSsnArea(digits, out.Source());
    if (!ssn.empty()) {
        std::string what = "SSN area number " + digits + ": " + SsnStates(ssn, out.Tables());
        out.Add(2, std::move(what), std::move(ssn));
    }
    if (!out.AnyFound()) out.Add(3, "dial area code or SSN area number " + digits + ", not in your tables");
}

void ReadPhone(const std::string& tenDigits, int rank, TReadings& out) {
    const std::string area = tenDigits.substr(0, 3);
    std::vector<TLookupFinding> busy = FindNumber(out.Source(), "phones.dat", "Phone", tenDigits);
    const bool isBusy = !busy.empty();
    // The busy-number record is the more particular one, so it comes first.
    Append(busy, FindNumber(out.Source(), "dialcode.dat", "Code", area));
    out.Add(rank, "phone number, area code " + area + (isBusy ? ", a busy number" : ", not a busy number"),
            std::move(busy));
}

// The lengths of the digit groups as written: "078-05-1120" is {3, 2, 4}.
std::vector<size_t> Groups(std::string_view text) {
    std::vector<size_t> groups;
    size_t run = 0;
    for (char c : text) {
        if (IsDigit(c)) {
            ++run;
        } else if (run) {
            groups.push_back(run);
            run = 0;
        }
    }
    if (run) groups.push_back(run);
    return groups;
}

void ReadDigits(std::string_view written, const std::string& d, TReadings& out) {
    const size_t n = d.size();
    if (n == 3) {
        ReadThreeDigits(d, out);
        return;
    }
    if (n == 9) {
        // Written as an SSN (3-2-4) or a ZIP+4 code (5-4), nine digits are that; an ABA number that a
        // table holds stands beside it. Otherwise every reading that fits is listed.
        const std::vector<size_t> groups = Groups(written);
        if (groups == std::vector<size_t>{3, 2, 4}) {
            ReadSsn(d, 0, true, out);
            ReadAba(d, 1, false, out);
        } else if (groups == std::vector<size_t>{5, 4}) {
            ReadZip(d, 0, true, out);
            ReadAba(d, 1, false, out);
        } else {
            ReadAba(d, 1, true, out);
            ReadSsn(d, 2, false, out);
            ReadZip(d, 3, false, out);
            ReadCard(d, false, 8, false, out);
        }
        return;
    }
    const bool phone = n == 10 || (n == 11 && d.front() == '1');
    if (n == 5) ReadZip(d, 1, true, out);
    if (phone) ReadPhone(d.substr(n - 10), 1, out);
    // Four to eleven digits may begin a card number; the prefix reading stands on its own where nothing
    // else fits those digits.
    if (n >= 4 && n <= 11) ReadCard(d, false, 5, n != 5 && !phone, out);
    if (n >= 12 && n <= 19) ReadCard(d, true, 1, true, out);
}

// A phone number written with brackets or a leading "+1": its ten digits, or empty.
std::string PhoneShape(std::string_view compact) {
    if (compact.find_first_not_of("0123456789().+") != std::string_view::npos) return {};
    if (compact.find_first_of("(+") == std::string_view::npos) return {};
    std::string digits = DigitsOf(compact);
    if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
    return digits.size() == 10 ? digits : std::string();
}

// The UK table's columns are the countries; their names as people say them.
std::string CountryOfColumn(std::string_view field) {
    const std::string upper = cp1252::UpperText(field);
    if (upper == "IRELAND") return "Northern Ireland";
    if (upper == "OFFSHORE") return "Crown Dependency";
    return cp1252::ToUtf8(field);
}

// A code or name: US state codes and names, UK regions (every column of the UK table).
void ReadWords(std::string_view value, TReadings& out) {
    std::string text, problem;
    if (!Utf8ToCp1252(value, text, problem)) return; // no table text can hold it
    auto key = [](std::string_view s) { return cp1252::UpperText(Without(s, " -")); };
    const std::string wanted = key(text);
    if (wanted.empty()) return;
    const TLookupTables& tables = out.Tables();
    auto same = [key, wanted](std::string_view s) { return key(s) == wanted; };
    if (wanted.size() == 2) {
        std::vector<TLookupFinding> found = FindAll(out.Source(), "statesus.dat", "State", same);
        if (!found.empty()) {
            std::string what = "US state code " + FieldText(tables, found.front(), "State") + ": " +
                               FieldText(tables, found.front(), "StateFull");
            out.Add(1, std::move(what), std::move(found));
        }
    }
    std::vector<TLookupFinding> names = FindAll(out.Source(), "statesus.dat", "StateFull", same);
    if (!names.empty()) {
        std::string what = "US state name " + FieldText(tables, names.front(), "StateFull") + ": " +
                           FieldText(tables, names.front(), "State");
        out.Add(2, std::move(what), std::move(names));
    }
    // Every column of the UK table is searched; a plan names no column, which stands for all of them.
    if (out.Source().Planned) FindAll(out.Source(), "statesuk.dat", {}, same);
    const TTallyDataset* uk = tables("statesuk.dat");
    if (uk && uk->Store()) {
        for (const TTallyField& field : uk->Store()->Fields()) {
            std::vector<TLookupFinding> found = FindAll(out.Source(), "statesuk.dat", field.Name, same);
            if (found.empty()) continue;
            std::string what = "UK region " + FieldText(tables, found.front(), field.Name) + ", " +
                               CountryOfColumn(field.Name);
            out.Add(3, std::move(what), std::move(found));
        }
    }
}

} // namespace

bool AbaCheckDigitValid(std::string_view d) {
    if (d.size() != 9 || !AllDigits(d)) return false;
    int sum = 0;
    for (size_t i = 0; i < 9; i += 3)
        sum += 3 * (d[i] - '0') + 7 * (d[i + 1] - '0') + (d[i + 2] - '0');
    return sum % 10 == 0;
}

bool LuhnValid(std::string_view digits) {
    if (!AllDigits(digits)) return false;
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, twice = !twice) {
        int v = *it - '0';
        if (twice) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
        sum += v;
    }
    return sum % 10 == 0;
}

bool IsSampleTable(const TTallyDataset& table) {
    return table.Store() && IsSampleComment(table.Store()->TableComment);
}

namespace {
void ReadValue(std::string_view value, TReadings& readings) {
    const std::string_view trimmed = Trimmed(value);
    const std::string compact = Without(trimmed, " \t-./");
    if (AllDigits(compact)) {
        ReadDigits(trimmed, compact, readings);
    } else if (const std::string phone = PhoneShape(Without(trimmed, " \t-")); !phone.empty()) {
        ReadPhone(phone, 1, readings);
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
    const TLookupTables none = [](std::string_view) -> const TTallyDataset* { return nullptr; };
    TReadings readings(none, &scans);
    ReadValue(value, readings);
    return scans;
}

void KeepLookupRecords(TTallyDataset& table, std::string_view fileName,
                       const std::vector<TLookupScan>& scans) {
    std::vector<TLookupScan> mine;
    for (const TLookupScan& scan : scans)
        if (scan.FileName == fileName) mine.push_back(scan);
    // A table no scan reads is asked for something else: it is read whole.
    if (mine.empty()) {
        table.OnLoadQuery = nullptr;
        return;
    }
    table.OnLoadQuery = [mine, &table](TTallyCursor& store) {
        // Each scan's field, found as Scan finds it once the fields are read; -1: every field.
        auto fields = std::make_shared<std::vector<int>>();
        store.LoadQueryFields = [fields, mine, &store] {
            std::vector<bool> reads(store.Fields().size(), false);
            fields->clear();
            for (const TLookupScan& scan : mine) {
                const int f = scan.Field.empty() ? -1 : FieldIndex(store, scan.Field);
                fields->push_back(f);
                if (f >= 0) reads[static_cast<size_t>(f)] = true;
                if (scan.Field.empty()) reads.assign(reads.size(), true);
            }
            return reads;
        };
        // Searches of one text field are tested on the image's bytes, before a record is built.
        store.LoadQueryTests = [fields, mine] {
            std::vector<TTallyCursor::TTextTest> tests;
            const int f = fields->empty() ? -1 : fields->front();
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

std::string FindingSummary(const TLookupFinding& finding, const TLookupTables& tables) {
    const TTallyDataset* table = tables(finding.FileName);
    if (!table || !table->Store() || !finding.Record) return {};
    std::string out, scratch;
    for (const TTallyField& f : table->Store()->Fields()) {
        const std::string_view text =
            ValueTextView(finding.Record->Data, f, table->FormatSettings(), scratch);
        if (Trimmed(text).empty()) continue;
        if (!out.empty()) out += ", ";
        out += cp1252::ToUtf8(text);
    }
    return out;
}

namespace {

std::string PathIn(std::string_view dir, const std::string& file) {
    if (dir.empty()) return file;
    return std::string(dir) + (dir.back() == '/' ? "" : "/") + file;
}

// A path as a shell command line takes it: quoted when it holds anything but plain characters.
std::string ShellWord(const std::string& path) {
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
    std::set<std::string> samples;
    for (const TLookupReading& r : result.Readings) {
        out += Shown(r.What) + '\n';
        // A record's texts are shown, never echoed: an escape sequence in a table would act on the
        // terminal.
        for (const TLookupFinding& f : r.Findings) {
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
