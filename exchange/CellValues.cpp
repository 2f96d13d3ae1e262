// CSV cells to and from the stored values of a table image.
#include "exchange/CellValues.h"

#include "engine/TallyDates.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace exchange {

using namespace tally;

namespace {

// Stored date-times count milliseconds, as day * kMsecsPerDay + milliseconds since midnight.
constexpr int32_t kMsecsPerDay = 86400000;
// The largest byte count StoreCell accepts for a binary value.
constexpr uint32_t kMaxBlob = 1073741823;

// At least four upper-case hex digits: 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600". The
// 16-byte buffer holds the longest value, "U+10FFFF".
std::string CodePointName(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

// Decodes one UTF-8 sequence at s[i]; false for a malformed or overlong one.
bool NextCodePoint(std::string_view s, size_t& i, char32_t& cp) {
    // On failure i is left at the sequence's first byte, which Utf8ToCp1252 reports. Lead bytes
    // 0xC0, 0xC1 and 0xF5 to 0xF7 pass the mask tests here and are refused by the range check
    // below.
    auto b = static_cast<unsigned char>(s[i]);
    int extra;
    char32_t min;
    if (b < 0x80) {
        cp = b;
        ++i;
        return true;
    } else if ((b & 0xE0) == 0xC0) {
        extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // Every continuation byte must lie inside the text. With two extra bytes at i, byte i + 2 must
    // exist, so i + 2 < size.
    if (i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF and
    // surrogate halves.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

// Succeeds only when from_chars reads the whole view: "12x" and "" both fail.
template <class T> bool ParseWhole(std::string_view s, T& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size();
}

// A fixed number of decimal digits at s[pos].
bool Digits(std::string_view s, size_t pos, size_t count, int& v) {
    // Fails rather than read past the end, and refuses any sign or blank digit by digit.
    if (pos + count > s.size()) return false;
    v = 0;
    for (size_t k = pos; k < pos + count; ++k) {
        if (s[k] < '0' || s[k] > '9') return false;
        v = v * 10 + (s[k] - '0');
    }
    return true;
}

// Only the exact form YYYY-MM-DD passes. EncodeDay decides whether the day exists, and a result of
// zero or less is refused, since CellText shows a stored 0 as an empty cell.
bool ParseIsoDate(std::string_view s, int32_t& day) {
    int y, m, d;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    if (!Digits(s, 0, 4, y) || !Digits(s, 5, 2, m) || !Digits(s, 8, 2, d)) return false;
    day = EncodeDay(y, m, d);
    return day > 0;
}

// Accepts HH:MM:SS or HH:MM:SS.mmm with hours 0 to 23. The latest time, "23:59:59.999", gives
// 86399999, one below kMsecsPerDay.
bool ParseIsoTime(std::string_view s, int32_t& msecs) {
    int h, m, sec, ms = 0;
    if (s.size() != 8 && s.size() != 12) return false;
    if (s[2] != ':' || s[5] != ':') return false;
    if (!Digits(s, 0, 2, h) || !Digits(s, 3, 2, m) || !Digits(s, 6, 2, sec)) return false;
    if (s.size() == 12 && (s[8] != '.' || !Digits(s, 9, 3, ms))) return false;
    if (h > 23 || m > 59 || sec > 59) return false;
    // Example: "01:02:03.004" gives ((1*60+2)*60+3)*1000+4 = 3723004.
    msecs = ((h * 60 + m) * 60 + sec) * 1000 + ms;
    return true;
}

// Throws TToolError when DecodeDay does not accept the stored day.
std::string IsoDate(int32_t day) {
    int y, m, d;
    if (!DecodeDay(day, y, m, d))
        throw TToolError("stored date " + std::to_string(day) + " is not a valid day");
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

// Milliseconds are written only when non-zero: 3723004 gives "01:02:03.004" and 3723000 gives
// "01:02:03".
std::string IsoTime(int32_t msecs) {
    if (msecs < 0 || msecs >= kMsecsPerDay)
        throw TToolError("stored time " + std::to_string(msecs) + " ms is outside the day");
    int ms = msecs % 1000, s = msecs / 1000 % 60, m = msecs / 60000 % 60, h = msecs / 3600000;
    char buf[20];
    if (ms)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, m, s, ms);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, m, s);
    return buf;
}

// to_chars with no format writes the shortest text that reads back as the same double, so an
// exported value imports to the identical bits.
std::string ShortestDouble(double v) {
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec; // 64 bytes always hold the shortest form of a double
    return std::string(buf, p);
}

template <class T>
void StoreInteger(TTallyCursor& store, TTallyRecord& rec, int field, std::string_view cell,
                  const char* kind) {
    // An empty cell stores nothing and leaves the field as rec already has it.
    if (cell.empty()) return;
    long long v;
    auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
    bool whole = p == cell.data() + cell.size();
    // Text that is not an integer at all is refused first: "abc", "12x" and a leading '+'.
    if (ec == std::errc::invalid_argument || (ec == std::errc() && !whole) || cell.front() == '+')
        throw TToolError("\"" + Shown(cell) + "\" is not a decimal integer");
    // A value too large for long long, or outside T, is refused with T's bounds: "40000" for
    // int16_t gives "40000 is out of range for a small integer (-32768 to 32767)".
    if (ec == std::errc::result_out_of_range || !whole || v < std::numeric_limits<T>::min() ||
        v > std::numeric_limits<T>::max())
        throw TToolError(Shown(cell) + " is out of range for " + kind + " (" +
                         std::to_string(std::numeric_limits<T>::min()) + " to " +
                         std::to_string(std::numeric_limits<T>::max()) + ")");
    store.StoreNumber<T>(rec, field, static_cast<T>(v));
}

// Folds only A to Z, so the boolean words match in any case, whatever the locale.
std::string LowerAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// The standard base64 alphabet; a character's position in it is the 6-bit value it stands for.
const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

} // namespace

// Converts character by character and stops at the first failure, leaving the bytes converted so
// far in `out` and a one-line reason in `problem`. The reason gives the one-based byte offset for
// malformed UTF-8, or the character and its code point when Windows-1252 has no form for it.
// U+0000 is refused unless allowZero is set.
bool Utf8ToCp1252(std::string_view utf8, std::string& out, std::string& problem, bool allowZero) {
    out.clear();
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp;
        // `at` keeps the start of the sequence, because NextCodePoint moves i only on success;
        // both the offset and the quoted character come from it.
        size_t at = i;
        if (!NextCodePoint(utf8, i, cp)) {
            problem = "invalid UTF-8 at byte " + std::to_string(at + 1);
            return false;
        }
        if (cp == 0 && !allowZero) {
            problem = "text contains the character U+0000";
            return false;
        }
        int b = cp1252::FromUnicode(cp);
        if (b < 0) {
            problem = "character \"" + std::string(utf8.substr(at, i - at)) + "\" (" + CodePointName(cp) +
                      ") has no Windows-1252 form";
            return false;
        }
        out += static_cast<char>(b);
    }
    return true;
}

std::string Shown(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The C1 controls in UTF-8 (U+0080 to U+009F, such as the one that starts an operating system
        // command) act on some terminals too; the undefined bytes of Windows-1252 become them.
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            const auto d = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[d >> 4];
            out += kHex[d & 15];
            continue;
        }
        // Bytes from 0x80 up pass through, so valid UTF-8 stays readable.
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
            continue;
        }
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// Reads one header cell of the form Name:Type into a field definition and throws TToolError with
// the reason when it cannot.
TTallyFieldDef ParseHeaderCell(std::string_view cell) {
    // No part of a definition (name, type, length) takes a control character; a NUL would also cut
    // the message short.
    for (unsigned char c : cell)
        if (c < 0x20 || c == 0x7F)
            throw TToolError("header cell \"" + Shown(cell) + "\" contains a control character (" +
                             Shown(std::string_view(reinterpret_cast<const char*>(&c), 1)) + ")");
    // The last colon splits the cell, so a name may contain colons: "a:b:i" is field "a:b" of type
    // "i".
    size_t colon = cell.rfind(':');
    if (colon == std::string_view::npos)
        throw TToolError("header cell \"" + std::string(cell) + "\" is not Name:Type");
    std::string_view name = cell.substr(0, colon), type = cell.substr(colon + 1);
    TTallyFieldDef def;
    std::string problem;
    if (name.empty()) throw TToolError("header cell \"" + std::string(cell) + "\" has no field name");
    // The name is converted before the blank test, so the test runs on the bytes that are stored.
    if (!Utf8ToCp1252(name, def.Name, problem))
        throw TToolError("field name \"" + std::string(name) + "\": " + problem);
    for (unsigned char c : def.Name)
        if (c <= ' ' || c == '~' || c == 0x7F)
            throw TToolError("field name \"" + std::string(name) +
                             "\" may not contain blanks, control characters or \"~\"");
    if (type.empty()) throw TToolError("field " + std::string(name) + " has no type");
    char t = type.front();
    // "s" alone is a string of length 100, and "sN" a string of length N. Anything after the s
    // that is not a whole unsigned number, such as "sx" or "s-5", is refused.
    if (t == 's') {
        def.TypeChar = 's';
        def.Length = 100;
        if (type.size() > 1) {
            uint32_t len;
            if (!ParseWhole(type.substr(1), len) || type[1] == '+' || type[1] == '-')
                throw TToolError("field " + std::string(name) + ": \"" + std::string(type) +
                                 "\" is not a string type (s followed by a length)");
            // Shorter lengths belong to the short-string types, each named by one character: 0 to
            // 9, then A onward, so for length 12 the message suggests "C".
            if (len <= kMaxShortString) {
                char sc = len < 10 ? static_cast<char>('0' + len) : static_cast<char>('A' + len - 10);
                throw TToolError("field " + std::string(name) + ": a string of length " +
                                 std::to_string(len) + " is a short string: write type \"" +
                                 std::string(1, sc) + "\" instead of \"" + std::string(type) + "\"");
            }
            def.Length = len;
        }
        return def;
    }
    // Every other type is exactly one character from this list: the digits and capitals that name
    // short-string lengths, or one of the letters TypeText writes.
    if (type.size() != 1 || std::strchr("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZliebfcdvtaomrg", t) == nullptr)
        throw TToolError("field " + std::string(name) + ": unknown type \"" + std::string(type) + "\"");
    def.TypeChar = t;
    def.Length = 0;
    return def;
}

// Writes the type the way ParseHeaderCell reads it: a short string of length 12 gives "C", a
// string of length 200 gives "s200", and an unknown type gives "?".
std::string TypeText(const TTallyField& f) {
    switch (f.FieldType) {
    case vftSmallInt:
        return "l";
    case vftInteger:
        return "i";
    case vftLargeInt:
        return "e";
    case vftBoolean:
        return "b";
    case vftFloat:
        return "f";
    case vftCurrency:
        return "c";
    case vftDate:
        return "d";
    case vftTime:
        return "v";
    case vftDateTime:
        return "t";
    case vftAutoInc:
        return "a";
    case vftShortString:
        return std::string(1, f.Length < 10 ? static_cast<char>('0' + f.Length)
                                            : static_cast<char>('A' + f.Length - 10));
    case vftString:
        return "s" + std::to_string(f.Length);
    case vftBlob:
        return "o";
    case vftMemo:
        return "m";
    case vftFmtMemo:
        return "r";
    case vftGraphic:
        return "g";
    case vftUnknown:
        break;
    }
    return "?";
}

std::string FieldKindText(const TTallyField& f) {
    switch (f.FieldType) {
    case vftSmallInt:
        return "small integer";
    case vftInteger:
        return "integer";
    case vftLargeInt:
        return "large integer";
    case vftBoolean:
        return "boolean";
    case vftFloat:
        return "float";
    case vftCurrency:
        return "currency";
    case vftDate:
        return "date";
    case vftTime:
        return "time";
    case vftDateTime:
        return "date-time";
    case vftAutoInc:
        return "auto-increment";
    case vftShortString:
        return "short string, length " + std::to_string(f.Length);
    case vftString:
        return "string, length " + std::to_string(f.Length);
    case vftBlob:
        return "BLOB (binary)";
    case vftMemo:
        return "memo (text)";
    case vftFmtMemo:
        return "formatted memo (text)";
    case vftGraphic:
        return "graphic (binary)";
    case vftUnknown:
        break;
    }
    return "unknown";
}

// Stores one CSV cell into field `field` of rec, which must index store.Fields(). Empty cells
// store nothing for most kinds, and every refusal throws TToolError with a reason.
void StoreCell(TTallyCursor& store, TTallyRecord& rec, int field, std::string_view cell) {
    const TTallyField& f = store.Fields()[static_cast<size_t>(field)];
    switch (f.FieldType) {
    case vftSmallInt:
        StoreInteger<int16_t>(store, rec, field, cell, "a small integer");
        return;
    case vftInteger:
        StoreInteger<int32_t>(store, rec, field, cell, "an integer");
        return;
    case vftAutoInc:
        StoreInteger<int32_t>(store, rec, field, cell, "an auto-increment value");
        return;
    case vftLargeInt:
        StoreInteger<int64_t>(store, rec, field, cell, "a large integer");
        return;
    case vftBoolean: {
        // "true", "1" and "yes" store -1 in any case. "false", "0", "no" and an empty cell store
        // nothing; CellText reads any non-zero value as true.
        std::string v = LowerAscii(cell);
        if (v == "true" || v == "1" || v == "yes")
            store.StoreNumber<int16_t>(rec, field, -1);
        else if (!(v.empty() || v == "false" || v == "0" || v == "no"))
            throw TToolError("\"" + Shown(cell) + "\" is not a boolean (true/false, yes/no, 1/0)");
        return;
    }
    case vftFloat:
    case vftCurrency: {
        if (cell.empty()) return;
        double v;
        // from_chars takes '.' as the decimal point whatever the locale and accepts no blanks or
        // leading '+'.
        auto [p, ec] = std::from_chars(cell.data(), cell.data() + cell.size(), v);
        if (ec == std::errc::result_out_of_range)
            throw TToolError(Shown(cell) + " is out of range for a double");
        if (ec != std::errc() || p != cell.data() + cell.size())
            throw TToolError("\"" + Shown(cell) + "\" is not a number (use \".\" as decimal point)");
        store.StoreNumber<double>(rec, field, v);
        return;
    }
    case vftDate: {
        if (cell.empty()) return;
        int32_t day;
        if (!ParseIsoDate(cell, day)) throw TToolError("\"" + Shown(cell) + "\" is not a date YYYY-MM-DD");
        store.StoreNumber<int32_t>(rec, field, day);
        return;
    }
    case vftTime: {
        if (cell.empty()) return;
        int32_t ms;
        if (!ParseIsoTime(cell, ms))
            throw TToolError("\"" + Shown(cell) + "\" is not a time HH:MM:SS or HH:MM:SS.mmm");
        store.StoreNumber<int32_t>(rec, field, ms);
        return;
    }
    case vftDateTime: {
        if (cell.empty()) return;
        int32_t day, ms;
        size_t t = cell.find('T');
        // The 'T' must be at index 10, and the rest after it must pass ParseIsoTime:
        // "YYYY-MM-DDT03:04:05" stores day * 86400000 + 11045000.
        if (t != 10 || !ParseIsoDate(cell.substr(0, 10), day) || !ParseIsoTime(cell.substr(11), ms))
            throw TToolError("\"" + Shown(cell) + "\" is not a date-time YYYY-MM-DDTHH:MM:SS[.mmm]");
        // Computed in double, because day * kMsecsPerDay would overflow int32_t.
        store.StoreNumber<double>(rec, field, static_cast<double>(day) * kMsecsPerDay + ms);
        return;
    }
    case vftShortString:
    case vftString:
    case vftMemo:
    case vftFmtMemo: {
        std::string text, problem;
        // Converting first makes the length limit count stored bytes, not UTF-8 bytes: "é" is two
        // bytes of UTF-8 but one stored byte.
        if (!Utf8ToCp1252(cell, text, problem)) throw TToolError(problem);
        // The engine's own limit, in the words a dataset refuses the same text with.
        if (std::string why = TextTooLongReason(f, text.size()); !why.empty()) throw TToolError(why);
        // The length check runs even for empty text, and only then is nothing stored.
        if (text.empty()) return;
        // Both string kinds go through StoreText, while memos go through StoreBlob with an
        // explicit length.
        if (f.FieldType == vftShortString || f.FieldType == vftString)
            store.StoreText(rec, field, text);
        else
            store.StoreBlob(rec, field, text.data(), static_cast<uint32_t>(text.size()));
        return;
    }
    case vftBlob:
    case vftGraphic: {
        std::string bytes;
        // An empty cell decodes to no bytes and stores nothing.
        if (!Base64Decode(cell, bytes)) throw TToolError("binary value is not valid base64");
        if (bytes.size() > kMaxBlob) throw TToolError("binary value is longer than a BLOB holds");
        if (!bytes.empty()) store.StoreBlob(rec, field, bytes.data(), static_cast<uint32_t>(bytes.size()));
        return;
    }
    case vftUnknown:
        break;
    }
    throw TToolError("field of unknown type");
}

// Reads one field of a record slot at f.Offset and writes it as text that StoreCell accepts again:
// decimal integers, true/false, ISO dates and times, UTF-8 text and base64 for binary values.
std::string CellText(const uint8_t* slot, const TTallyField& f) {
    const uint8_t* v = slot + f.Offset;
    switch (f.FieldType) {
    case vftSmallInt:
        return std::to_string(ReadAt<int16_t>(v));
    case vftInteger:
    case vftAutoInc:
        return std::to_string(ReadAt<int32_t>(v));
    case vftLargeInt:
        return std::to_string(ReadAt<int64_t>(v));
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? "true" : "false";
    case vftFloat:
    case vftCurrency:
        return ShortestDouble(ReadAt<double>(v));
    case vftDate: {
        int32_t day = ReadAt<int32_t>(v);
        // A stored 0 is written as an empty cell, the same cell StoreCell stores nothing for.
        return day == 0 ? std::string() : IsoDate(day);
    }
    case vftTime: {
        int32_t ms = ReadAt<int32_t>(v);
        return ms == 0 ? std::string() : IsoTime(ms);
    }
    case vftDateTime: {
        double d = ReadAt<double>(v);
        if (d == 0) return {};
        // Refuses values that are not finite or lie below one day. The 1e16 bound keeps the day
        // near 115740740, inside int32_t.
        if (!std::isfinite(d) || d < kMsecsPerDay || d >= 1e16)
            throw TToolError("stored date-time " + ShortestDouble(d) + " has no valid day");
        // Rounds to whole milliseconds before splitting: day N plus 3723004.4 ms gives day N and
        // the time 01:02:03.004.
        auto total = std::llround(d);
        auto day = static_cast<int32_t>(total / kMsecsPerDay);
        return IsoDate(day) + "T" + IsoTime(static_cast<int32_t>(total % kMsecsPerDay));
    }
    case vftShortString: {
        const char* p = reinterpret_cast<const char*>(v);
        // strnlen stops at f.Size, so a short string that fills its slot without a NUL still ends
        // there.
        return cp1252::ToUtf8(std::string_view(p, strnlen(p, f.Size)));
    }
    case vftString: {
        const char* p = SlotText(v);
        return p ? cp1252::ToUtf8(p) : std::string();
    }
    case vftMemo:
    case vftFmtMemo: {
        const char* p = SlotText(v);
        // Memo length comes from SlotBlobLength rather than a terminator, so memo text may contain
        // NUL bytes.
        return p ? cp1252::ToUtf8(std::string_view(p, SlotBlobLength(v))) : std::string();
    }
    case vftBlob:
    case vftGraphic: {
        const auto* p = ReadAt<const uint8_t*>(v);
        return p ? Base64Encode(p, SlotBlobLength(v)) : std::string();
    }
    case vftUnknown:
        break;
    }
    throw TToolError("field " + f.Name + " has an unknown type");
}

// Each group of three bytes becomes four characters, and each missing byte at the end becomes '=':
// the single byte "M" gives "TQ==".
std::string Base64Encode(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t n = static_cast<uint32_t>(data[i]) << 16;
        if (i + 1 < size) n |= static_cast<uint32_t>(data[i + 1]) << 8;
        if (i + 2 < size) n |= data[i + 2];
        out += kB64[(n >> 18) & 63];
        out += kB64[(n >> 12) & 63];
        out += i + 1 < size ? kB64[(n >> 6) & 63] : '=';
        out += i + 2 < size ? kB64[n & 63] : '=';
    }
    return out;
}

// The length must be a multiple of four, and blanks and line breaks are refused. A false return
// can leave partly decoded bytes in `out`.
bool Base64Decode(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t n = 0;
        int pad = 0;
        for (size_t k = 0; k < 4; ++k) {
            char c = text[i + k];
            // strchr would also find the alphabet's terminating NUL, so a NUL in the text is
            // excluded here.
            const char* at = c ? std::strchr(kB64, c) : nullptr;
            // '=' is allowed only in the final group, at position 3 or at positions 2 and 3
            // together: "TQ==" and "TWE=" pass, "TQ=A" and "T=Q=" fail.
            if (c == '=' && i + 4 == text.size() && k >= 2 && (k == 3 || text[i + 3] == '=')) {
                ++pad;
                n <<= 6;
                continue;
            }
            // Characters outside the alphabet fail, and so does any data character after a '='.
            if (!at || pad) return false;
            n = (n << 6) | static_cast<uint32_t>(at - kB64);
        }
        // The padding count sets how many bytes the group yields: two '=' give one byte, one '='
        // gives two, and none gives three.
        out += static_cast<char>((n >> 16) & 0xFF);
        if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(n & 0xFF);
    }
    return true;
}

} // namespace exchange
