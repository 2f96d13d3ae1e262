// The text rule of the engine: code order, or the locale's collation ignoring case.
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace tally {

namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// One collator per process. Replaced collators stay open until exit, so a comparison that read the old
// pointer just before SetCollationLocale swapped it never touches a closed one.
struct CollatorStore {
    std::mutex lock;
    std::vector<CollatorPtr> opened;
    std::atomic<UCollator*> current{nullptr};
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
    s.current.store(c.get(), std::memory_order_release);
    s.opened.push_back(std::move(c));
}

UCollator* Collator() {
    UCollator* c = Store().current.load(std::memory_order_acquire);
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

int Collate(const char* a, const char* b, size_t n) {
    UCollator* coll = Collator();
    if (!coll) { // no ICU data at all: fall back to comparing upper-cased codes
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

} // namespace

void SetCollationLocale(const std::string& icuLocale) {
    Install(icuLocale);
}

int CompareFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive) {
    if (!a) lenA = 0;
    if (!b) lenB = 0;
    if (lenA == 0 || lenB == 0) return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    size_t n = std::min(lenA, lenB);
    int r = std::memcmp(a, b, n); // unsigned byte order
    if (r != 0 && caseInsensitive) r = Collate(a, b, n);
    if (r != 0) return r < 0 ? -1 : 1;
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

int CompareFieldText(const char* a, const char* b, bool caseInsensitive) {
    return CompareFieldText(a, a ? std::strlen(a) : 0, b, b ? std::strlen(b) : 0, caseInsensitive);
}

} // namespace tally
