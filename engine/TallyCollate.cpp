// The text rule of the engine: code order, or the locale's collation ignoring case.
#include "engine/TallyCaseTable.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tally {

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// A collator with the case table made from it. The table is made at the first comparison that
// ignores case (some milliseconds of reading the collator's rules), not when the locale is set.
struct Collation {
    CollatorPtr Collator;
    std::atomic<bool> Made{false};
    std::mutex Making;
    TCaseTable Table;

    const TCaseTable& CaseTable() {
        if (!Made.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> guard(Making);
            if (!Made.load(std::memory_order_relaxed)) {
                Table = BuildCaseTable(Collator.get());
                Made.store(true, std::memory_order_release);
            }
        }
        return Table;
    }
};

// One collation per process. Replaced ones stay open until exit, so a comparison that read the old
// pointer just before SetCollationLocale swapped it never touches a closed one.
struct CollatorStore {
    std::mutex lock;
    std::vector<std::unique_ptr<Collation>> opened;
    std::atomic<Collation*> current{nullptr};
};

CollatorStore& Store() {
    static CollatorStore store;
    return store;
}

CollatorPtr OpenCollator(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr c(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        c.reset(ucol_open("", &status)); // the root collation still orders letters sensibly
        if (U_FAILURE(status)) return nullptr;
    }
    // Secondary strength: letters and accents count, case does not.
    ucol_setStrength(c.get(), UCOL_SECONDARY);
    return c;
}

void Install(const std::string& locale) {
    CollatorStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    CollatorPtr c = OpenCollator(locale);
    if (!c) return;
    auto made = std::make_unique<Collation>();
    made->Collator = std::move(c);
    s.current.store(made.get(), std::memory_order_release);
    s.opened.push_back(std::move(made));
}

Collation* Current() {
    Collation* c = Store().current.load(std::memory_order_acquire);
    if (c) return c;
    {
        CollatorStore& s = Store();
        std::lock_guard<std::mutex> guard(s.lock);
        c = s.current.load(std::memory_order_acquire);
        if (c) return c;
    }
    Install("en_US");
    return Store().current.load(std::memory_order_acquire);
}

std::array<UChar, 256> MakeDecodeTable() {
    std::array<UChar, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<UChar>(cp1252::ToUnicode(static_cast<unsigned char>(i)));
    return t;
}

// Every Windows-1252 byte is one UTF-16 unit, so decoding is a table look-up per byte.
UChar DecodeByte(char c) {
    static const std::array<UChar, 256> table = MakeDecodeTable();
    return table[static_cast<unsigned char>(c)];
}

// Texts up to this length are decoded on the stack; keys and short fields always are.
constexpr size_t kStackChars = 256;

// The collator itself; without ICU data at all, upper-cased codes.
int CollateByCollator(UCollator* coll, const char* a, const char* b, size_t n) {
    if (!coll) {
        for (size_t i = 0; i < n; ++i) {
            int d = int(cp1252::Upper(static_cast<unsigned char>(a[i]))) -
                    int(cp1252::Upper(static_cast<unsigned char>(b[i])));
            if (d) return d < 0 ? -1 : 1;
        }
        return 0;
    }
    UChar stackA[kStackChars], stackB[kStackChars];
    std::unique_ptr<UChar[]> heap;
    UChar* ua = stackA;
    UChar* ub = stackB;
    if (n > kStackChars) {
        heap.reset(new UChar[2 * n]);
        ua = heap.get();
        ub = ua + n;
    }
    for (size_t i = 0; i < n; ++i) {
        ua[i] = DecodeByte(a[i]);
        ub[i] = DecodeByte(b[i]);
    }
    // ICU lengths are int32_t; field texts are far shorter, but never let a cast wrap.
    auto len = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    switch (ucol_strcoll(coll, ua, len, ub, len)) {
    case UCOL_LESS:
        return -1;
    case UCOL_GREATER:
        return 1;
    default:
        return 0;
    }
}

// Marks the bytes whose character has an expansion (more than one collation element) and lists the
// contractions (several characters weighed as one, or one weighed by what precedes it) that can occur
// in a Windows-1252 text, as bytes: a text that holds one needs the collator.
void FindTangles(UCollator* coll, std::array<bool, 256>& tangled, TCollationWeights& w, UErrorCode& status) {
    std::unique_ptr<USet, decltype(&uset_close)> contractions(uset_openEmpty(), &uset_close);
    std::unique_ptr<USet, decltype(&uset_close)> expansions(uset_openEmpty(), &uset_close);
    ucol_getContractionsAndExpansions(coll, contractions.get(), expansions.get(), true, &status);
    if (U_FAILURE(status)) return;
    std::vector<int> byteOf(0x10000, -1);
    for (int b = 1; b < 256; ++b)
        byteOf[DecodeByte(char(b))] = b;
    std::vector<UChar> text(64);
    for (int32_t i = 0, n = uset_getItemCount(contractions.get()); i < n; ++i) {
        UChar32 start = 0, end = 0;
        UErrorCode itemStatus = U_ZERO_ERROR;
        int32_t len =
            uset_getItem(contractions.get(), i, &start, &end, text.data(), int32_t(text.size()), &itemStatus);
        if (itemStatus == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(size_t(len));
            itemStatus = U_ZERO_ERROR;
            len = uset_getItem(contractions.get(), i, &start, &end, text.data(), len, &itemStatus);
        }
        if (U_FAILURE(itemStatus)) {
            status = itemStatus;
            return;
        }
        if (len == 0) { // single characters, which no contraction should be: they are left to the collator
            for (UChar32 c = start; c <= end && c < 0x10000; ++c)
                if (byteOf[size_t(c)] > 0) tangled[size_t(byteOf[size_t(c)])] = true;
            continue;
        }
        std::string bytes;
        for (int32_t k = 0; k < len && bytes.size() == size_t(k); ++k)
            if (byteOf[text[size_t(k)]] > 0) bytes += char(byteOf[text[size_t(k)]]);
        if (bytes.size() != size_t(len)) continue; // holds a character no stored text has
        w.StartsContraction[static_cast<unsigned char>(bytes[0])] = true;
        w.Contractions.push_back(std::move(bytes));
    }
    for (int b = 1; b < 256; ++b)
        if (uset_contains(expansions.get(), DecodeByte(char(b)))) tangled[size_t(b)] = true;
}

// The primary and secondary parts of a one-character text's sort key (at secondary strength the key is
// primary bytes, 01, secondary bytes, 00).
bool KeyParts(UCollator* coll, UChar c, std::string& primary, std::string& secondary) {
    uint8_t key[64];
    const int32_t len = ucol_getSortKey(coll, &c, 1, key, int32_t(sizeof key));
    if (len <= 0 || len > int32_t(sizeof key)) return false;
    const uint8_t* begin = key;
    const uint8_t* end = key + len;
    const uint8_t* sep = std::find(begin, end, uint8_t(1));
    if (sep == end) return false;
    const uint8_t* stop = std::find_if(sep + 1, end, [](uint8_t v) { return v <= 1; });
    primary.assign(begin, sep);
    secondary.assign(sep + 1, stop);
    return true;
}

// Ranks (from 1) of the texts among themselves; equal texts share a rank.
std::array<uint8_t, 256> Ranks(const std::array<std::string, 256>& parts, const std::array<bool, 256>& use) {
    std::vector<std::string> sorted;
    for (int b = 1; b < 256; ++b)
        if (use[size_t(b)]) sorted.push_back(parts[size_t(b)]);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    std::array<uint8_t, 256> rank{};
    for (int b = 1; b < 256; ++b)
        if (use[size_t(b)])
            rank[size_t(b)] = uint8_t(
                1 + (std::lower_bound(sorted.begin(), sorted.end(), parts[size_t(b)]) - sorted.begin()));
    return rank;
}

std::shared_ptr<const TCollationWeights> MakeWeights(UCollator* coll) {
    if (!coll) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto is = [&](UColAttribute a, UColAttributeValue v) { return ucol_getAttribute(coll, a, &status) == v; };
    // Only the plain two levels, compared front to back, weigh each character on its own.
    if (ucol_getStrength(coll) != UCOL_SECONDARY || !is(UCOL_FRENCH_COLLATION, UCOL_OFF) ||
        !is(UCOL_CASE_LEVEL, UCOL_OFF) || !is(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE) ||
        !is(UCOL_NUMERIC_COLLATION, UCOL_OFF) || U_FAILURE(status))
        return nullptr;
    auto weights = std::make_shared<TCollationWeights>();
    std::array<bool, 256> tangled{};
    FindTangles(coll, tangled, *weights, status);
    if (U_FAILURE(status)) return nullptr;
    std::array<std::string, 256> primary, secondary;
    std::array<bool, 256> simple{};
    for (int b = 1; b < 256; ++b)
        simple[size_t(b)] = !tangled[size_t(b)] &&
                            KeyParts(coll, DecodeByte(char(b)), primary[size_t(b)], secondary[size_t(b)]) &&
                            !primary[size_t(b)].empty(); // an ignorable character weighs nothing
    weights->Primary = Ranks(primary, simple);
    weights->Secondary = Ranks(secondary, simple);
    // The collator itself has the last word: every pair of simple characters must order as weighed.
    for (int a = 1; a < 256; ++a) {
        if (!simple[size_t(a)]) continue;
        const UChar ua = DecodeByte(char(a));
        for (int b = a + 1; b < 256; ++b) {
            if (!simple[size_t(b)]) continue;
            const UChar ub = DecodeByte(char(b));
            int weighed = int(weights->Primary[size_t(a)]) - int(weights->Primary[size_t(b)]);
            if (weighed == 0)
                weighed = int(weights->Secondary[size_t(a)]) - int(weights->Secondary[size_t(b)]);
            const int told = ucol_strcoll(coll, &ua, 1, &ub, 1);
            if ((weighed > 0) - (weighed < 0) != told) return nullptr;
        }
    }
    return weights;
}

} // namespace

std::shared_ptr<const TCollationWeights> IgnoreCaseWeights() {
    Collation* current = Current();
    UCollator* coll = current ? current->Collator.get() : nullptr;
    static std::mutex lock;
    static UCollator* madeFor = nullptr;
    static std::shared_ptr<const TCollationWeights> made;
    std::lock_guard<std::mutex> guard(lock);
    if (coll != madeFor) {
        made = MakeWeights(coll);
        madeFor = coll;
    }
    return made;
}

// The case table where it decides, the collator where it must.
int CollateText(const char* a, const char* b, size_t n) {
    Collation* c = Current();
    if (!c) return CollateByCollator(nullptr, a, b, n);
    if (const TCaseTable& table = c->CaseTable(); table.Any) {
        const int r = CompareByCaseTable(table, reinterpret_cast<const unsigned char*>(a),
                                         reinterpret_cast<const unsigned char*>(b), n);
        if (r != kNeedsCollator) return r;
    }
    if (std::memcmp(a, b, n) == 0) return 0;
    return CollateByCollator(c->Collator.get(), a, b, n);
}

void SetCollationLocale(const std::string& icuLocale) {
    Install(icuLocale);
}

const TCaseTable* CurrentCaseTable() {
    Collation* c = Current();
    return c ? &c->CaseTable() : nullptr;
}

int CollateIgnoringCase(const char* a, const char* b, size_t n) {
    Collation* c = Current();
    return CollateByCollator(c ? c->Collator.get() : nullptr, a, b, n);
}

} // namespace tally
