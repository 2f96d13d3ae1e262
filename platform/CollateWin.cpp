// The text rule of the engine on Windows: code order, or the system's own comparison of the user's
// locale ignoring case (CompareStringEx). Elsewhere engine/TallyCollate.cpp collates with ICU.
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace tally {

namespace {

// The locale compared with: null is the user's own (LOCALE_NAME_USER_DEFAULT). Replaced names stay
// allocated until exit, so a comparison that read the old pointer just before a change never reads
// freed memory.
struct LocaleStore {
    std::mutex lock;
    std::vector<std::unique_ptr<std::wstring>> names;
    std::atomic<const wchar_t*> current{nullptr};
};

LocaleStore& Store() {
    static LocaleStore store;
    return store;
}

std::array<wchar_t, 256> MakeDecodeTable() {
    std::array<wchar_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<wchar_t>(cp1252::ToUnicode(static_cast<unsigned char>(i)));
    return t;
}

// Every Windows-1252 byte is one UTF-16 unit, so decoding is a table look-up per byte.
wchar_t DecodeByte(char c) {
    static const std::array<wchar_t, 256> table = MakeDecodeTable();
    return table[static_cast<unsigned char>(c)];
}

constexpr size_t kStackChars = 256;

// Case is ignored as the Linux collation ignores it. String sort orders hyphens and apostrophes as the
// symbols they are, before letters and digits, as the Linux collation does; the default word sort
// would pass over them ("co-op" between "coop" and "copy").
constexpr DWORD kFlags = NORM_IGNORECASE | SORT_STRINGSORT;

} // namespace

int CollateText(const char* a, const char* b, size_t n) {
    if (std::memcmp(a, b, n) == 0) return 0;
    wchar_t stackA[kStackChars], stackB[kStackChars];
    std::unique_ptr<wchar_t[]> heap;
    wchar_t* wa = stackA;
    wchar_t* wb = stackB;
    if (n > kStackChars) {
        heap.reset(new wchar_t[2 * n]);
        wa = heap.get();
        wb = wa + n;
    }
    for (size_t i = 0; i < n; ++i) {
        wa[i] = DecodeByte(a[i]);
        wb[i] = DecodeByte(b[i]);
    }
    const int len = static_cast<int>(std::min<size_t>(n, INT_MAX));
    const wchar_t* locale = Store().current.load(std::memory_order_acquire);
    switch (::CompareStringEx(locale ? locale : LOCALE_NAME_USER_DEFAULT, kFlags, wa, len, wb, len, nullptr,
                              nullptr, 0)) {
    case CSTR_LESS_THAN:
        return -1;
    case CSTR_GREATER_THAN:
        return 1;
    case CSTR_EQUAL:
        return 0;
    default: // the system could not compare: upper-cased codes still order the letters
        for (size_t i = 0; i < n; ++i) {
            const int d = int(cp1252::Upper(static_cast<unsigned char>(a[i]))) -
                          int(cp1252::Upper(static_cast<unsigned char>(b[i])));
            if (d) return d < 0 ? -1 : 1;
        }
        return 0;
    }
}

// The program names its locale as ICU does ("de_DE", "sr_Latn_RS@..."); Windows writes "de-DE". A name
// Windows does not know leaves the user's own locale in force.
void SetCollationLocale(const std::string& icuLocale) {
    std::string name = icuLocale.substr(0, icuLocale.find_first_of("@."));
    std::replace(name.begin(), name.end(), '_', '-');
    auto wide = std::make_unique<std::wstring>(name.begin(), name.end());
    if (wide->empty() || !::IsValidLocaleName(wide->c_str())) return;
    LocaleStore& s = Store();
    std::lock_guard<std::mutex> guard(s.lock);
    s.current.store(wide->c_str(), std::memory_order_release);
    s.names.push_back(std::move(wide));
}

// The system's comparison gives no per-byte weights to rank by: sorts compare through it.
std::shared_ptr<const TCollationWeights> IgnoreCaseWeights() {
    return nullptr;
}

} // namespace tally
