// The card networks' prefix ranges: parsing the compiled-in list and matching a number's leading digits.
#include "exchange/CardNetworks.h"

#include "exchange/Csv.h"

#include <algorithm>
#include <stdexcept>

namespace exchange {

namespace {

// True only for a non-empty run of ASCII digits, so an empty range end such as the one in "51-"
// fails here.
bool AllDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits on single spaces and drops empty pieces, so "4  51-55 " gives "4" and "51-55"; tabs and
// other blanks stay inside a word.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        // find gives npos when no space is left; min turns it into text.size(), and the next step
        // then ends the loop.
        const size_t end = std::min(text.find(' ', at), text.size());
        if (end > at) out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

} // namespace

// Stops at the first bad row with a message naming its line. `out` is cleared only once the header
// has passed, so on a later error it holds the rows parsed before that one.
bool ParseCardNetworks(std::string_view csv, std::vector<TCardNetwork>& out, std::string& error) {
    std::vector<TCsvRow> rows;
    if (!ParseCsv(csv, rows, error)) return false;
    if (rows.empty() ||
        rows.front().Cells != std::vector<std::string>{"Type", "Network", "Prefixes", "Lengths"}) {
        error = "the header is not Type,Network,Prefixes,Lengths";
        return false;
    }
    out.clear();
    for (size_t r = 1; r < rows.size(); ++r) {
        const TCsvRow& row = rows[r];
        const std::string where = "line " + std::to_string(row.Line) + ": ";
        if (row.Cells.size() != 4) {
            error = where + "not four cells";
            return false;
        }
        TCardNetwork n{row.Cells[0], row.Cells[1], {}, {}};
        for (const std::string& p : Words(row.Cells[2])) {
            const size_t dash = p.find('-');
            // A word without a dash is a range of one: "4" becomes 4-4, and "51-55" becomes Low
            // 51, High 55. With a second dash, High keeps the rest ("2-3") and fails the digit
            // check.
            TCardNetwork::TRange range{p.substr(0, dash), dash == std::string::npos ? p : p.substr(dash + 1)};
            // Compared as text, the two ends must be digits of one length in order.
            if (!AllDigits(range.Low) || !AllDigits(range.High) || range.Low.size() != range.High.size() ||
                range.Low > range.High) {
                error = where + "prefix " + p + " is not digits or a range lo-hi of one length";
                return false;
            }
            n.Prefixes.push_back(std::move(range));
        }
        for (const std::string& l : Words(row.Cells[3])) {
            // At most two digits, so stoi cannot overflow and every length lies in 0..99.
            if (!AllDigits(l) || l.size() > 2) {
                error = where + "length " + l + " is not a number of digits";
                return false;
            }
            n.Lengths.push_back(std::stoi(l));
        }
        // Type may be empty; only the name, the prefixes and the lengths are required.
        if (n.Name.empty() || n.Prefixes.empty() || n.Lengths.empty()) {
            error = where + "a network needs a name, prefixes and lengths";
            return false;
        }
        out.push_back(std::move(n));
    }
    return true;
}

const std::vector<TCardNetwork>& CardNetworks() {
    // The list is built on the first call only. If the lambda throws, the static stays
    // uninitialized and the next call tries again.
    static const std::vector<TCardNetwork> networks = [] {
        std::vector<TCardNetwork> list;
        std::string error;
        // The build checks the list (a test parses it), so a failure here is a broken build.
        if (!ParseCardNetworks(CardNetworksCsv(), list, error))
            throw std::logic_error("card networks: " + error);
        return list;
    }();
    return networks;
}

std::vector<const TCardNetwork*> NetworksOf(std::string_view digits,
                                            const std::vector<TCardNetwork>& networks) {
    // A network's claim is the length of its longest range that matches the leading digits.
    // Example: for "4011781234", a network with range "4" claims 1 and one with "401178" claims 6,
    // so only the second is returned.
    std::vector<const TCardNetwork*> best;
    size_t longest = 0;
    for (const TCardNetwork& n : networks) {
        size_t claim = 0;
        for (const TCardNetwork::TRange& r : n.Prefixes) {
            // A range longer than the digits cannot match them, and one no longer than the current
            // claim could not raise it.
            if (r.Low.size() > digits.size() || r.Low.size() <= claim) continue;
            const std::string_view lead = digits.substr(0, r.Low.size());
            // Low, High and lead all have one length, so comparing them as text orders them as
            // numbers: "52" lies within "51"-"55".
            if (lead >= r.Low && lead <= r.High) claim = r.Low.size();
        }
        // A network with no claim, or with a shorter one, is skipped. Equal claims are added in
        // list order.
        if (claim == 0 || claim < longest) continue;
        if (claim > longest) best.clear();
        longest = claim;
        best.push_back(&n);
    }
    return best;
}

// Joins the lengths with commas and "or" before the last: {16, 18, 19} gives "16, 18 or 19
// digits", {16} gives "16 digits" and an empty list gives " digits".
std::string LengthsText(const std::vector<int>& lengths) {
    std::string out;
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (i) out += i + 1 == lengths.size() ? " or " : ", ";
        out += std::to_string(lengths[i]);
    }
    return out + " digits";
}

} // namespace exchange
