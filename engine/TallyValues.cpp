// Comparison and text conversion of stored field values.
#include "engine/TallyValues.h"
#include "engine/TallyDates.h"
#include "engine/Win1252.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

namespace tally {

namespace {

// Three-way result built from operator< alone, giving -1, 0 or 1; the float kinds do not use it,
// since a NaN would come out equal to everything here.
template <class T> int Order(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Room for a short string: Size is Length + 1 for fields from an image; reads never go past it.
size_t ShortCapacity(const TTallyField& f) {
    // With Size 0 the room is worked out from the declared length: Length 10 gives 11 bytes, ten
    // characters and a terminator.
    return f.Size ? f.Size : f.Length + 1;
}

// Text length up to the first zero byte inside the capacity; a slot with no zero counts as full,
// so with capacity 11 "abc" gives 3 and eleven letters give 11.
size_t ShortLength(const uint8_t* v, const TTallyField& f) {
    const size_t cap = ShortCapacity(f);
    const void* zero = std::memchr(v, 0, cap);
    return zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - v) : cap;
}

// A memo's compared text ends at its length word or at a zero inside, whichever comes first.
size_t MemoTextLength(const char* p, uint32_t length) {
    // Example: length word 5 over "ab\0cd" compares as "ab", length 2.
    const void* zero = std::memchr(p, 0, length);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : length;
}

// What an image holds at most: a string value's text, and a memo's length word.
constexpr size_t kMaxStringText = 8191;
constexpr size_t kMaxMemoText = 1073741823;

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Any character that is not a digit of base 16 yields a value above every base used, so the `d >=
// base` test in ParseInteger rejects it.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A whole text as a signed integer: leading blanks, a sign, and '$', 'x' or '0x' for hexadecimal.
// Decimal numbers must fit 64 signed bits; hexadecimal ones may use all 64 bits. The caller keeps the
// low bits its width holds.
bool ParseInteger(std::string_view t, uint64_t& out) {
    size_t i = 0;
    const size_t n = t.size();
    while (i < n && IsBlank(t[i]))
        ++i;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    unsigned base = 10;
    // A bare 'x' or '$' prefix is tested before "0x", so "x1F", "$1F" and "0x1F" all read as 31.
    if (i < n && (t[i] == '$' || t[i] == 'x' || t[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A text of only blanks, a sign or a prefix ("-", "$", "0x") has no digits and fails here.
    if (i == n) return false;
    // Negative decimals may reach INT64_MAX + 1 so that INT64_MIN parses; hexadecimal may use
    // every bit.
    const uint64_t limit =
        base == 16 ? UINT64_MAX : (negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX));
    uint64_t v = 0;
    for (; i < n; ++i) {
        const unsigned d = static_cast<unsigned>(DigitValue(t[i]));
        if (d >= base) return false;
        // Overflow is checked before the step: v * base + d stays within limit exactly when v <=
        // (limit - d) / base. Decimal with v = 922337203685477580 takes d = 7 but rejects d = 8.
        if (v > (limit - d) / base) return false;
        v = v * base + d;
    }
    // Negation wraps in unsigned arithmetic, so "-16" and "-0x10" both give the two's-complement
    // bits a signed cast reads back as -16.
    out = negative ? uint64_t(0) - v : v;
    return true;
}

} // namespace

// A null pointer counts as an empty text, and an empty text orders before any non-empty one
// without the bytes being read. Otherwise the common part decides and then the length: "abc"
// against "ab" gives 1.
int CompareFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive) {
    if (!a) lenA = 0;
    if (!b) lenB = 0;
    if (lenA == 0 || lenB == 0) return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
    size_t n = std::min(lenA, lenB);
    // Unsigned byte order, or the collation (which answers equal bytes without comparing characters).
    const int r = caseInsensitive ? CollateText(a, b, n) : std::memcmp(a, b, n);
    if (r != 0) return r < 0 ? -1 : 1;
    return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

int CompareFieldText(const char* a, const char* b, bool caseInsensitive) {
    return CompareFieldText(a, a ? std::strlen(a) : 0, b, b ? std::strlen(b) : 0, caseInsensitive);
}

// Equal bytes answer at once; the collator is asked only when the bytes differ and case is
// ignored.
bool EqualFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive) {
    if (!a) lenA = 0;
    if (!b) lenB = 0;
    // Texts of different lengths never compare equal: an equal common part leaves the lengths to decide.
    if (lenA != lenB) return false;
    // Length 0 here means both texts are empty or null, since the lengths already match.
    if (lenA == 0 || std::memcmp(a, b, lenA) == 0) return true;
    return caseInsensitive && CollateText(a, b, lenA) == 0;
}

// Rebuilds the text in a buffer with '.' as the separator and no '+' sign, the form
// std::from_chars reads; surrounding blanks are dropped. With separator ',' "  +1,5e3 " becomes
// "1.5e3".
bool ParseFloatText(std::string_view t, char separator, double& out) {
    size_t i = 0, n = t.size();
    while (i < n && IsBlank(t[i]))
        ++i;
    while (n > i && IsBlank(t[n - 1]))
        --n;
    char buf[128];
    size_t len = 0;
    auto put = [&](char c) {
        // One byte of the buffer stays spare, so a normalised text longer than 127 characters
        // fails.
        if (len + 1 >= sizeof buf) return false;
        buf[len++] = c;
        return true;
    };
    if (i < n && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-' && !put('-')) return false;
        ++i;
    }
    // Integer and fraction digits are counted together: ".5" and "5." pass, "." alone fails.
    size_t digits = 0;
    for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
        if (!put(t[i])) return false;
    if (i < n && t[i] == separator) {
        if (!put('.')) return false;
        for (++i; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++digits)
            if (!put(t[i])) return false;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        if (!put('e')) return false;
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) {
            if (!put(t[i])) return false;
            ++i;
        }
        size_t expDigits = 0;
        for (; i < n && t[i] >= '0' && t[i] <= '9'; ++i, ++expDigits)
            if (!put(t[i])) return false;
        if (expDigits == 0) return false;
    }
    // Anything left after the number, such as "1.5kg", fails the whole text.
    if (i != n) return false;
    double v = 0;
    auto [end, ec] = std::from_chars(buf, buf + len, v); // locale-independent, unlike strtod
    // A value too large for a double makes from_chars report out of range, so it fails here as
    // well.
    if (ec != std::errc() || end != buf + len || !std::isfinite(v)) return false;
    out = v;
    return true;
}

namespace {

bool IsTrueText(std::string_view text) {
    const std::string u = cp1252::UpperText(text);
    return u == "TRUE" || u == "YES" || u == "T" || u == "1" || u == "\xC4\xC0";
}

// Copies keep bytes into an arena buffer of bufferSize; every caller asks for keep + 1, so the
// zero-filled last byte ends the text.
char* NewText(TTallyArena& arena, std::string_view text, size_t keep, size_t bufferSize) {
    auto* buf = reinterpret_cast<char*>(arena.Allocate(bufferSize)); // zero-filled
    std::memcpy(buf, text.data(), keep);
    return buf;
}

// Twenty-four bytes hold the longest 64-bit value, "-9223372036854775808", which is twenty
// characters.
std::string IntText(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

} // namespace

// Three-way comparison of two values of one field; kinds with no case here (BLOBs, graphics,
// unknown) always compare equal.
int CompareValues(const uint8_t* a, const uint8_t* b, const TTallyField& field, bool caseInsensitive) {
    switch (field.FieldType) {
    case vftSmallInt:
        return Order(ReadAt<int16_t>(a), ReadAt<int16_t>(b));
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
        return Order(ReadAt<int32_t>(a), ReadAt<int32_t>(b));
    case vftLargeInt:
        return Order(ReadAt<int64_t>(a), ReadAt<int64_t>(b));
    case vftBoolean: { // true orders before false
        // Any non-zero word counts as true, so -1 and 1 compare equal.
        const bool ta = ReadAt<int16_t>(a) != 0, tb = ReadAt<int16_t>(b) != 0;
        return ta == tb ? 0 : (ta ? -1 : 1);
    }
    case vftFloat:
    case vftCurrency:
    case vftDateTime: {
        const double x = ReadAt<double>(a), y = ReadAt<double>(b);
        if (x > y) return 1;
        if (x < y) return -1;
        if (x == y) return 0;
        // Unordered: a NaN has one place, before every number, so that every order and search agrees.
        return std::isnan(x) ? (std::isnan(y) ? 0 : -1) : 1;
    }
    case vftShortString: {
        if (!caseInsensitive && field.CompareByLength != 1) {
            // Code order with a shorter text first is exactly what a bounded strncmp gives, and it is the
            // inner step of every sort and binary search over a text key.
            const int r = std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                                       ShortCapacity(field));
            return (r > 0) - (r < 0);
        }
        // Lengths end at the first zero within the capacity, as in ParseValue's writes.
        const size_t la = ShortLength(a, field), lb = ShortLength(b, field);
        // Right-aligned fields hold digit strings: a shorter one is the smaller number.
        if (field.CompareByLength == 1 && la != lb) return la < lb ? -1 : 1;
        return CompareFieldText(reinterpret_cast<const char*>(a), la, reinterpret_cast<const char*>(b), lb,
                                caseInsensitive);
    }
    case vftString: {
        const char* pa = SlotText(a);
        const char* pb = SlotText(b);
        // A null heap pointer orders before every text, the empty one included; two nulls are
        // equal.
        if (!pa || !pb) return pa ? 1 : (pb ? -1 : 0);
        return CompareFieldText(pa, pb, caseInsensitive);
    }
    case vftMemo:
    case vftFmtMemo: {
        const char* pa = SlotText(a);
        const char* pb = SlotText(b);
        if (!pa || !pb) return pa ? 1 : (pb ? -1 : 0);
        const uint32_t la = SlotBlobLength(a), lb = SlotBlobLength(b);
        // A zero length word orders before any non-zero one whatever the pointer holds, so the
        // text is read only when both lengths are non-zero.
        if (la == 0 || lb == 0) return Order(la, lb);
        return CompareFieldText(pa, MemoTextLength(pa, la), pb, MemoTextLength(pb, lb), caseInsensitive);
    }
    default:
        return 0;
    }
}

// Equality that gives the same answer as CompareValues == 0, but the text kinds reject unequal
// lengths before reading any bytes and try plain bytes before the collator.
bool ValuesEqual(const uint8_t* a, const uint8_t* b, const TTallyField& field, bool caseInsensitive) {
    switch (field.FieldType) {
    case vftShortString:
        // Right-aligned or not, texts of different lengths differ.
        return EqualFieldText(reinterpret_cast<const char*>(a), ShortLength(a, field),
                              reinterpret_cast<const char*>(b), ShortLength(b, field), caseInsensitive);
    case vftString: {
        const char* pa = SlotText(a);
        const char* pb = SlotText(b);
        // Null equals only null, so a null heap text and an empty one differ, as CompareValues
        // also has it.
        if (!pa || !pb) return !pa && !pb;
        return EqualFieldText(pa, std::strlen(pa), pb, std::strlen(pb), caseInsensitive);
    }
    case vftMemo:
    case vftFmtMemo: {
        const char* pa = SlotText(a);
        const char* pb = SlotText(b);
        if (!pa || !pb) return !pa && !pb;
        const uint32_t la = SlotBlobLength(a), lb = SlotBlobLength(b);
        if (la == 0 || lb == 0) return la == lb;
        return EqualFieldText(pa, MemoTextLength(pa, la), pb, MemoTextLength(pb, lb), caseInsensitive);
    }
    default:
        return CompareValues(a, b, field, caseInsensitive) == 0;
    }
}

int CompareKeys(const uint8_t* slotA, const uint8_t* slotB, const std::vector<const TTallyField*>& keys,
                int count) {
    // A negative count compares every key; otherwise only the first count keys, e.g. 2 of 3.
    const size_t n = count < 0 ? keys.size() : std::min(keys.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < n; ++i) {
        const TTallyField& f = *keys[i];
        // Always case-sensitive, and the first key that differs decides.
        if (int r = CompareValues(slotA + f.Offset, slotB + f.Offset, f, false)) return r;
    }
    return 0;
}

// Tab-separated pieces go to the keys in order, and pieces beyond the last key are ignored. For
// "a\tb" with three keys, "a" and "b" are parsed into the first two fields and 2 is returned.
int ParseKeyValues(uint8_t* record, const std::vector<const TTallyField*>& keys, std::string_view values,
                   const TFormatSettings& fs, TTallyArena& arena) {
    std::string_view rest = values;
    size_t i = 0;
    for (; i < keys.size() && !rest.empty(); ++i) {
        const size_t tab = rest.find('\t');
        const std::string_view piece = rest.substr(0, tab);
        if (piece.empty()) continue; // an empty piece leaves this and every later field at zero
        const TTallyField& f = *keys[i];
        ParseValue(record + f.Offset, piece, f, fs, arena);
        rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
    }
    return static_cast<int>(i);
}

void ParseValue(uint8_t* dest, std::string_view text, const TTallyField& field, const TFormatSettings& fs,
                TTallyArena& arena) {
    // The value is zeroed first, so empty or unparsable text leaves a zero value.
    std::memset(dest, 0, field.Size);
    if (text.empty()) return;
    uint64_t whole = 0;
    double real = 0;
    int32_t i32 = 0;
    switch (field.FieldType) {
    case vftSmallInt:
        // Only the low bits are kept: "70000" in a small integer stores 4464.
        if (ParseInteger(text, whole)) WriteAt<int16_t>(dest, static_cast<int16_t>(whole));
        break;
    case vftInteger:
    case vftAutoInc:
        if (ParseInteger(text, whole)) WriteAt<int32_t>(dest, static_cast<int32_t>(whole));
        break;
    case vftLargeInt:
        if (ParseInteger(text, whole)) WriteAt<int64_t>(dest, static_cast<int64_t>(whole));
        break;
    case vftBoolean:
        WriteAt<int16_t>(dest, IsTrueText(text) ? int16_t(-1) : int16_t(0));
        break;
    case vftFloat:
    case vftCurrency:
        if (ParseFloatText(text, fs.DecimalSeparator, real)) WriteAt<double>(dest, real);
        break;
    case vftDate:
        if (ParseDate(text, fs.ShortDateFormat, i32)) WriteAt<int32_t>(dest, i32);
        break;
    case vftTime:
        if (ParseTime(text, fs.LongTimeFormat, i32)) WriteAt<int32_t>(dest, i32);
        break;
    case vftDateTime:
        if (ParseDateTime(text, fs, real)) WriteAt<double>(dest, real);
        break;
    case vftShortString: {
        // Keep the terminator inside the slot whatever Length says.
        const size_t room = ShortCapacity(field) - 1;
        std::memcpy(dest, text.data(), std::min({text.size(), size_t(field.Length), room}));
        break;
    }
    case vftString: {
        // Text beyond the declared length is cut off; the buffer is one byte longer for the
        // terminator.
        const size_t keep = std::min(text.size(), size_t(field.Length));
        // Sized by the text, not the declared length: a key for a field declared a gigabyte long
        // must not cost a gigabyte.
        WriteAt<char*>(dest, NewText(arena, text, keep, keep + 1));
        break;
    }
    case vftMemo:
    case vftFmtMemo: {
        // Memo fields declare no length (0); the text is then kept whole rather than dropped.
        size_t n = text.size();
        if (field.Length != 0) n = std::min(n, size_t(field.Length));
        // Capped so that n fits the 32-bit length word and n + 1 does not overflow it.
        n = std::min(n, size_t(UINT32_MAX - 1));
        WriteAt<char*>(dest, NewText(arena, text, n, n + 1));
        WriteAt<uint32_t>(dest + kPtrSize, static_cast<uint32_t>(n));
        break;
    }
    default:
        break;
    }
}

// Fixed notation with six decimals, then trailing zeros and a bare point are trimmed: 2.5 gives
// "2.500000", then "2.5", and 3.0 gives "3".
std::string FormatFloat6(double v, char decimalSeparator) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
    char buf[400]; // the largest double has 309 integer digits
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    std::string s(buf, r.ptr);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) {
        size_t end = s.size();
        while (end > dot + 1 && s[end - 1] == '0')
            --end;
        if (end == dot + 1) --end;
        s.resize(end);
        // The separator is swapped in only while fraction digits remain after it.
        if (end > dot) s[dot] = decimalSeparator;
    }
    // Example: -0.0000001 prints as "-0.000000", is trimmed to "-0" and then becomes "0".
    if (s == "-0") s = "0"; // a negative number that rounds to zero
    return s;
}

// Text kinds return a view into the slot or its heap text without copying. Other kinds are
// formatted into scratch, so the view lasts only while scratch is left unchanged.
std::string_view ValueTextView(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs,
                               std::string& scratch) {
    const uint8_t* v = slot + field.Offset;
    switch (field.FieldType) {
    case vftShortString:
        return {reinterpret_cast<const char*>(v), ShortLength(v, field)};
    case vftString: {
        const char* p = SlotText(v);
        return p ? std::string_view(p) : std::string_view();
    }
    case vftMemo:
    case vftFmtMemo: {
        const char* p = SlotText(v);
        // The view spans the whole length word, zero bytes included, unlike MemoTextLength in
        // comparisons.
        return p ? std::string_view(p, SlotBlobLength(v)) : std::string_view();
    }
    default:
        scratch = ValueAsText(slot, field, fs);
        return scratch;
    }
}

std::string ValueAsText(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs) {
    const uint8_t* v = slot + field.Offset;
    switch (field.FieldType) {
    case vftSmallInt:
        return IntText(ReadAt<int16_t>(v));
    case vftInteger:
    case vftAutoInc:
        return IntText(ReadAt<int32_t>(v));
    case vftLargeInt:
        return IntText(ReadAt<int64_t>(v));
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? "Yes" : "No";
    case vftFloat:
    case vftCurrency:
        return FormatFloat6(ReadAt<double>(v), fs.DecimalSeparator);
    case vftDate: {
        const int32_t day = ReadAt<int32_t>(v);
        // A day count of zero or less shows as an empty text rather than a date.
        return day <= 0 ? std::string() : FormatDate(day, fs.ShortDateFormat);
    }
    case vftTime: {
        const int32_t ms = ReadAt<int32_t>(v);
        return ms <= 0 ? std::string() : FormatTime(ms, fs.LongTimeFormat);
    }
    case vftDateTime:
        return DateTimeAsText(ReadAt<double>(v), fs);
    case vftShortString:
    case vftString:
    case vftMemo:
    case vftFmtMemo: {
        std::string unused;
        return std::string(ValueTextView(slot, field, fs, unused));
    }
    default:
        return "Not Found";
    }
}

// The longest text a field can take. A memo declared with length 0 takes the image's maximum, and
// a string field never more than kMaxStringText.
size_t TextCapacity(const TTallyField& field) {
    switch (field.FieldType) {
    case vftShortString:
        return std::min<size_t>(field.Length, ShortCapacity(field) - 1);
    case vftString:
        return std::min<size_t>(field.Length, kMaxStringText);
    case vftMemo:
    case vftFmtMemo:
        return field.Length != 0 ? std::min<size_t>(field.Length, kMaxMemoText) : kMaxMemoText;
    default:
        return 0;
    }
}

// Returns an empty string when the text fits or the field holds no text. For a string field of
// Length 10000 and a text of 9000, the limit is 8191 and the note is added.
std::string TextTooLongReason(const TTallyField& field, size_t length) {
    const TTallyFieldType t = field.FieldType;
    const size_t limit = TextCapacity(field);
    if ((t != vftShortString && t != vftString && t != vftMemo && t != vftFmtMemo) || length <= limit)
        return {};
    std::string why = "text of " + std::to_string(length) + " characters is longer than the field's " +
                      std::to_string(limit);
    if (field.FieldType == vftString && field.Length > kMaxStringText)
        why += " (the most a string field holds)";
    return why;
}

} // namespace tally
