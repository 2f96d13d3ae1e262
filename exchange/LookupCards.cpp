// The lookup's reading of a card number or prefix: the BINs of the three card tables that cover it, or
// else its network by the published prefix ranges.
#include "exchange/LookupReadings.h"

#include "exchange/CardNetworks.h"

namespace exchange {

using namespace lookup;

namespace {

// The networks with a BIN table of their own; Type is their key in the list of prefix ranges.
struct TNetwork {
    std::string_view File, Name, Type;
};
constexpr TNetwork kNetworks[] = {{"visa.dat", "VISA", "visa"},
                                  {"mc.dat", "MasterCard", "mastercard"},
                                  {"amex.dat", "American Express", "american-express"}};

// A network of the list by the name its BIN table's pages use, else by the list's own.
std::string NameOf(const TCardNetwork& network) {
    for (const TNetwork& n : kNetworks)
        if (n.Type == network.Type) return std::string(n.Name);
    return network.Name;
}

// "; VISA by its leading digits (16, 18 or 19 digits)" for digits no BIN covers; for a whole number of a
// length the network does not issue, that too. Empty when no network claims the digits.
std::string NetworkText(const std::string& digits, bool wholeNumber) {
    const std::vector<const TCardNetwork*> networks = NetworksOf(digits);
    if (networks.empty()) return {};
    std::string text;
    for (const TCardNetwork* n : networks) {
        text += text.empty() ? "; " : " or ";
        text += NameOf(*n) + " by its leading digits (" + LengthsText(n->Lengths);
        if (wholeNumber && std::find(n->Lengths.begin(), n->Lengths.end(), static_cast<int>(digits.size())) ==
                               n->Lengths.end())
            text += "; this one has " + std::to_string(digits.size());
        text += ")";
    }
    return text + ",";
}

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

} // namespace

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

namespace lookup {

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
        // The published prefix ranges still name the network.
        const std::string network = NetworkText(digits, wholeNumber);
        what += network.empty() ? ", no BIN of your tables covers it"
                                : network + " no BIN of your tables covers it";
    }
    out.Add(rank, std::move(what), std::move(found));
}

} // namespace lookup
} // namespace exchange
