#include "exchange/Lookup.h"

#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"
#include "exchange/CellValues.h"
#include "exchange/TableIo.h"

#include <algorithm>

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

int FieldIndex(const TTallyCursor& store, std::string_view name) {
    const std::string wanted = cp1252::UpperText(name);
    for (size_t i = 0; i < store.Fields().size(); ++i)
        if (cp1252::UpperText(store.Fields()[i].Name) == wanted) return static_cast<int>(i);
    return -1;
}

// Visits every live record of a table with the text of one field; `match` returns a score (0: no match).
// Returns each matching record with its score.
template <class Match>
std::vector<std::pair<TLookupFinding, size_t>> Scan(const TLookupTables& tables, std::string_view file,
                                                    std::string_view field, Match match) {
    std::vector<std::pair<TLookupFinding, size_t>> hits;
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

// The records whose field equals `wanted` after `normalise`.
template <class Normalise>
void FindEqual(const TLookupTables& tables, std::string_view file, std::string_view field,
               const std::string& wanted, Normalise normalise, std::vector<TLookupFinding>& out) {
    for (auto& [finding, score] : Scan(
             tables, file, field, [&](std::string_view text) -> size_t { return normalise(text) == wanted; }))
        out.push_back(std::move(finding));
}

std::string Same(std::string_view s) {
    return std::string(s);
}

void AddWhat(std::string& what, const std::string& part) {
    if (!what.empty()) what += "; ";
    what += part;
}

void LookupAba(const std::string& digits, TLookupResult& result) {
    if (AbaCheckDigitValid(digits)) {
        AddWhat(result.What, "ABA number, check digit valid");
    } else {
        const int weights[] = {3, 7, 1, 3, 7, 1, 3, 7};
        int sum = 0;
        for (size_t i = 0; i < 8; ++i)
            sum += weights[i] * (digits[i] - '0');
        AddWhat(result.What, "ABA number, check digit not valid (it would be " +
                                 std::to_string((10 - sum % 10) % 10) + ")");
    }
}

void LookupCard(const std::string& digits, const TLookupTables& tables, TLookupResult& result) {
    AddWhat(result.What,
            LuhnValid(digits) ? "card number, Luhn check passed" : "card number, Luhn check failed");
    // Every BIN that begins the number, scored by its length; the longest over the three tables win.
    std::vector<std::pair<TLookupFinding, size_t>> hits;
    for (std::string_view file : {"mc.dat", "visa.dat", "amex.dat"}) {
        auto more = Scan(tables, file, "Bin", [&](std::string_view bin) -> size_t {
            const std::string d = DigitsOf(bin);
            return !d.empty() && digits.compare(0, d.size(), d) == 0 ? d.size() : 0;
        });
        hits.insert(hits.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    size_t longest = 0;
    for (const auto& h : hits)
        longest = std::max(longest, h.second);
    for (auto& [finding, score] : hits)
        if (score == longest) result.Findings.push_back(std::move(finding));
}

void LookupZip(const std::string& digits, const TLookupTables& tables, TLookupResult& result) {
    AddWhat(result.What, digits.size() == 5 ? "ZIP code" : "ZIP+4 code");
    FindEqual(tables, "zips.dat", "ZiP", digits.substr(0, 5), Same, result.Findings);
}

void LookupPhone(const std::string& tenDigits, const TLookupTables& tables, TLookupResult& result) {
    const std::string area = tenDigits.substr(0, 3);
    std::vector<TLookupFinding> busy, code;
    FindEqual(tables, "phones.dat", "Phone", tenDigits, DigitsOf, busy);
    FindEqual(tables, "dialcode.dat", "Code", area, DigitsOf, code);
    AddWhat(result.What,
            "phone number, area code " + area + (busy.empty() ? ", not a busy number" : ", a busy number"));
    // The busy-number record is the more particular one, so it comes first.
    for (auto* list : {&busy, &code})
        for (auto& f : *list)
            result.Findings.push_back(std::move(f));
}

void LookupState(std::string_view value, const TLookupTables& tables, TLookupResult& result) {
    std::string text, problem;
    if (!Utf8ToCp1252(value, text, problem)) return; // no table text can hold it
    auto key = [](std::string_view s) { return cp1252::UpperText(Without(s, " -")); };
    const std::string wanted = key(text);
    if (wanted.empty()) return;
    std::vector<TLookupFinding> found;
    if (wanted.size() == 2) FindEqual(tables, "statesus.dat", "State", wanted, key, found);
    if (!found.empty()) {
        AddWhat(result.What, "state code");
    } else {
        FindEqual(tables, "statesus.dat", "StateFull", wanted, key, found);
        if (!found.empty()) AddWhat(result.What, "state name");
    }
    for (auto& f : found)
        result.Findings.push_back(std::move(f));
}

// A phone number written with brackets, dots or a leading "+1": its ten digits, or empty.
std::string PhoneShape(std::string_view compact) {
    if (compact.find_first_not_of("0123456789().+") != std::string_view::npos) return {};
    std::string digits = DigitsOf(compact);
    if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
    return digits.size() == 10 ? digits : std::string();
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

TLookupResult Lookup(std::string_view value, const TLookupTables& tables) {
    TLookupResult result;
    const std::string_view trimmed = Trimmed(value);
    const std::string compact = Without(trimmed, " \t-");
    if (AllDigits(compact)) {
        const size_t n = compact.size();
        // "12345-6789" is written as a ZIP+4 code, so it is not taken for an ABA number too.
        const bool zipShape = n == 9 && trimmed.size() == 10 && trimmed[5] == '-';
        if (n == 9 && !zipShape) LookupAba(compact, result);
        if (n == 9 && !zipShape) {
            FindEqual(tables, "aba.dat", "ABANumber", compact, Same, result.Findings);
            FindEqual(tables, "routings.dat", "RoutingNumber", compact, Same, result.Findings);
        }
        if (n >= 12 && n <= 19) LookupCard(compact, tables, result);
        if (n == 5 || n == 9) LookupZip(compact, tables, result);
        if (n == 10 || (n == 11 && compact.front() == '1'))
            LookupPhone(compact.substr(n - 10), tables, result);
    } else if (const std::string phone = PhoneShape(compact); !phone.empty()) {
        LookupPhone(phone, tables, result);
    } else {
        LookupState(trimmed, tables, result);
    }
    return result;
}

std::string LookupReport(const TLookupResult& result, const TLookupTables& tables) {
    std::string out =
        result.What.empty() ? std::string("not a number, code or name that lookup knows") : result.What;
    out += '\n';
    for (const TLookupFinding& f : result.Findings)
        out += f.FileName + ": " + RecordCsv(*tables(f.FileName), *f.Record);
    return out;
}

} // namespace exchange
