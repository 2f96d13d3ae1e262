// The lookup's reading of a phone number: its area code and whether it is a busy number.
#include "exchange/LookupReadings.h"

namespace exchange::lookup {

void ReadPhone(const std::string& tenDigits, int rank, TReadings& out, bool written) {
    const std::string area = tenDigits.substr(0, 3);
    std::vector<TLookupFinding> busy = FindNumber(out.Source(), "phones.dat", "Phone", tenDigits);
    const bool isBusy = !busy.empty();
    // The busy-number record is the more particular one, so it comes first.
    Append(busy, FindNumber(out.Source(), "dialcode.dat", "Code", area));
    out.Add(rank, "phone number, area code " + area + (isBusy ? ", a busy number" : ", not a busy number"),
            std::move(busy), written ? std::optional(TEvidence::Written) : std::nullopt);
}

// A phone number written with brackets or a leading "+1": its ten digits, or empty.
std::string PhoneShape(std::string_view compact) {
    if (compact.find_first_not_of("0123456789().+") != std::string_view::npos) return {};
    if (compact.find_first_of("(+") == std::string_view::npos) return {};
    std::string digits = DigitsOf(compact);
    if (digits.size() == 11 && digits.front() == '1') digits.erase(0, 1);
    return digits.size() == 10 ? digits : std::string();
}

} // namespace exchange::lookup
