// Sort order of the record view.
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <algorithm>

namespace tally {

namespace {

// Sorting by the first key field goes by order-preserving 64-bit keys: a text field yields its bytes
// eight at a time (a chunk), a number its whole value. The records are sorted by the first chunk;
// runs of equal chunks are sorted by the next chunk of their texts, and so on, so most comparisons
// are a single integer compare on data held in one array. Ties are broken by the position before
// the sort, which gives exactly the result of a stable sort by the full record comparison.
struct Keyed {
    uint64_t Key;
    uint32_t Pos;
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
};

SortScratch& Scratch() {
    static thread_local SortScratch scratch;
    return scratch;
}

// Runs this long are sorted by the bytes of their keys (least significant first; each pass keeps the
// order of equal bytes), others by comparison. Both give (key, position before) order, as long as the
// run comes in position order.
constexpr size_t kRadixRun = 4096;

void RadixSort(Keyed* a, size_t n, std::vector<Keyed>& spare, bool desc) {
    if (n < 2) return;
    // One pass counts all eight bytes; bytes that are the same in every key need no pass of their own.
    std::vector<size_t> counts(8 * 256, 0);
    uint64_t differ = 0;
    const uint64_t flip = desc ? ~uint64_t(0) : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint64_t k = a[i].Key ^ flip;
        differ |= k ^ (a[0].Key ^ flip);
        for (int b = 0; b < 8; ++b)
            ++counts[size_t(b) * 256 + ((k >> (8 * b)) & 0xFF)];
    }
    if (spare.size() < n) spare.resize(n);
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

} // namespace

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

void TTallyDataset::SortView() {
    const std::vector<const TTallyField*>& keys = keys_[0].KeyFields;
    const bool ci = (sortOptions_ & vsoCaseInsensitive) != 0;
    const bool desc = (sortOptions_ & vsoDescendSort) != 0;
    // The record comparison over the key fields from `from` on.
    auto full = [&](const TTallyRecord* a, const TTallyRecord* b, size_t from) {
        for (size_t k = from; k < keys.size(); ++k) {
            const TTallyField* f = keys[k];
            int r = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, ci);
            if (r != 0) return desc ? -r : r;
        }
        return 0;
    };
    const TTallyField& first = *keys.front();
    if (!HasChunkKeys(first, ci)) {
        // Merge sort: O(n log n) comparisons, and safe even where a collation is not a strict order.
        std::stable_sort(view_.begin(), view_.end(),
                         [&](const TTallyRecord* a, const TTallyRecord* b) { return full(a, b, 0) < 0; });
        viewIndexValid_ = false;
        sorted_ = true;
        return;
    }

    // The view keeps its order until the end; positions in it stand for the records meanwhile.
    const std::vector<const TTallyRecord*>& recs = view_;
    const size_t n = recs.size();
    SortScratch& scratch = Scratch();
    std::vector<Keyed>& items = scratch.Items;
    items.resize(n);
    // For a text, where each record's text begins, noted in the same pass: later chunks are read
    // straight from the text, without going through the record again.
    const bool text = IsTextKind(first.FieldType);
    const size_t cap = first.FieldType == vftString ? static_cast<size_t>(-1) : ShortRoom(first);
    std::vector<const char*>& texts = scratch.Texts;
    texts.resize(text ? n : 0);
    for (size_t i = 0; i < n; ++i) {
        if (text) {
            const uint8_t* v = recs[i]->Data + first.Offset;
            texts[i] = first.FieldType == vftString ? SlotText(v) : reinterpret_cast<const char*>(v);
            items[i] = {TextChunk(texts[i], cap, 0), static_cast<uint32_t>(i)};
        } else {
            items[i] = {ChunkOf(recs[i]->Data, first, 0), static_cast<uint32_t>(i)};
        }
    }
    auto byKey = [desc](const Keyed& a, const Keyed& b) {
        if (a.Key != b.Key) return desc ? a.Key > b.Key : a.Key < b.Key;
        return a.Pos < b.Pos;
    };
    // A run of records equal in the fields before Field and in the chunks before Chunk of Field, whose
    // keys hold chunk Chunk of Field. Every run is in position order when its keys are filled.
    struct Run {
        size_t Begin, End, Field, Chunk;
    };
    std::vector<Run> todo{{0, n, 0, 0}};
    while (!todo.empty()) {
        const Run run = todo.back();
        todo.pop_back();
        const TTallyField& f = *keys[run.Field];
        const bool textField = IsTextKind(f.FieldType);
        if (run.End - run.Begin >= kRadixRun)
            RadixSort(items.data() + run.Begin, run.End - run.Begin, scratch.Spare, desc);
        else
            std::sort(items.begin() + run.Begin, items.begin() + run.End, byKey);
        for (size_t b = run.Begin; b < run.End;) {
            size_t e = b + 1;
            while (e < run.End && items[e].Key == items[b].Key)
                ++e;
            const uint64_t key = items[b].Key;
            if (e - b < 2) {
                // One record: nothing to order.
            } else if (textField && (key & 0xFF) != 0) {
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
                todo.push_back({b, e, run.Field, chunk});
            } else {
                // Equal values in this field, except that a missing heap text and an empty one share
                // the zero key: then this field is compared again.
                const bool unsure = f.FieldType == vftString && run.Chunk == 0 && key == 0;
                const size_t next = run.Field + 1;
                if (!unsure && next < keys.size() && HasChunkKeys(*keys[next], ci)) {
                    for (size_t i = b; i < e; ++i)
                        items[i].Key = ChunkOf(recs[items[i].Pos]->Data, *keys[next], 0);
                    todo.push_back({b, e, next, 0});
                } else {
                    const size_t from = unsure ? run.Field : next;
                    if (from < keys.size())
                        std::stable_sort(items.begin() + b, items.begin() + e,
                                         [&](const Keyed& x, const Keyed& y) {
                                             return full(recs[x.Pos], recs[y.Pos], from) < 0;
                                         });
                }
            }
            b = e;
        }
    }
    // The keys are done with: they carry the records while the view is rewritten in the new order.
    for (Keyed& item : items)
        item.Key = reinterpret_cast<uintptr_t>(recs[item.Pos]);
    for (size_t i = 0; i < n; ++i)
        view_[i] = reinterpret_cast<const TTallyRecord*>(items[i].Key);
    viewIndexValid_ = false;
    sorted_ = true;
}

} // namespace tally
