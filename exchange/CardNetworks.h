// The card networks' published prefix ranges and number lengths (data/cardnetworks.csv, compiled in):
// which network a card number or prefix belongs to by its leading digits alone.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

struct TCardNetwork {
    std::string Type; // the source's key ("visa", "mastercard")
    std::string Name; // for people ("Visa")
    // Prefixes as ranges of equal length: a single prefix is a range of one.
    struct TRange {
        std::string Low, High;
    };
    std::vector<TRange> Prefixes;
    std::vector<int> Lengths; // the digit counts of the network's card numbers
};

// Every network of the list, in its order; parsed once from the compiled-in CSV text.
const std::vector<TCardNetwork>& CardNetworks();
// The CSV text as the build took it from data/cardnetworks.csv.
std::string_view CardNetworksCsv();
// Parses that CSV (header Type,Network,Prefixes,Lengths); false with a message on malformed text.
bool ParseCardNetworks(std::string_view csv, std::vector<TCardNetwork>& out, std::string& error);

// The networks whose longest prefix that begins `digits` is the longest of all: the most particular
// claim wins (Elo's 401178 over Visa's 4); several only when their claims are equally long. Empty when
// no network's prefix begins the digits.
std::vector<const TCardNetwork*> NetworksOf(std::string_view digits,
                                            const std::vector<TCardNetwork>& networks = CardNetworks());

// "16, 18 or 19 digits".
std::string LengthsText(const std::vector<int>& lengths);

} // namespace exchange
