// Record search: key slots, the multi-field find, locate and lookup.
#include "engine/TallyConst.h"
#include "engine/TallyNames.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <algorithm>
#include <charconv>

namespace tally {

namespace {
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> out;
    ForEachName(names, [&](std::string_view n) { out.emplace_back(n); });
    return out;
}

// Plain ASCII: the process locale (which a GUI sets) must not change how field names compare.
unsigned char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : static_cast<unsigned char>(c);
}

// A key value as text, the way the dataset interface turns a variant into text: floats with up to 15
// significant digits and the format settings' decimal separator, so that ParseValue reads back the same
// number whatever the process locale.
std::string KeyText(const TVariant& v, const TFormatSettings& fs) {
    // A double goes through to_chars with at most 15 significant digits, so 0.1 + 0.2 comes out as
    // "0.3", and each '.' becomes the format settings' separator, giving "0,3" when that is ',';
    // every other kind of value is left to VariantAsText.
    if (const double* d = std::get_if<double>(&v)) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, *d, std::chars_format::general, 15);
        std::string s(buf, r.ptr);
        for (char& ch : s)
            if (ch == '.') ch = fs.DecimalSeparator;
        return s;
    }
    return VariantAsText(v);
}
} // namespace

// Slot 0 takes the index field names, slots 2 and up take the range names in use, and only slot 1
// uses `names`; a slot number outside keys_ raises ClosedDataset.
void TTallyDataset::PrepareKey(int slotNo, const std::string* names) {
    if (slotNo < 0 || slotNo >= static_cast<int>(keys_.size())) Raise(msg::ClosedDataset);
    TKeySlot& slot = keys_[static_cast<size_t>(slotNo)];
    ClearKeyRecord(slot);
    // Heap values of a range key are compared by address when deciding whether the view must be
    // rebuilt, and a cleared arena hands out the same addresses again: new range keys mean new inputs.
    if (slotNo >= 2) ++inputsGen_;
    const std::string* list = names;
    if (slotNo == 0)
        list = &indexFieldNames_;
    else if (slotNo >= 2)
        list = &RangeNamesInUse();

    // CountInUse starts as the number of data fields; SetKeyValues may lower it afterwards.
    auto finish = [&] { slot.CountInUse = static_cast<int>(slot.DataFields.size()); };
    // Without a store, fields or list, the slot's lists stay as they are and only the count is
    // set.
    if (!store_ || store_->Fields().empty() || !list) return finish();
    bool any = false;
    ForEachName(*list, [&](std::string_view) { any = true; });
    if (!any) {
        // With a list that yields no names, only slot 0 drops its lists; the other slots keep what
        // they last built.
        if (slotNo == 0) {
            slot.KeyFields.clear();
            slot.DataFields.clear();
            slot.Built = false;
        }
        return finish();
    }
    std::vector<const TTallyField*>& keyFields = slot.KeyFields;
    std::vector<TTallyDataField*>& dataFields = slot.DataFields;
    // The fields of an open dataset do not change, so the same names give the same lists.
    if (slot.Built && slot.BuiltFrom == *list) {
        SetCompareByLength(slot);
        return finish();
    }
    // A failing list leaves the slot without key fields rather than half-built.
    slot.Built = false;
    keyFields.clear();
    dataFields.clear();
    try {
        // Every name gets a data field, but a key field only when the store has a field of that
        // name that is not a blob. A calculated or blob field therefore makes the two counts
        // differ.
        ForEachName(*list, [&](std::string_view n) {
            TTallyDataField& df = FieldByName(n);
            dataFields.push_back(&df);
            int idx = store_->FindField(n);
            if (idx >= 0 && !IsBlobKind(store_->Fields()[static_cast<size_t>(idx)].FieldType))
                keyFields.push_back(&store_->Fields()[static_cast<size_t>(idx)]);
        });
        if (keyFields.size() != dataFields.size()) Raise(msg::CalcOrBlobKey);
    } catch (...) {
        keyFields.clear();
        dataFields.clear();
        throw;
    }
    slot.BuiltFrom = *list;
    slot.Built = true;
    SetCompareByLength(slot);
    finish();
}

void TTallyDataset::SetCompareByLength(const TKeySlot& slot) {
    // A store field is set to compare by length exactly when its data field is right-justified.
    for (const TTallyDataField* df : slot.DataFields)
        store_->SetCompareByLength(df->Index(), df->Alignment == taRightJustify);
}

void TTallyDataset::SetKeyValues(int slotNo, const std::string& values) {
    // ParseKeyValues returns how many fields it filled. With three key fields and two values,
    // CountInUse becomes 2, so searches compare only the first two fields.
    TStateScope keyEditing(*this, dsSetKey);
    // When FindByFields has just built slot 1, the null names here reach the early return and keep
    // those lists.
    PrepareKey(slotNo, nullptr);
    TKeySlot& slot = keys_[static_cast<size_t>(slotNo)];
    const int inUse = ParseKeyValues(slot.Record.data(), slot.KeyFields, values, fs_, slot.Values);
    if (inUse < static_cast<int>(slot.KeyFields.size())) slot.CountInUse = inUse;
}

bool TTallyDataset::IsSortPrefix(const std::string& names) const {
    // A case-insensitive sort does not qualify, and neither does an unsorted view.
    if (!sorted_ || (sortOptions_ & vsoCaseInsensitive)) return false;
    // Compared in place, ignoring ASCII case, without upper-cased copies.
    const std::string& index = indexFieldNames_;
    if (names.size() > index.size()) return false;
    for (size_t i = 0; i < names.size(); ++i)
        if (AsciiUpper(index[i]) != AsciiUpper(names[i])) return false;
    // With index "Name;City", the names "name" qualify because ';' follows, but "Nam" does not.
    return index.size() == names.size() || index[names.size()] == ';';
}

int TTallyDataset::SearchView(int start, bool binary) {
    const TKeySlot& key = keys_[1];
    const int n = key.CountInUse;
    const int count = static_cast<int>(view_.size());
    if (start < 0) start = 0;
    // A linear scan forward from `start` returns the first match, prefetching records kViewAhead
    // places ahead.
    if (!binary) {
        for (int i = start; i < count; ++i) {
            PrefetchViewRecord(i + kViewAhead);
            if (CompareKeys(key.Record.data(), view_[static_cast<size_t>(i)]->Data, key.KeyFields, n) == 0)
                return i;
        }
        return -1;
    }
    // The binary search finds the leftmost match in [start, count). For keys 1,2,2,3 and key 2:
    // mid 1 matches, so the result is 1 and hi becomes 0. Then mid 0 compares lower, so lo becomes
    // 1, and the loop ends with 1.
    const bool descending = (sortOptions_ & vsoDescendSort) != 0;
    int lo = start, hi = count - 1, result = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = CompareKeys(view_[static_cast<size_t>(mid)]->Data, key.Record.data(), key.KeyFields, n);
        // In a descending view the larger records come first, so the test for moving right is
        // reversed.
        if (descending ? c > 0 : c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) result = mid;
        }
    }
    return result;
}

bool TTallyDataset::FindByFields(const std::string& names, const std::string& values, bool restart) {
    CheckActive();
    CheckBrowseMode(); // a pending edit is posted, as for every move
    if (BeforeScroll) BeforeScroll(*this);
    PrepareKey(1, &names);
    SetKeyValues(1, values);
    // With `restart` false the search continues after the current record, which finds the next
    // match.
    const int start = restart ? 0 : pos_ + 1;
    // Binary search is used only when the names lead the sort key, because only then is the view
    // ordered by them.
    const int i = SearchView(start, IsSortPrefix(names));
    if (i < 0) return false;
    ArriveAt(i, false, false, true);
    return true;
}

bool TTallyDataset::KeyMatches(const TTallyRecord& rec, const std::vector<TVariant>& keyValues,
                               unsigned options) {
    const TKeySlot& key = keys_[1];
    // The caller sets the dsFilter state, and pointing filterRecord_ at `rec` makes the field
    // objects read that record.
    filterRecord_ = &rec;
    for (size_t j = 0; j < key.DataFields.size(); ++j) {
        const TVariant want = j < keyValues.size() ? keyValues[j] : TVariant(TNull{});
        // A missing value, or one that is null or unassigned, never matches.
        if (std::holds_alternative<TNull>(want) || std::holds_alternative<TUnassigned>(want)) return false;
        const TTallyDataField& f = *key.DataFields[j];
        if (f.IsNull()) return false;
        if (f.DataType() == ftString) {
            std::string have = f.AsString();
            // String fields compare as text against the value's KeyText, so a numeric value
            // matches its textual form.
            std::string key = KeyText(want, fs_);
            if (options & loCaseInsensitive) {
                have = cp1252::UpperText(have);
                key = cp1252::UpperText(key);
            }
            // Partial: "Smithson" matches "Smith", but "Sm" does not, because compare takes only
            // the two bytes there are and they differ from "Smith".
            const bool ok = (options & loPartialKey) ? have.compare(0, key.size(), key) == 0 : have == key;
            if (!ok) return false;
        } else if (std::holds_alternative<std::string>(want)) {
            if (f.AsString() != std::get<std::string>(want)) return false;
        } else if (std::holds_alternative<bool>(want)) {
            if (f.AsBoolean() != std::get<bool>(want)) return false;
        } else if (std::holds_alternative<int64_t>(want)) {
            // An int64 value is compared with the field read as a double.
            if (f.AsFloat() != static_cast<double>(std::get<int64_t>(want))) return false;
        } else if (f.AsFloat() != std::get<double>(want)) {
            return false;
        }
    }
    return true;
}

int TTallyDataset::LocateIndex(const std::string& keyNames, const std::vector<TVariant>& keyValues,
                               unsigned options) {
    // Returns -1 for an empty view, empty names or empty values without preparing the key.
    if (view_.empty() || keyNames.empty() || keyValues.empty()) return -1;
    PrepareKey(1, &keyNames);
    TKeySlot& key = keys_[1];
    // Exact search writes each value into slot 1's cleared record as text and parses it back with
    // the field's own rules. Null or unassigned values and values beyond the key fields are
    // skipped, and CountInUse still covers every data field.
    if (!(options & (loCaseInsensitive | loPartialKey))) {
        const size_t n = std::min(keyValues.size(), key.KeyFields.size());
        for (size_t j = 0; j < n; ++j) {
            const TVariant& v = keyValues[j];
            if (std::holds_alternative<TNull>(v) || std::holds_alternative<TUnassigned>(v)) continue;
            const TTallyField& f = *key.KeyFields[j];
            ParseValue(key.Record.data() + f.Offset, KeyText(v, fs_), f, fs_, key.Values);
        }
        return SearchView(0, IsSortPrefix(keyNames));
    }
    // A case-insensitive or partial search goes through every record with KeyMatches in the filter
    // state.
    TStateScope filtering(*this, dsFilter);
    for (size_t i = 0; i < view_.size(); ++i)
        if (KeyMatches(*view_[i], keyValues, options)) return static_cast<int>(i);
    return -1;
}

bool TTallyDataset::LocateByKey(const std::string& keyNames, const TVariant& keyValue, unsigned options) {
    CheckActive();
    // A null value searches for nothing, but BeforeScroll is still called and a pending edit still
    // posted before returning false.
    if (std::holds_alternative<TNull>(keyValue) || std::holds_alternative<TUnassigned>(keyValue)) {
        if (BeforeScroll) BeforeScroll(*this);
        CheckBrowseMode();
        return false;
    }
    return LocateByKey(keyNames, std::vector<TVariant>{keyValue}, options);
}

bool TTallyDataset::LocateByKey(const std::string& keyNames, const std::vector<TVariant>& keyValues,
                                unsigned options) {
    CheckActive();
    if (BeforeScroll) BeforeScroll(*this);
    CheckBrowseMode(); // a pending edit is posted before the search, as for every move
    const int i = LocateIndex(keyNames, keyValues, options);
    if (i < 0) return false;
    ArriveAt(i, false, false, true);
    return true;
}

std::vector<TVariant> TTallyDataset::LookupByKeyValues(const std::string& keyNames,
                                                       const std::vector<TVariant>& keyValues,
                                                       const std::string& resultNames) {
    CheckActive();
    // Options 0 always takes the exact search, and the current record does not move.
    const int i = LocateIndex(keyNames, keyValues, 0);
    if (i < 0) return {};
    std::vector<TVariant> out;
    TStateScope filtering(*this, dsFilter); // field objects read the found record; the current one stays
    filterRecord_ = view_[static_cast<size_t>(i)];
    // The values come in the order of the names in `resultNames`.
    for (const std::string& n : SplitNames(resultNames))
        out.push_back(FieldByName(n).AsVariant());
    return out;
}

TVariant TTallyDataset::LookupByKey(const std::string& keyNames, const std::vector<TVariant>& keyValues,
                                    const std::string& resultNames) {
    std::vector<TVariant> v = LookupByKeyValues(keyNames, keyValues, resultNames);
    // An empty result becomes null; with several result names only the first value is returned.
    if (v.empty()) return TNull{};
    return v.front();
}

} // namespace tally
