// Wildcard masks: the matcher behind the LIKE operator.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

class TTallyMask {
  public:
    static constexpr int kMaxStars = 30;

    // Compiles the mask; raises EMaskError for more than 30 starred items.
    explicit TTallyMask(std::string_view mask);
    // True when the whole text matches the whole mask (case-insensitive, Windows-1252 upper-casing).
    bool Matches(std::string_view text) const;

  private:
    struct Item {
        bool Star;
        bool AnyOne;
        unsigned char Ch; // upper-cased literal; 0 for the end item
    };
    std::vector<Item> items_;
    // The last starred item when the end item carries no star (npos otherwise): the items from it on
    // have a fixed length and can only match the end of the text, which Matches checks directly.
    size_t lastStar_ = static_cast<size_t>(-1);
};

} // namespace tally
