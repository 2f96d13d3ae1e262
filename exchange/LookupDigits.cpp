// The lookup's readings of digits: ABA and routing numbers, ZIP and ZIP+4 codes, Social Security
// numbers and areas, dial area codes, and which of them (with cards and phones) a run of digits is.
#include "exchange/LookupReadings.h"

namespace exchange {

using namespace lookup;

namespace {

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
    // A table that holds the number, or its check digit, speaks for the reading.
    const TEvidence evidence = !found.empty() || valid ? TEvidence::Whole : TEvidence::None;
    TLookupReading& r = out.Add(valid ? rank : rank + 3, std::move(what), std::move(found), evidence);
    r.SampleTables = std::move(samples);
}

// "New York, NY (New York County)" of a ZIP record.
std::string ZipPlace(const TLookupTables& tables, const TLookupFinding& f) {
    std::string text = FieldText(tables, f, "City");
    const std::string state = FieldText(tables, f, "State"), county = FieldText(tables, f, "County");
    if (!state.empty()) text += (text.empty() ? "" : ", ") + state;
    if (!county.empty()) text += " (" + county + " County)";
    return text;
}

// `written`: the value was written as a ZIP+4 code (5-4).
void ReadZip(const std::string& digits, int rank, bool always, TReadings& out, bool written = false) {
    const std::string zip = digits.substr(0, 5);
    std::vector<TLookupFinding> found = FindNumber(out.Source(), "zips.dat", "ZiP", zip);
    if (found.empty() && !always) return;
    std::string what = (digits.size() == 5 ? "ZIP code "
                        : written          ? "ZIP+4 code as written, ZIP "
                                           : "ZIP+4 code, ZIP ") +
                       zip;
    if (found.empty()) {
        what += ", not in your tables";
    } else {
        what += ": " + ZipPlace(out.Tables(), found.front());
        if (found.size() > 1) what += " and " + std::to_string(found.size() - 1) + " more";
    }
    out.Add(rank, std::move(what), std::move(found),
            written ? std::optional(TEvidence::Written) : std::nullopt);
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
    std::string what =
        written ? "Social Security number as written, area " + area : "Social Security number, area " + area;
    what += found.empty() ? ", not in your tables" : ": " + SsnStates(found, out.Tables());
    out.Add(rank, std::move(what), std::move(found),
            written ? std::optional(TEvidence::Written) : std::nullopt);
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

} // namespace

bool AbaCheckDigitValid(std::string_view d) {
    if (d.size() != 9 || !AllDigits(d)) return false;
    int sum = 0;
    for (size_t i = 0; i < 9; i += 3)
        sum += 3 * (d[i] - '0') + 7 * (d[i + 1] - '0') + (d[i + 2] - '0');
    return sum % 10 == 0;
}

namespace lookup {

void ReadDigits(std::string_view written, const std::string& d, TReadings& out) {
    const size_t n = d.size();
    if (n == 3) {
        ReadThreeDigits(d, out);
        return;
    }
    if (n == 9) {
        // Written as an SSN (3-2-4) or a ZIP+4 code (5-4), nine digits are that first; an ABA number that
        // a table holds stands beside it. Otherwise every reading that fits is listed, by its evidence:
        // a valid check digit makes a bare value a routing number before an SSN area or a ZIP that a
        // table happens to hold.
        const std::vector<size_t> groups = Groups(written);
        if (groups == std::vector<size_t>{3, 2, 4}) {
            ReadSsn(d, 0, true, out);
            ReadAba(d, 1, false, out);
        } else if (groups == std::vector<size_t>{5, 4}) {
            ReadZip(d, 0, true, out, true);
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
    // Written 3-3-4 (or 1-3-3-4), ten digits are a phone number first.
    const std::vector<size_t> groups = Groups(written);
    const bool phoneWritten =
        groups == std::vector<size_t>{3, 3, 4} || groups == std::vector<size_t>{1, 3, 3, 4};
    if (phone) ReadPhone(d.substr(n - 10), 1, out, phoneWritten);
    // Four to eleven digits may begin a card number; the prefix reading stands on its own where nothing
    // else fits those digits.
    if (n >= 4 && n <= 11) ReadCard(d, false, 5, n != 5 && !phone, out);
    if (n >= 12 && n <= 19) ReadCard(d, true, 1, true, out);
}

} // namespace lookup
} // namespace exchange
