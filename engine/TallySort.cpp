// Sort order of the record view.
#include "TallyTbl.h"
#include "TallyValues.h"

#include <algorithm>

namespace tally {

namespace {

// An order-preserving 64-bit key of a record's first sort field, so most comparisons of a sort are a
// single integer compare; records with equal keys fall back to the full comparison.
struct Keyed {
    uint64_t Prefix;
    const TTallyRecord* Rec;
};

bool HasPrefixKey(const TTallyField& f, bool caseInsensitive) {
    switch (f.FieldType) {
    case vftShortString:
        return !caseInsensitive && f.CompareByLength == 0;
    case vftString:
        return !caseInsensitive;
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
    case vftLargeInt:
    case vftBoolean:
        return true;
    default:
        return false;
    }
}

uint64_t TextPrefix(const char* s) {
    uint64_t k = 0;
    int i = 0;
    if (s)
        for (; i < 8 && s[i]; ++i) k = (k << 8) | static_cast<unsigned char>(s[i]);
    return i == 0 ? 0 : k << (8 * (8 - i));
}

uint64_t PrefixOf(const uint8_t* slot, const TTallyField& f) {
    const uint8_t* v = slot + f.Offset;
    constexpr uint64_t flip = 1ull << 63;
    switch (f.FieldType) {
    case vftShortString: return TextPrefix(reinterpret_cast<const char*>(v));
    case vftString: return TextPrefix(SlotText(v));
    case vftSmallInt: return static_cast<uint64_t>(static_cast<int64_t>(ReadAt<int16_t>(v))) ^ flip;
    case vftLargeInt: return static_cast<uint64_t>(ReadAt<int64_t>(v)) ^ flip;
    case vftBoolean: return ReadAt<int16_t>(v) != 0 ? 0 : 1;  // true orders first
    default: return static_cast<uint64_t>(static_cast<int64_t>(ReadAt<int32_t>(v))) ^ flip;
    }
}

} // namespace

void TTallyDataset::SetIndexFieldNames(const std::string& names) {
    if (names == indexFieldNames_) return;
    indexFieldNames_ = names;
    if (!Active()) return;
    sorted_ = false;  // until a rebuild orders the view by the new key
    PrepareKey(0, nullptr);
    RebuildView(true);
}

void TTallyDataset::SetSortOptions(unsigned opts) {
    sortOptions_ = opts;
    if (Active()) RebuildView(true);
}

void TTallyDataset::SortView() {
    const std::vector<const TTallyField*>& keys = keys_[0].KeyFields;
    const bool ci = (sortOptions_ & vsoCaseInsensitive) != 0;
    const bool desc = (sortOptions_ & vsoDescendSort) != 0;
    auto full = [&](const TTallyRecord* a, const TTallyRecord* b) {
        for (const TTallyField* f : keys) {
            int r = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, ci);
            if (r != 0) return desc ? -r : r;
        }
        return 0;
    };
    // Merge sort: O(n log n) comparisons, and safe even where a collation is not a strict order.
    if (HasPrefixKey(*keys.front(), ci)) {
        std::vector<Keyed> items(view_.size());
        for (size_t i = 0; i < view_.size(); ++i) items[i] = {PrefixOf(view_[i]->Data, *keys.front()), view_[i]};
        std::stable_sort(items.begin(), items.end(), [&](const Keyed& a, const Keyed& b) {
            if (a.Prefix != b.Prefix) return desc ? a.Prefix > b.Prefix : a.Prefix < b.Prefix;
            return full(a.Rec, b.Rec) < 0;
        });
        for (size_t i = 0; i < view_.size(); ++i) view_[i] = items[i].Rec;
    } else {
        std::stable_sort(view_.begin(), view_.end(),
                         [&](const TTallyRecord* a, const TTallyRecord* b) { return full(a, b) < 0; });
    }
    viewIndexValid_ = false;
    sorted_ = true;
}

} // namespace tally
