// Sort order of the record view. A computed order is kept until the store changes, so sorting again by
// a key sorted before (a second click on a title, the other direction) costs one pass over the view.
#include "engine/TallyTbl.h"
#include "engine/TallyTextRanks.h"
#include "engine/TallyValues.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace tally {

// Asks for huge pages on a large fresh buffer (TallyArena.cpp).

namespace {

// Sorting by the first key field goes by order-preserving 64-bit keys: a text field yields its bytes
// eight at a time (a chunk), a number its whole value. The records are sorted by the first chunk;
// runs of equal chunks are sorted by the next chunk of their texts, and so on, so most comparisons
// are a single integer compare on data held in one array. Ties are broken by the position before
// the sort, which gives exactly the result of a stable sort by the full record comparison.
struct Keyed {
    uint64_t Key;
    uint32_t Pos;
    uint32_t Seq; // the record's, carried along so the order's Seqs need no second visit to the records
};

bool HasChunkKeys(const TTallyField& f, bool caseInsensitive) {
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

bool IsTextKind(TTallyFieldType t) {
    return t == vftShortString || t == vftString;
}

// Bytes 8 * chunk .. 8 * chunk + 7 of a text that ends at a zero or after `cap` bytes, big-endian and
// zero-padded, so shorter texts order first as in code order. The caller only asks for a chunk when
// every byte before it belongs to the text.
uint64_t TextChunk(const char* s, size_t cap, size_t chunk) {
    if (!s) return 0;
    const size_t from = chunk * 8;
    uint64_t k = 0;
    int i = 0;
    for (; i < 8 && from + i < cap && s[from + i]; ++i)
        k = (k << 8) | static_cast<unsigned char>(s[from + i]);
    return i == 0 ? 0 : k << (8 * (8 - i));
}

// As the comparison does: a short string never reaches past its room in the slot.
size_t ShortRoom(const TTallyField& f) {
    return f.Size ? f.Size : f.Length + 1;
}

uint64_t ChunkOf(const uint8_t* slot, const TTallyField& f, size_t chunk) {
    const uint8_t* v = slot + f.Offset;
    constexpr uint64_t flip = 1ull << 63;
    switch (f.FieldType) {
    case vftShortString:
        return TextChunk(reinterpret_cast<const char*>(v), ShortRoom(f), chunk);
    case vftString:
        return TextChunk(SlotText(v), static_cast<size_t>(-1), chunk);
    case vftSmallInt:
        return static_cast<uint64_t>(static_cast<int64_t>(ReadAt<int16_t>(v))) ^ flip;
    case vftLargeInt:
        return static_cast<uint64_t>(ReadAt<int64_t>(v)) ^ flip;
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? 0 : 1; // true orders first
    default:
        return static_cast<uint64_t>(static_cast<int64_t>(ReadAt<int32_t>(v))) ^ flip;
    }
}

// Work space of the sorts on this thread, kept between sorts: for a million records, faulting in
// fresh pages costs more than the sort itself.
struct SortScratch {
    std::vector<Keyed> Items;
    std::vector<Keyed> Spare;
    std::vector<const char*> Texts;
    std::vector<uint64_t> Members; // one bit per record Seq
    std::vector<const TTallyRecord*> Picked;
    std::vector<uint8_t> Starts;
};

SortScratch& Scratch() {
    static thread_local SortScratch scratch;
    return scratch;
}

// Grows a scratch vector to n elements; fresh large space is asked for on huge pages before it is
// first touched.
template <class T> void Grow(std::vector<T>& v, size_t n) {
    if (v.capacity() < n) {
        std::vector<T>().swap(v);
        v.reserve(n);
        AdviseHugePages(v.data(), n * sizeof(T));
    }
    v.resize(n);
}

// Runs this long are sorted by the bytes of their keys (least significant first; each pass keeps the
// order of equal bytes), others by comparison. Both give (key, position before) order, as long as the
// run comes in position order.
constexpr size_t kRadixRun = 4096;

void RadixSort(Keyed* a, size_t n, std::vector<Keyed>& spare, bool desc) {
    if (n < 2) return;
    // One pass counts all eight bytes; bytes that are the same in every key need no pass of their own.
    std::vector<size_t> counts(size_t(8) * 256, 0);
    uint64_t differ = 0;
    const uint64_t flip = desc ? ~uint64_t(0) : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = a[i].Key ^ flip;
        differ |= k ^ (a[0].Key ^ flip);
        for (int b = 0; b < 8; ++b)
            ++counts[size_t(b) * 256 + ((k >> (8 * b)) & 0xFF)];
    }
    if (spare.size() < n) Grow(spare, n);
    Keyed* src = a;
    Keyed* dst = spare.data();
    for (int b = 0; b < 8; ++b) {
        if (((differ >> (8 * b)) & 0xFF) == 0) continue;
        size_t* c = &counts[size_t(b) * 256];
        size_t sum = 0;
        for (int d = 0; d < 256; ++d) {
            const size_t here = c[d];
            c[d] = sum;
            sum += here;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t k = src[i].Key ^ flip;
            dst[c[(k >> (8 * b)) & 0xFF]++] = src[i];
        }
        std::swap(src, dst);
    }
    if (src != a) std::copy(src, src + n, a);
}

// The ascending order of the n records at `recs` by the key fields, equal keys in the order they come
// in, with each record's Seq when `seqs` is given; tie[i] says whether the record at i equals the one
// before it in every key. `order` gets its room only when the order is known; with `keepScratch` false
// the work space that is done with by then goes first, so that both are never held at once.
void ComputeOrder(const TTallyRecord* const* recs, size_t n, const std::vector<const TTallyField*>& keys,
                  bool ci, std::vector<const TTallyRecord*>& order, std::vector<uint32_t>* seqs,
                  std::vector<uint8_t>& tie, bool keepScratch) {
    Grow(tie, n);
    std::fill(tie.begin(), tie.end(), 0);
    // The record comparison over the key fields from `from` on.
    auto full = [&](const TTallyRecord* a, const TTallyRecord* b, size_t from) {
        for (size_t k = from; k < keys.size(); ++k) {
            const TTallyField* f = keys[k];
            int r = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, ci);
            if (r != 0) return r;
        }
        return 0;
    };
    // Text keys that chunks of their bytes cannot order (ignoring case, or shorter first) are ordered by
    // each record's rank among the field's distinct values, worked out when the sort first needs them.
    std::vector<std::vector<uint32_t>> ranks(keys.size());
    auto ranked = [&](size_t k) { return IsTextKind(keys[k]->FieldType) && !HasChunkKeys(*keys[k], ci); };
    auto rankOf = [&](size_t k) -> const uint32_t* {
        if (ranks[k].empty() && n > 0) ranks[k] = RankTextValues(recs, n, *keys[k], ci);
        return ranks[k].data();
    };
    const TTallyField& first = *keys.front();
    if (!HasChunkKeys(first, ci) && !ranked(0)) {
        // Merge sort: O(n log n) comparisons, and safe even where a collation is not a strict order.
        order.assign(recs, recs + n);
        std::stable_sort(order.begin(), order.end(),
                         [&](const TTallyRecord* a, const TTallyRecord* b) { return full(a, b, 0) < 0; });
        if (seqs) seqs->resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (seqs) (*seqs)[i] = order[i]->Seq;
            if (i > 0) tie[i] = full(order[i - 1], order[i], 0) == 0;
        }
        return;
    }

    SortScratch& scratch = Scratch();
    std::vector<Keyed>& items = scratch.Items;
    Grow(items, n);
    // For a text, where each record's text begins, noted in the same pass: later chunks are read
    // straight from the text, without going through the record again.
    const uint32_t* firstRanks = ranked(0) ? rankOf(0) : nullptr;
    const bool text = IsTextKind(first.FieldType) && !firstRanks;
    const size_t cap = first.FieldType == vftString ? static_cast<size_t>(-1) : ShortRoom(first);
    std::vector<const char*>& texts = scratch.Texts;
    Grow(texts, text ? n : 0);
    // A text with few distinct values is sorted by their ranks: whole values in one short sort. The
    // values are coded in the same pass, while the texts are at hand.
    std::optional<TextDictionary> dict;
    if (text && n >= kRadixRun) dict.emplace(n);
    for (size_t i = 0; i < n; ++i) {
        const TTallyRecord& rec = *recs[i];
        if (text) {
            const uint8_t* v = rec.Data + first.Offset;
            texts[i] = first.FieldType == vftString ? SlotText(v) : reinterpret_cast<const char*>(v);
            items[i] = {TextChunk(texts[i], cap, 0), static_cast<uint32_t>(i), rec.Seq};
            if (dict && !dict->Add(texts[i], cap)) dict.reset();
        } else if (firstRanks) {
            items[i] = {firstRanks[i], static_cast<uint32_t>(i), rec.Seq};
        } else {
            items[i] = {ChunkOf(rec.Data, first, 0), static_cast<uint32_t>(i), rec.Seq};
        }
    }
    const bool whole = dict.has_value() || firstRanks;
    if (dict) {
        dict->Rank(items);
        dict.reset();
    }
    auto byKey = [](const Keyed& a, const Keyed& b) {
        if (a.Key != b.Key) return a.Key < b.Key;
        return a.Pos < b.Pos;
    };
    // A run of records equal in the fields before Field and in the chunks before Chunk of Field, whose
    // keys hold chunk Chunk of Field (or, with Whole, its dictionary code). Every run is in position
    // order when its keys are filled.
    struct Run {
        size_t Begin, End, Field, Chunk;
        bool Whole;
    };
    std::vector<Run> todo{{0, n, 0, 0, whole}};
    while (!todo.empty()) {
        const Run run = todo.back();
        todo.pop_back();
        const TTallyField& f = *keys[run.Field];
        const bool textField = IsTextKind(f.FieldType);
        if (run.End - run.Begin >= kRadixRun)
            RadixSort(items.data() + run.Begin, run.End - run.Begin, scratch.Spare, false);
        else
            std::sort(items.begin() + run.Begin, items.begin() + run.End, byKey);
        for (size_t b = run.Begin; b < run.End;) {
            size_t e = b + 1;
            while (e < run.End && items[e].Key == items[b].Key)
                ++e;
            const uint64_t key = items[b].Key;
            if (e - b < 2) {
                // One record: nothing to order.
            } else if (textField && !run.Whole && (key & 0xFF) != 0) {
                // All eight bytes belong to the texts, which may go on: order by the next eight.
                const size_t chunk = run.Chunk + 1;
                for (size_t i = b; i < e; ++i) {
                    if (run.Field == 0) {
                        // A run is in view order, so the texts are visited in address order; fetch ahead.
                        if (i + 8 < e) __builtin_prefetch(texts[items[i + 8].Pos] + 8 * chunk);
                        items[i].Key = TextChunk(texts[items[i].Pos], cap, chunk);
                    } else {
                        items[i].Key = ChunkOf(recs[items[i].Pos]->Data, f, chunk);
                    }
                }
                todo.push_back({b, e, run.Field, chunk, false});
            } else {
                // Equal values in this field, except that a missing heap text and an empty one share
                // the zero key: then this field is compared again.
                const bool unsure = !run.Whole && f.FieldType == vftString && run.Chunk == 0 && key == 0;
                const size_t next = run.Field + 1;
                if (!unsure && next < keys.size() && ranked(next)) {
                    const uint32_t* r = rankOf(next);
                    for (size_t i = b; i < e; ++i)
                        items[i].Key = r[items[i].Pos];
                    todo.push_back({b, e, next, 0, true});
                } else if (!unsure && next < keys.size() && HasChunkKeys(*keys[next], ci)) {
                    for (size_t i = b; i < e; ++i)
                        items[i].Key = ChunkOf(recs[items[i].Pos]->Data, *keys[next], 0);
                    todo.push_back({b, e, next, 0, false});
                } else {
                    const size_t from = unsure ? run.Field : next;
                    if (from < keys.size()) {
                        std::stable_sort(items.begin() + b, items.begin() + e,
                                         [&](const Keyed& x, const Keyed& y) {
                                             return full(recs[x.Pos], recs[y.Pos], from) < 0;
                                         });
                        for (size_t i = b + 1; i < e; ++i)
                            tie[i] = full(recs[items[i - 1].Pos], recs[items[i].Pos], from) == 0;
                    } else {
                        std::fill(tie.begin() + b + 1, tie.begin() + e, 1);
                    }
                }
            }
            b = e;
        }
    }
    if (!keepScratch) {
        std::vector<Keyed>().swap(scratch.Spare);
        std::vector<const char*>().swap(scratch.Texts);
    }
    // Only the array of record references is read in sorted order here, never the records; the reads
    // are random, so they are asked for ahead.
    Grow(order, n);
    if (seqs) Grow(*seqs, n);
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) __builtin_prefetch(&recs[items[i + kAhead].Pos]);
        order[i] = recs[items[i].Pos];
        if (seqs) (*seqs)[i] = items[i].Seq;
    }
}

// An ascending order, tie marks as ComputeOrder gives them, turned into the descending one in place:
// groups of equal keys in reverse, each keeping its order, as ApplyOrder makes it.
void ReverseGroups(std::vector<const TTallyRecord*>& v, const std::vector<uint8_t>& tie) {
    const size_t n = v.size();
    std::reverse(v.begin(), v.end());
    // Place j now holds what was at n - 1 - j, which ties with what follows it when tie[n - 1 - j] is set.
    for (size_t b = 0; b < n;) {
        size_t e = b + 1;
        while (e < n && tie[n - e])
            ++e;
        std::reverse(v.begin() + long(b), v.begin() + long(e));
        b = e;
    }
}

// A view in store order sorted by one text key with few distinct values, with little memory: the
// values are coded and ranked (values equal but for case share a rank when case is ignored), then the
// records are counted into their ranks' places, which keeps equal keys in
// store order either way round. A view that reads the store's list is counted straight into a list of
// its own; one that has its own list needs a second. False (the view untouched) when the key does not
// suit.
bool SortByDictionary(TRecordView& view, const TTallyField& f, bool ci, bool desc) {
    if (!IsTextKind(f.FieldType)) return false;
    // Code order ranks the values by their bytes; any other comparison ranks them by value.
    const bool byBytes = HasChunkKeys(f, ci);
    const size_t n = view.size();
    const size_t cap = f.FieldType == vftString ? static_cast<size_t>(-1) : ShortRoom(f);
    TextDictionary dict(n);
    for (size_t i = 0; i < n; ++i) {
        if (i + 8 < n) __builtin_prefetch(view[i + 8]);
        const uint8_t* v = view[i]->Data + f.Offset;
        const char* t = f.FieldType == vftString ? SlotText(v) : reinterpret_cast<const char*>(v);
        if (!dict.Add(t, cap, v)) return false;
    }
    const std::vector<uint32_t> rank = byBytes ? dict.Ranks() : dict.RanksByValue(f, ci);
    const std::vector<uint32_t>& codes = dict.Codes();
    const size_t d = rank.size();
    std::vector<size_t> at(d + 1, 0);
    auto place = [&](uint32_t code) { return desc ? d - 1 - rank[code] : rank[code]; };
    for (size_t i = 0; i < n; ++i)
        ++at[place(codes[i]) + 1];
    for (size_t r = 0; r < d; ++r)
        at[r + 1] += at[r];
    if (view.Borrowed()) {
        const TTallyRecord* const* from = view.begin(); // the store's list, left as it is
        std::vector<const TTallyRecord*>& out = view.Overwrite(n);
        for (size_t i = 0; i < n; ++i)
            out[at[place(codes[i])]++] = from[i];
        return true;
    }
    std::vector<const TTallyRecord*> out;
    out.reserve(n);
    AdviseHugePages(out.data(), n * sizeof(out[0]));
    out.resize(n);
    for (size_t i = 0; i < n; ++i)
        out[at[place(codes[i])]++] = view[i];
    view.Own().swap(out);
    return true;
}

} // namespace

// An ascending order of a set of records (the whole store, or the view it was computed for) by one
// list of key fields, valid while the store stays as it was.
struct TTallyDataset::TSortOrder {
    const TTallyCursor* Store = nullptr;
    uint64_t StoreChanges = 0;
    uint64_t Gen = 0;
    std::vector<const TTallyField*> Keys;
    std::vector<uint8_t> ByLength; // the keys' CompareByLength (a search can change how a key orders)
    bool CaseInsensitive = false;
    std::vector<const TTallyRecord*> Order; // equal keys in store order
    std::vector<uint32_t> Seqs;             // Order[i]->Seq, read without touching the records
    std::vector<uint8_t> Tie;               // Order[i] equals Order[i - 1] in every key
};

void TTallyDataset::SetIndexFieldNames(const std::string& names) {
    if (names == indexFieldNames_) return;
    indexFieldNames_ = names;
    if (!Active()) return;
    sorted_ = false; // until a rebuild orders the view by the new key
    PrepareKey(0, nullptr);
    RebuildView(true);
}

void TTallyDataset::SetSortOptions(unsigned opts) {
    sortOptions_ = opts;
    if (Active()) RebuildView(true);
}

void TTallyDataset::ForgetSortOrders() {
    sortOrders_.clear();
}

void TTallyDataset::SetKeepSortOrders(bool keep) {
    keepSortOrders_ = keep;
    if (!keep) ForgetSortOrders();
}

namespace {
std::vector<uint8_t> ByLengthOf(const std::vector<const TTallyField*>& keys) {
    std::vector<uint8_t> v;
    for (const TTallyField* f : keys)
        v.push_back(f->CompareByLength);
    return v;
}

// Puts an ascending order into the view (as many records as it holds), or its reverse: groups of equal
// keys in reverse, each group keeping store order, as a stable sort gives. marks[i] says whether the
// record at i begins a group of equal keys, or with `marksAreTies`, whether it ties with the one before.
void ApplyOrder(const TTallyRecord* const* ascending, const uint8_t* marks, bool marksAreTies, bool desc,
                std::vector<const TTallyRecord*>& view) {
    const size_t n = view.size();
    if (!desc) {
        std::copy(ascending, ascending + n, view.begin());
        return;
    }
    const uint8_t starting = marksAreTies ? 0 : 1;
    size_t out = 0;
    for (size_t end = n; end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && marks[begin] != starting)
            --begin;
        for (size_t i = begin; i < end; ++i)
            view[out++] = ascending[i];
        end = begin;
    }
}
// Whether the view is the ascending order given (marks as ApplyOrder takes them) or its reverse.
bool ViewIsOrder(const TRecordView& view, const TTallyRecord* const* ascending, const uint8_t* tie,
                 bool desc) {
    const size_t n = view.size();
    if (!desc) return std::equal(view.begin(), view.end(), ascending);
    const TTallyRecord* const* shown = view.begin();
    size_t out = 0;
    for (size_t end = n; end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && tie[begin])
            --begin;
        for (size_t i = begin; i < end; ++i)
            if (shown[out++] != ascending[i]) return false;
        end = begin;
    }
    return true;
}
} // namespace

bool TTallyDataset::SortFromKnownOrder() {
    const std::vector<const TTallyField*>& keys = keys_[0].KeyFields;
    const std::vector<uint8_t> byLength = ByLengthOf(keys);
    const bool ci = (sortOptions_ & vsoCaseInsensitive) != 0;
    const size_t n = view_.size();
    TSortOrder* known = nullptr;
    for (size_t i = 0; i < sortOrders_.size(); ++i) {
        TSortOrder& o = *sortOrders_[i];
        if (o.Store == store_.get() && o.StoreChanges == store_->Changes() && o.Gen == inputsGen_ &&
            o.Keys == keys && o.ByLength == byLength && o.CaseInsensitive == ci && o.Order.size() >= n &&
            (o.Order.size() == n || n >= o.Order.size() / 16)) {
            // The most recently used order goes first; the last one is dropped when a new one comes.
            std::rotate(sortOrders_.begin(), sortOrders_.begin() + long(i),
                        sortOrders_.begin() + long(i) + 1);
            known = sortOrders_.front().get();
            break;
        }
    }
    if (!known) return false;
    const bool desc = (sortOptions_ & vsoDescendSort) != 0;
    if (n == known->Order.size()) {
        // A direction change: the view is the kept order itself or its reverse, so it holds exactly the
        // order's records, found without reading one of them (in this order they lie far apart).
        const TTallyRecord* const* asc = known->Order.data();
        if (ViewIsOrder(view_, asc, known->Tie.data(), false) ||
            ViewIsOrder(view_, asc, known->Tie.data(), true)) {
            ApplyOrder(asc, known->Tie.data(), true, desc, view_.Overwrite(n));
            viewIndexValid_ = false;
            sorted_ = true;
            return true;
        }
    }
    SortScratch& scratch = Scratch();
    // The view's records as bits by Seq; then the known order, walked once, gives them in order.
    const size_t words = (size_t(store_->SeqLimit()) + 63) / 64;
    Grow(scratch.Members, words);
    std::fill(scratch.Members.begin(), scratch.Members.end(), 0);
    uint64_t* bits = scratch.Members.data();
    const TTallyRecord* const* shown = view_.begin();
    for (size_t i = 0; i < n; ++i) {
        if (i + 16 < n) __builtin_prefetch(&shown[i + 16]->Seq);
        const uint32_t s = shown[i]->Seq;
        bits[s >> 6] |= uint64_t(1) << (s & 63);
    }
    std::vector<const TTallyRecord*>& picked = scratch.Picked;
    std::vector<uint8_t>& starts = scratch.Starts;
    Grow(picked, n);
    Grow(starts, n);
    size_t m = 0;
    bool boundary = true; // a change of key since the last record taken
    const size_t total = known->Order.size();
    const uint32_t* seqs = known->Seqs.data();
    const uint8_t* tie = known->Tie.data();
    for (size_t i = 0; i < total; ++i) {
        if (!tie[i]) boundary = true;
        const uint32_t s = seqs[i];
        if ((bits[s >> 6] >> (s & 63)) & 1) {
            if (m == n) return false;
            picked[m] = known->Order[i];
            starts[m] = boundary;
            boundary = false;
            ++m;
        }
    }
    if (m != n) return false; // some view record is not in the known set
    ApplyOrder(picked.data(), starts.data(), false, desc, view_.Overwrite(n));
    viewIndexValid_ = false;
    sorted_ = true;
    return true;
}

void TTallyDataset::SortView() {
    if (!SortFromKnownOrder()) SortViewAfresh();
}

void TTallyDataset::SortViewAfresh() {
    // The view is in store order here: its ascending order is computed and kept, then applied.
    const bool desc = (sortOptions_ & vsoDescendSort) != 0;
    if (!keepSortOrders_) {
        const std::vector<const TTallyField*>& keys = keys_[0].KeyFields;
        const bool ci = (sortOptions_ & vsoCaseInsensitive) != 0;
        if (keys.size() != 1 || !SortByDictionary(view_, *keys[0], ci, desc)) {
            std::vector<const TTallyRecord*> order;
            std::vector<uint8_t> tie;
            ComputeOrder(view_.begin(), view_.size(), keys, ci, order, nullptr, tie, false);
            if (view_.Borrowed()) {
                // The view read the store's list: the order becomes its own list, with no second one.
                if (desc) ReverseGroups(order, tie);
                view_.Adopt(std::move(order));
            } else {
                ApplyOrder(order.data(), tie.data(), true, desc, view_.Overwrite(order.size()));
            }
        }
        Scratch() = SortScratch(); // nothing is sorted again: the work space goes
        viewIndexValid_ = false;
        sorted_ = true;
        return;
    }
    auto order = std::make_shared<TSortOrder>();
    order->Store = store_.get();
    order->StoreChanges = store_->Changes();
    order->Gen = inputsGen_;
    order->Keys = keys_[0].KeyFields;
    order->ByLength = ByLengthOf(order->Keys);
    order->CaseInsensitive = (sortOptions_ & vsoCaseInsensitive) != 0;
    ComputeOrder(view_.begin(), view_.size(), order->Keys, order->CaseInsensitive, order->Order, &order->Seqs,
                 order->Tie, true);
    // The order was made from exactly this view: it applies as it is.
    ApplyOrder(order->Order.data(), order->Tie.data(), true, desc, view_.Overwrite(order->Order.size()));
    constexpr size_t kKeptOrders = 2;
    if (sortOrders_.size() >= kKeptOrders) sortOrders_.pop_back();
    sortOrders_.insert(sortOrders_.begin(), std::move(order));
    viewIndexValid_ = false;
    sorted_ = true;
}

} // namespace tally
