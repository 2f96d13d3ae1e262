// Wildcard masks: compiled once per filter preparation, matched once per record.
#include "engine/TallyExp.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/Win1252.h"

namespace tally {

TTallyMask::TTallyMask(std::string_view mask) {
    const unsigned char* up = cp1252::UpperTable();
    bool pendingStar = false;
    int starred = 0;
    auto add = [&](bool anyOne, unsigned char ch, size_t position) {
        const bool star = pendingStar;
        pendingStar = false;
        if (star) {
            if (starred == kMaxStars)
                throw EMaskError(Fmt(msg::InvalidMask, mask, static_cast<long long>(position)));
            ++starred;
        }
        items_.push_back(Item{star, anyOne, ch});
    };

    items_.reserve(mask.size() + 1);
    for (size_t i = 0; i < mask.size(); ++i) {
        const auto c = static_cast<unsigned char>(mask[i]);
        if (c == '*' || c == '%') {
            pendingStar = true;
        } else if (c == '?' || c == '_') {
            // A single-character wildcard right after a star adds nothing the star does not already cover.
            if (!pendingStar) add(true, 0, i + 1);
        } else {
            add(false, up[c], i + 1);
        }
    }
    add(false, 0, mask.size() + 1); // the end item: matches only the end of the text

    if (!items_.back().Star)
        for (size_t k = items_.size() - 1; k-- > 0;)
            if (items_[k].Star) {
                lastStar_ = k;
                break;
            }
}

// Backtracking over the starred items. Only the most recent star ever needs a retry: once an attempt
// has reached a starred item, the items before it matched the shortest possible prefix of the text,
// and whatever fails from there fails from every later start too. So one retry point (text position,
// item index) replaces a stack of them, with the same results and no exponential worst case.
bool TTallyMask::Matches(std::string_view text) const {
    const unsigned char* up = cp1252::UpperTable();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const Item* items = items_.data();
    const size_t last = items_.size() - 1;

    size_t p = 0, k = 0;
    size_t retryP = 0, retryK = 0;
    bool haveRetry = false;
    for (;;) {
        for (;; ++k) {
            const Item& item = items[k];
            if (k == last) {
                // A star before the end takes whatever is left.
                if (item.Star || p == n) return true;
                break;
            }
            if (k == lastStar_) {
                // No star follows, so the rest of the mask must cover exactly the end of the text; the
                // star takes what lies between.
                const size_t len = last - k;
                if (n - p < len) return false;
                for (size_t i = 0, q = n - len; i < len; ++i, ++q)
                    if (!items[k + i].AnyOne && up[t[q]] != items[k + i].Ch) return false;
                return true;
            }
            if (item.Star) {
                const unsigned char ch = item.Ch;
                while (p < n && up[t[p]] != ch)
                    ++p;
                // Nothing after the star fits: no later start for this star, nor any earlier star, helps.
                if (p == n) return false;
                retryP = p + 1;
                retryK = k;
                haveRetry = true;
                ++p;
                continue;
            }
            if (p == n || (!item.AnyOne && up[t[p]] != item.Ch)) break;
            ++p;
        }
        if (!haveRetry) return false;
        p = retryP;
        k = retryK;
        haveRetry = false;
    }
}

} // namespace tally
