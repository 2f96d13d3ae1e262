// Ranks of text values by the field's own comparison; the case-insensitive one is done on the bytes'
// collation weights wherever the collation allows it, and through the collator only where it must.
#include "engine/TallyTextRanks.h"

#include "engine/TallyValues.h"

#include <cstdint>
#include <memory>
#include <numeric>

namespace tally {

bool TCollationWeights::Weighable(std::string_view text) const {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (Primary[b] == 0) return false;
        if (StartsContraction[b])
            for (const std::string& c : Contractions)
                if (text.compare(i, c.size(), c) == 0) return false;
    }
    return true;
}

std::vector<uint32_t> TextDictionary::RanksByValue(const TTallyField& f, bool ci) const {
    const size_t d = distinct_.size();
    // The weighed form of each text made of simple bytes only: its bytes' primary weights, then their
    // secondary ones. Two such forms compare as the collator compares the texts.
    constexpr size_t kNoForm = SIZE_MAX;
    std::vector<size_t> formAt(d, kNoForm);
    std::vector<uint8_t> forms;
    // Whether every text has a form and every byte in them the same secondary weight: then the forms
    // order as their primary weights alone do, shorter first, which is a plain byte order.
    bool plain = ci;
    if (const std::shared_ptr<const TCollationWeights> weights = ci ? IgnoreCaseWeights() : nullptr) {
        int secondary = -1;
        for (size_t i = 0; i < d; ++i) {
            const std::string_view t = TextOf(distinct_[i]);
            if (!weights->Weighable(t)) {
                plain = false;
                continue;
            }
            formAt[i] = forms.size();
            forms.resize(forms.size() + 2 * t.size());
            uint8_t* form = forms.data() + formAt[i];
            for (size_t k = 0; k < t.size(); ++k) {
                const auto b = static_cast<unsigned char>(t[k]);
                form[k] = weights->Primary[b];
                form[t.size() + k] = weights->Secondary[b];
                if (secondary != weights->Secondary[b]) plain = plain && secondary < 0;
                secondary = weights->Secondary[b];
            }
        }
    } else {
        plain = false;
    }
    const bool byLength = f.FieldType == vftShortString && f.CompareByLength == 1;
    auto compare = [&](uint32_t a, uint32_t b) {
        const Distinct &x = distinct_[a], &y = distinct_[b];
        if (formAt[a] == kNoForm || formAt[b] == kNoForm) return CompareValues(x.Value, y.Value, f, ci);
        // As CompareValues and CompareFieldText go, with the weights in place of the collator.
        if (x.Null || y.Null) return x.Null == y.Null ? 0 : (x.Null ? -1 : 1);
        const int lengths = x.Size == y.Size ? 0 : (x.Size < y.Size ? -1 : 1);
        const size_t m = std::min(x.Size, y.Size);
        if ((byLength && lengths != 0) || m == 0) return lengths;
        const uint8_t* fx = forms.data() + formAt[a];
        const uint8_t* fy = forms.data() + formAt[b];
        int r = std::memcmp(fx, fy, m);
        if (r == 0) r = std::memcmp(fx + x.Size, fy + y.Size, m);
        return r != 0 ? (r < 0 ? -1 : 1) : lengths;
    };
    std::vector<uint32_t> rank(d);
    if (plain && !byLength) {
        // Sorted by the first eight primary weights held in one array, the rest compared only on a tie:
        // far fewer visits to the forms, which lie all over memory.
        struct Prefixed {
            uint64_t Key;
            uint32_t D;
        };
        std::vector<Prefixed> items(d);
        for (uint32_t i = 0; i < d; ++i) {
            const size_t len = std::min<size_t>(8, distinct_[i].Size);
            uint64_t key = 0;
            for (size_t k = 0; k < 8; ++k)
                key = (key << 8) | (k < len ? forms[formAt[i] + k] : 0);
            items[i] = {key, i};
        }
        std::sort(items.begin(), items.end(), [&](const Prefixed& a, const Prefixed& b) {
            return a.Key != b.Key ? a.Key < b.Key : compare(a.D, b.D) < 0;
        });
        uint32_t r = 0;
        for (size_t i = 0; i < d; ++i) {
            if (i > 0 && (items[i].Key != items[i - 1].Key || compare(items[i - 1].D, items[i].D) != 0)) ++r;
            rank[items[i].D] = r;
        }
        return rank;
    }
    std::vector<uint32_t> byOrder(d);
    std::iota(byOrder.begin(), byOrder.end(), 0);
    // A merge sort: safe even where the collation is not a strict order.
    std::stable_sort(byOrder.begin(), byOrder.end(),
                     [&](uint32_t a, uint32_t b) { return compare(a, b) < 0; });
    uint32_t r = 0;
    for (size_t i = 0; i < d; ++i) {
        if (i > 0 && compare(byOrder[i - 1], byOrder[i]) != 0) ++r;
        rank[byOrder[i]] = r;
    }
    return rank;
}

std::vector<uint32_t> RankTextValues(const TTallyRecord* const* recs, size_t n, const TTallyField& f,
                                     bool ci) {
    const bool heap = f.FieldType == vftString;
    const size_t cap = heap ? SIZE_MAX : (f.Size ? f.Size : f.Length + 1);
    TextDictionary dict(n, SIZE_MAX);
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(recs[i + 8]);
        const uint8_t* v = recs[i]->Data + f.Offset;
        dict.Add(heap ? SlotText(v) : reinterpret_cast<const char*>(v), cap, v);
    }
    const std::vector<uint32_t> rank = dict.RanksByValue(f, ci);
    std::vector<uint32_t> codes = std::move(dict.Codes());
    for (uint32_t& c : codes)
        c = rank[c];
    return codes;
}

} // namespace tally
