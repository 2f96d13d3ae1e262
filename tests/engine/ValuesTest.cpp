// Value services: comparison, text conversion, float text and the calendar.
#include "engine/TallyDates.h"
#include "engine/TallyError.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace tally;

namespace {

// Reduces a comparison result to -1, 0 or 1, so an expectation checks only the direction.
int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Builds a field description for one type, sizing the slot as the engine lays it out: 2, 4 or 8
// bytes for numbers, dates and booleans, length plus one for short strings, one pointer for heap
// strings, and kBlobSize for the rest.
TTallyField MakeField(TTallyFieldType type, uint32_t length = 0) {
    TTallyField f;
    f.Name = "F";
    f.FieldType = type;
    f.Length = length;
    switch (type) {
    case vftSmallInt:
    case vftBoolean:
        f.Size = 2;
        break;
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
        f.Size = 4;
        break;
    case vftLargeInt:
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        f.Size = 8;
        break;
    case vftShortString:
        // Room for Length characters plus a terminating zero; a 9-length field holds "ABCDEFGHI"
        // and reads back as a C string.
        f.Size = length + 1;
        break;
    case vftString:
        f.Size = kPtrSize;
        break;
    default:
        // Memo, blob and the other kinds: a text pointer followed by a 32-bit length word at
        // kPtrSize, as the memo tests write it.
        f.Size = kBlobSize;
        break;
    }
    // An odd offset: values inside slots are not aligned.
    f.Offset = 3;
    return f;
}

// One record slot holding one value; heap buffers made by ParseValue live in the slot's arena.
class Slot {
  public:
    // The buffer covers the value at its offset plus 8 spare bytes, all zero at first, so a new
    // slot reads as zero, false or absent. The spare bytes also leave room to write an 8-byte
    // value into a 2- or 4-byte field.
    explicit Slot(const TTallyField& f) : field_(f), bytes_(f.Offset + f.Size + 8, 0) {}
    // Copying is deleted so a slot's bytes stay tied to the arena that holds their heap buffers.
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    uint8_t* data() { return bytes_.data(); }
    // ParseValue and CompareValues take the value's own address, while ValueAsText and
    // ValueTextView take the record start and apply the offset themselves.
    uint8_t* value() { return bytes_.data() + field_.Offset; }
    // Returns the slot so a test can parse and read in one expression.
    Slot& Parse(std::string_view text, const TFormatSettings& fs = {}) {
        ParseValue(value(), text, field_, fs, arena_);
        return *this;
    }
    template <class T> T Get() { return ReadAt<T>(value()); }
    template <class T> Slot& Set(T v) {
        WriteAt<T>(value(), v);
        return *this;
    }
    std::string Text(const TFormatSettings& fs = {}) { return ValueAsText(data(), field_, fs); }

  private:
    TTallyField field_;
    std::vector<uint8_t> bytes_;
    TTallyArena arena_;
};

// Case-insensitive comparison follows the locale's collation; these tests are written for English.
class ValuesTest : public ::testing::Test {
  protected:
    // Runs once before the suite's tests, so every case-insensitive expectation below uses English
    // collation.
    static void SetUpTestSuite() { SetCollationLocale("en_US"); }
};

// ---------------------------------------------------------------------------------------------
// Windows-1252

TEST(Win1252, UpperCasesLettersOfThePage) {
    // Each byte with its expected capital; bytes that are not letters, or that have no capital on
    // the page, map to themselves.
    const struct {
        unsigned char in, out;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {'{', '{'},   {0x9A, 0x8A},
        {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xFE, 0xDE},
        {0xF7, 0xF7}, {0xDF, 0xDF}, {0xB5, 0xB5}, {0x83, 0x83}, {0xC9, 0xC9}, {0x00, 0x00},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cp1252::Upper(c.in), c.out) << int(c.in);
    // The text form applies the same mapping to each byte.
    EXPECT_EQ(cp1252::UpperText("caf\xE9 \x9Cuvre"), "CAF\xC9 \x8CUVRE");
}

TEST(Win1252, EveryByteRoundTripsThroughUnicode) {
    std::string all;
    // Every byte but zero, from 1 to 255.
    for (int i = 1; i < 256; ++i)
        all += static_cast<char>(i);
    std::string back;
    // The strict form (true) fails on any character it cannot map, so success here means every
    // byte came back.
    EXPECT_TRUE(cp1252::FromUtf8(cp1252::ToUtf8(all), back, true));
    EXPECT_EQ(back, all);

    const std::u16string wide = cp1252::ToUtf16(all);
    // One UTF-16 unit per byte: every character of the page lies in the first plane.
    ASSERT_EQ(wide.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(char32_t(wide[i]), cp1252::ToUnicode(static_cast<unsigned char>(all[i])));
        EXPECT_EQ(cp1252::FromUnicode(wide[i]), static_cast<unsigned char>(all[i]));
    }
    EXPECT_EQ(cp1252::ToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(cp1252::ToUnicode(0x9F), U'\u0178');
    EXPECT_EQ(cp1252::ToUnicode(0x81), U'\u0081'); // undefined: its C1 control
    EXPECT_EQ(cp1252::ToUtf8("\x80"), "\xE2\x82\xAC");
}

TEST(Win1252, CharactersOutsideThePage) {
    // -1 marks a character with no byte on the page.
    EXPECT_EQ(cp1252::FromUnicode(U'\u2603'), -1);
    EXPECT_EQ(cp1252::FromUnicode(U'\u0080'), -1); // C1 control whose byte the page uses for the euro
    EXPECT_EQ(cp1252::FromUnicode(U'\U0001F600'), -1);

    std::string out;
    // In the lenient form an unmapped character becomes '?' and the call returns false, but the
    // rest of the text is kept.
    EXPECT_FALSE(cp1252::FromUtf8("\xE2\x82\xAC 5 \xE2\x98\x83", out));
    EXPECT_EQ(out, "\x80 5 ?");
    // The strict form leaves the output empty when any character fails.
    EXPECT_FALSE(cp1252::FromUtf8("\xE2\x82\xAC 5 \xE2\x98\x83", out, true));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(cp1252::FromUtf8("plain \xC3\xA9", out, true));
    EXPECT_EQ(out, "plain \xE9");
}

TEST(Win1252, MalformedUtf8) {
    // Sequences the decoder must reject.
    const char* bad[] = {
        "\xC0\x80",         // overlong zero
        "\xE0\x80\xAF",     // overlong
        "\x80",             // lone continuation byte
        "\xC3",             // truncated
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xFF",
    };
    for (const char* s : bad) {
        std::string out;
        EXPECT_FALSE(cp1252::FromUtf8(s, out, true)) << s;
        // Wrapped in "a" and "b", the lenient form keeps both neighbours and writes a '?' where
        // the bad bytes were.
        EXPECT_FALSE(cp1252::FromUtf8(std::string("a") + s + "b", out)) << s;
        EXPECT_EQ(out.front(), 'a');
        EXPECT_EQ(out.back(), 'b'); // conversion resumes after the bad sequence
        EXPECT_NE(out.find('?'), std::string::npos);
    }
}

// ---------------------------------------------------------------------------------------------
// The text rule

TEST_F(ValuesTest, CompareFieldTextRule) {
    // Each pair carries two expected signs, one for the case-sensitive byte order and one for the
    // case-insensitive collation.
    const struct {
        const char* a;
        const char* b;
        int sensitive, insensitive;
    } cases[] = {
        {"AB", "ABC", -1, -1},    // a prefix orders first
        {"ABC", "AB", 1, 1},      //
        {"", "A", -1, -1},        // empty before anything
        {"", "", 0, 0},           //
        {nullptr, "", 0, 0},      // absent counts as empty
        {nullptr, "A", -1, -1},   //
        {"a", "B", 1, -1},        // code order versus collation
        {"abc", "ABC", 1, 0},     // case ignored
        {"abc", "ABCD", 1, -1},   // equal prefix, then length
        {"ab", "a", 1, 1},        //
        {"ABC", "abd", -1, -1},   //
        {"\xE9", "f", 1, -1},     // e-acute sorts with e, not after z
        {"\x8A", "t", 1, -1},     // S-caron decoded from the page sorts with s
        {"\xE9", "\xC9", 1, 0},   // accented capital and small letter
        {"\xE9", "E", 1, 1},      // accents still count
        {"10", "9", -1, -1},      // text, not numbers
        {"same", "same", 0, 0},   //
        {"a\xFF", "A\x9F", 1, 0}, // y-diaeresis and its capital
    };
    // A null pointer is accepted as the first text and counts as empty.
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(CompareFieldText(c.a, c.b, false)), c.sensitive)
            << (c.a ? c.a : "(null)") << " / " << c.b;
        EXPECT_EQ(Sign(CompareFieldText(c.a, c.b, true)), c.insensitive)
            << (c.a ? c.a : "(null)") << " / " << c.b;
    }
}

// Case-insensitive order collates with ICU on Linux and with the system's comparison of the user's
// locale on Windows (under an English locale here). Both order punctuation, ligatures, accented and
// other letters alike in these cases; the few where the two collations disagree say so, each side's
// answer stated.
TEST_F(ValuesTest, CaseInsensitiveOrderAcrossPlatforms) {
#ifdef _WIN32
    // The platform picks which expected column applies.
    constexpr bool kWindows = true;
#else
    constexpr bool kWindows = false;
#endif
    const struct {
        const char* a;
        const char* b;
        int onLinux, onWindows;
    } cases[] = {
        {"co-op", "coop", -1, -1},   // punctuation orders before letters, not passed over
        {"coop", "copy", -1, -1},    //
        {"O'Neil", "Oneil", -1, -1}, //
        {"a.b", "ab", -1, -1},       //
        {"_a", "a", -1, -1},         //
        {"-1", "1", -1, -1},         //
        {"$", "a", -1, -1},          //
        {"a b", "ab", -1, -1},       // a space too
        {"\x96", "-", 1, 1},         // en dash after hyphen
        {"\x80", "e", -1, -1},       // the euro sign is a symbol
        {"\xE6", "ae", 1, 1},        // ae ligature after "ae"
        {"\x9C", "oe", 1, 1},        // oe ligature after "oe"
        {"\xDF", "ss", 1, 1},        // sharp s after "ss"
        {"\xC4", "AE", 1, 1},        // A-diaeresis is an accented A, not "AE"
        {"\xC4", "B", -1, -1},       //
        {"\xD0", "d", 1, 1},         // eth sorts with d
        {"\xD0", "e", -1, -1},       //
        {"\xFE", "th", 1, 1},        // thorn after "th"
        // Where the two disagree:
        {"\xB9", "1", 0, 1},   // superscript one: ICU takes it for 1, Windows orders it after
        {"a b", "a-b", -1, 1}, // space and hyphen: ICU puts the space first, Windows the hyphen
        {"\xFE", "z", 1, -1},  // thorn: a letter after z in ICU, "th" on Windows
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sign(CompareFieldText(c.a, c.b, true)), kWindows ? c.onWindows : c.onLinux)
            << c.a << " / " << c.b;
}

TEST_F(ValuesTest, CompareFieldTextLongTexts) {
    // Past the stack buffers the comparison must give the same answers.
    const std::string lower(1000, 'a'), upper(1000, 'A');
    // Ignoring case, the texts are equal up to 'b' against 'C', so the left one orders first.
    EXPECT_EQ(CompareFieldText((lower + "b").c_str(), (upper + "C").c_str(), true), -1);
    // With case, 'a' already sorts after 'A' at the first character.
    EXPECT_EQ(CompareFieldText((lower + "b").c_str(), (upper + "C").c_str(), false), 1);
    EXPECT_EQ(CompareFieldText(lower.c_str(), upper.c_str(), true), 0);
    // Equal ignoring case, the shorter text orders first.
    EXPECT_EQ(CompareFieldText(lower.c_str(), (upper + "A").c_str(), true), -1);
    // Only the common length is collated.
    EXPECT_EQ(CompareFieldText("abcz", 2, "ABC", 3, true), -1);
}

// ---------------------------------------------------------------------------------------------
// CompareValues

TEST_F(ValuesTest, CompareNumbers) {
    // NaN orders before every number, even minus infinity, and equals another NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        TTallyFieldType type;
        double a, b;
        int expected;
    };
    const Case cases[] = {
        {vftSmallInt, -5, 3, -1},
        {vftSmallInt, 32767, -32768, 1},
        {vftInteger, 2000000000, -2000000000, 1},
        {vftAutoInc, 7, 7, 0},
        {vftDate, 738000, 738001, -1},
        {vftTime, 1000, 999, 1},
        {vftFloat, 1.5, 2, -1},
        {vftFloat, -0.0, 0.0, 0},
        {vftFloat, nan, 1, -1}, // NaN has one place, before every number
        {vftCurrency, 1, nan, 1},
        {vftFloat, nan, -std::numeric_limits<double>::infinity(), -1},
        {vftDateTime, nan, nan, 0},
        {vftDateTime, 86400000.0 * 5, 86400000.0 * 4, 1},
    };
    for (const auto& c : cases) {
        const TTallyField f = MakeField(c.type);
        Slot a(f), b(f);
        // Writes the width MakeField gave the type: 16-bit, 32-bit, or a double for the 8-byte
        // kinds in this list.
        switch (f.Size) {
        case 2:
            a.Set<int16_t>(int16_t(c.a)), b.Set<int16_t>(int16_t(c.b));
            break;
        case 4:
            a.Set<int32_t>(int32_t(c.a)), b.Set<int32_t>(int32_t(c.b));
            break;
        default:
            a.Set<double>(c.a), b.Set<double>(c.b);
            break;
        }
        // The field is passed so the bytes are read with that type's width and meaning.
        EXPECT_EQ(Sign(CompareValues(a.value(), b.value(), f, false)), c.expected)
            << int(c.type) << " " << c.a;
    }

    // The difference of these two extremes does not fit in 64 bits, so a correct result here has
    // to come from comparing the values directly.
    const TTallyField large = MakeField(vftLargeInt);
    Slot lo(large), hi(large);
    lo.Set<int64_t>(std::numeric_limits<int64_t>::min());
    hi.Set<int64_t>(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(CompareValues(lo.value(), hi.value(), large, false), -1);
    EXPECT_EQ(CompareValues(hi.value(), lo.value(), large, false), 1);
}

// Any nonzero value counts as true, and true orders before false; a new slot holds 0, false.
TEST_F(ValuesTest, BooleansOrderTrueFirst) {
    const TTallyField f = MakeField(vftBoolean);
    Slot t(f), t1(f), no(f), no2(f);
    t.Set<int16_t>(-1);
    // 1 and -1 compare equal as booleans.
    t1.Set<int16_t>(1); // any nonzero is true
    EXPECT_EQ(CompareValues(t.value(), no.value(), f, false), -1);
    EXPECT_EQ(CompareValues(no.value(), t.value(), f, false), 1);
    EXPECT_EQ(CompareValues(t.value(), t1.value(), f, false), 0);
    EXPECT_EQ(CompareValues(no.value(), no2.value(), f, false), 0);
}

// With length 5, plain text order puts "10" before "9", and 'a' after 'B' with case but before it
// without.
TEST_F(ValuesTest, ShortStringsCompareByLengthWhenRightAligned) {
    TTallyField f = MakeField(vftShortString, 5);
    Slot nine(f), ten(f), a(f), upperB(f);
    nine.Parse("9");
    ten.Parse("10");
    a.Parse("a");
    upperB.Parse("B");
    EXPECT_EQ(CompareValues(ten.value(), nine.value(), f, false), -1);
    EXPECT_EQ(CompareValues(a.value(), upperB.value(), f, false), 1);
    EXPECT_EQ(CompareValues(a.value(), upperB.value(), f, true), -1);
    // Only a CompareByLength of exactly 1 switches to the length rule; 0 and 2 keep text order.
    for (uint8_t other : {0, 2}) { // only 1 has an effect
        f.CompareByLength = other;
        EXPECT_EQ(CompareValues(ten.value(), nine.value(), f, false), -1);
    }
    f.CompareByLength = 1;
    // A shorter value orders first: "9" before "10".
    EXPECT_EQ(CompareValues(nine.value(), ten.value(), f, false), -1);
    EXPECT_EQ(CompareValues(ten.value(), nine.value(), f, false), 1);
    // With equal lengths the text rule applies with case, so 'a' still follows 'B'.
    EXPECT_EQ(CompareValues(a.value(), upperB.value(), f, false), 1); // same length: text rule
}

// A new slot holds a null pointer, which means absent; absent orders before any present text, even
// an empty one.
TEST_F(ValuesTest, HeapStringsOrderAbsentFirst) {
    const TTallyField f = MakeField(vftString, 40);
    Slot absent(f), absent2(f), empty(f), a(f), upperA(f);
    const char emptyText[] = "";
    // Points the slot at a local empty text to model present but empty.
    empty.Set<const char*>(emptyText);
    a.Parse("a");
    upperA.Parse("A");
    EXPECT_EQ(CompareValues(absent.value(), a.value(), f, false), -1);
    EXPECT_EQ(CompareValues(a.value(), absent.value(), f, false), 1);
    EXPECT_EQ(CompareValues(absent.value(), absent2.value(), f, false), 0);
    EXPECT_EQ(CompareValues(empty.value(), absent.value(), f, false), 1); // present though empty
    EXPECT_EQ(CompareValues(empty.value(), a.value(), f, false), -1);
    EXPECT_EQ(CompareValues(a.value(), upperA.value(), f, false), 1);
    // Ignoring case, "a" and "A" are equal.
    EXPECT_EQ(CompareValues(a.value(), upperA.value(), f, true), 0);
    empty.Set<const char*>(nullptr);
}

// A memo slot is a text pointer plus a 32-bit length word at kPtrSize; Parse fills both.
TEST_F(ValuesTest, MemosCompareByLengthWordAndStopAtZero) {
    const TTallyField f = MakeField(vftMemo);
    Slot absent(f), empty(f), abz(f), ab(f), abc(f);
    const char emptyText[] = "x"; // a reference with length 0
    // Points at "x", but the slot's length word is still 0.
    empty.Set<const char*>(emptyText);
    const char abzText[] = "ab\0z";
    abz.Set<const char*>(abzText);
    // Length 4 covers "ab", the zero byte and "z".
    WriteAt<uint32_t>(abz.value() + kPtrSize, 4);
    ab.Parse("ab");
    abc.Parse("abc");
    // A null pointer orders before a present text of length 0.
    EXPECT_EQ(CompareValues(absent.value(), empty.value(), f, false), -1);
    EXPECT_EQ(CompareValues(empty.value(), ab.value(), f, false), -1);
    EXPECT_EQ(CompareValues(ab.value(), empty.value(), f, false), 1);
    EXPECT_EQ(CompareValues(abz.value(), ab.value(), f, false), 0); // the zero ends the compared text
    EXPECT_EQ(CompareValues(ab.value(), abc.value(), f, false), -1);
    empty.Set<const char*>(nullptr);
    abz.Set<const char*>(nullptr);
}

// Blob, graphic and unknown kinds compare equal whatever their bytes hold.
TEST_F(ValuesTest, OpaqueKindsAreAlwaysEqual) {
    for (TTallyFieldType t : {vftBlob, vftGraphic, vftUnknown}) {
        const TTallyField f = MakeField(t);
        const uint8_t a[16] = {1, 2, 3}, b[16] = {9};
        EXPECT_EQ(CompareValues(a, b, f, false), 0);
    }
}

TEST_F(ValuesTest, CompareKeysCountsFields) {
    // The two key fields lie back to back: a 10-byte name at offset 0, then the integer at offset
    // 10.
    TTallyField name = MakeField(vftShortString, 9);
    name.Offset = 0;
    TTallyField number = MakeField(vftInteger);
    number.Offset = name.Size;
    const std::vector<const TTallyField*> keys = {&name, &number};
    std::vector<uint8_t> a(name.Size + number.Size), b(a.size());
    const TFormatSettings fs;
    TTallyArena arena;
    // Both records share one name, and the numbers differ: 2 against 1.
    ParseValue(a.data(), "smith", name, fs, arena);
    ParseValue(b.data(), "smith", name, fs, arena);
    ParseValue(a.data() + number.Offset, "2", number, fs, arena);
    ParseValue(b.data() + number.Offset, "1", number, fs, arena);
    // -1, and any count above the two fields, compares every field, so the numbers decide.
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, -1), 1);
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, 2), 1);
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, 5), 1);
    // A count of 1 compares only the equal names; 0 compares nothing.
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, 1), 0);
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, 0), 0);
    ParseValue(b.data(), "SMITH", name, fs, arena);
    // "smith" orders after "SMITH" in byte order: key comparison ignores no case.
    EXPECT_EQ(CompareKeys(a.data(), b.data(), keys, 1), 1); // always case-sensitive
}

// ---------------------------------------------------------------------------------------------
// ParseValue

TEST_F(ValuesTest, ParseIntegers) {
    // The whole text must be a number: leading spaces and a sign are allowed, hex may start with
    // $, x or 0x in either case, and anything else gives 0. 16- and 32-bit fields keep the low
    // bits, e.g. 70000 - 65536 = 4464. A 64-bit value that does not fit gives 0.
    const struct {
        TTallyFieldType type;
        const char* text;
        int64_t expected;
    } cases[] = {
        {vftInteger, "12a", 0},
        {vftInteger, "$1F", 31},
        {vftInteger, "x1f", 31},
        {vftInteger, "0X10", 16},
        {vftInteger, "-$10", -16},
        {vftInteger, "   -42", -42},
        {vftInteger, "+7", 7},
        {vftInteger, "42 ", 0}, // the whole text must be the number
        {vftInteger, "$", 0},
        {vftInteger, "-", 0},
        {vftInteger, "0x", 0},
        {vftInteger, "1.5", 0},
        {vftInteger, "2147483647", 2147483647},
        {vftInteger, "2147483648", -2147483648LL}, // low 32 bits
        {vftAutoInc, "5", 5},
        {vftSmallInt, "70000", 4464}, // low 16 bits
        {vftSmallInt, "-32768", -32768},
        {vftSmallInt, "$FFFF", -1},
        {vftLargeInt, "9223372036854775807", std::numeric_limits<int64_t>::max()},
        {vftLargeInt, "-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {vftLargeInt, "9223372036854775808", 0}, // past 64 signed bits
        {vftLargeInt, "99999999999999999999", 0},
        {vftLargeInt, "$FFFFFFFFFFFFFFFF", -1},
        {vftLargeInt, "$10000000000000000", 0},
    };
    for (const auto& c : cases) {
        const TTallyField f = MakeField(c.type);
        Slot s(f);
        s.Set<int64_t>(-99); // stale bytes must be cleared
        s.Parse(c.text);
        // Reading at the field's own width is what makes "$FFFF" read as -1 in a 16-bit field.
        int64_t got = f.Size == 2 ? s.Get<int16_t>() : f.Size == 4 ? s.Get<int32_t>() : s.Get<int64_t>();
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// The texts read as yes give -1, not 1.
TEST_F(ValuesTest, ParseBooleans) {
    const TTallyField f = MakeField(vftBoolean);
    for (const char* yes : {"yes", "YES", "t", "T", "1", "true", "True", "\xC4\xC0", "\xE4\xE0"}) {
        Slot s(f);
        EXPECT_EQ(s.Parse(yes).Get<int16_t>(), -1) << yes;
    }
    // Anything else gives 0, even "yes " with a trailing space, "y" and "on", and it overwrites
    // the -1 set first.
    for (const char* no : {"no", "false", "0", "", "y", "2", "yes ", "on"}) {
        Slot s(f);
        s.Set<int16_t>(-1);
        EXPECT_EQ(s.Parse(no).Get<int16_t>(), 0) << no;
    }
}

// The decimal separator comes from the settings, and the other separator is rejected. Surrounding
// spaces and exponents are read; infinity, NaN, out-of-range values, inner spaces and hex give 0.
TEST_F(ValuesTest, ParseFloats) {
    TFormatSettings dot, comma;
    comma.DecimalSeparator = ',';
    const struct {
        const char* text;
        const TFormatSettings* fs;
        double expected;
    } cases[] = {
        {"2.5", &dot, 2.5}, {" -1e3 ", &dot, -1000}, {"+.5", &dot, 0.5}, {"7.", &dot, 7},
        {"1,5", &dot, 0},   {"1,5", &comma, 1.5},    {"1.5", &comma, 0}, {"abc", &dot, 0},
        {".", &dot, 0},     {"1e", &dot, 0},         {"inf", &dot, 0},   {"nan", &dot, 0},
        {"1e999", &dot, 0}, {"1 000", &dot, 0},      {"0x10", &dot, 0},  {"12a", &dot, 0},
    };
    // Currency parses the same texts as float.
    for (TTallyFieldType t : {vftFloat, vftCurrency}) {
        const TTallyField f = MakeField(t);
        for (const auto& c : cases) {
            Slot s(f);
            EXPECT_EQ(s.Parse(c.text, *c.fs).Get<double>(), c.expected) << c.text;
        }
    }
}

// The field order comes from the format, and any separator splits fields. Two-digit years: 24
// gives 2024, and 99 gives 1999. A four-digit "0099" is year 99. A bad date, year 0, extra parts
// or missing parts give 0, and 0001-01-01 is day 1.
TEST_F(ValuesTest, ParseDates) {
    const struct {
        const char* format;
        const char* text;
        int32_t expected;
    } cases[] = {
        {"yyyy-mm-dd", "2024-02-29", EncodeDay(2024, 2, 29)},
        {"yyyy-mm-dd", "2023-02-29", 0},
        {"yyyy-mm-dd", "2024/2/5", EncodeDay(2024, 2, 5)}, // any separator
        {"dd.mm.yyyy", "05.01.2024", EncodeDay(2024, 1, 5)},
        {"m/d/yyyy", "1/5/2024", EncodeDay(2024, 1, 5)},
        {"m/d/yy", "1/5/24", EncodeDay(2024, 1, 5)},
        {"m/d/yy", "1/5/99", EncodeDay(1999, 1, 5)},
        {"m/d/yyyy", "1/5/0099", EncodeDay(99, 1, 5)},
        {"yyyy-mm-dd", "0001-01-01", 1},
        {"yyyy-mm-dd", "0000-01-01", 0},
        {"yyyy-mm-dd", "2024-01-05x", 0},
        {"yyyy-mm-dd", "2024-01", 0},
        {"yyyy-mm-dd", "2024-01-05-07", 0},
        {"yyyy-mm-dd", "2024-13-01", 0},
        {"yyyy-mm-dd", "99999-01-01", 0},
    };
    const TTallyField f = MakeField(vftDate);
    for (const auto& c : cases) {
        TFormatSettings fs;
        // Dates are read with the short date format.
        fs.ShortDateFormat = c.format;
        Slot s(f);
        EXPECT_EQ(s.Parse(c.text, fs).Get<int32_t>(), c.expected) << c.format << " " << c.text;
    }
}

// Times are milliseconds from midnight: 1:05 PM is 13 * 3600000 + 5 * 60000 = 47100000. Seconds
// are optional, and the marker is read in any case. 12 AM is 0 and 12 PM stays 12; 13 PM and
// unknown markers give 0.
TEST_F(ValuesTest, ParseTimes) {
    const int h = 3600000, m = 60000, sec = 1000;
    const struct {
        const char* format;
        const char* text;
        int32_t expected;
    } cases[] = {
        {"hh:nn:ss", "10:20:30", 10 * h + 20 * m + 30 * sec},
        {"hh:nn:ss", "10:20", 10 * h + 20 * m},
        {"hh:nn:ss", "23:59:59", 23 * h + 59 * m + 59 * sec},
        {"hh:nn:ss", "24:00:00", 0},
        {"hh:nn:ss", "10:60", 0},
        {"hh:nn:ss", "10:20:30:40", 0},
        {"hh:nn:ss", "10:20 PM", 22 * h + 20 * m}, // a marker is read even when the format has none
        {"hh:nn:ss.zzz", "10:20:30.123", 10 * h + 20 * m + 30 * sec + 123},
        {"h:nn AM/PM", "1:05 PM", 13 * h + 5 * m},
        {"h:nn AM/PM", "12:00 am", 0},
        {"h:nn AM/PM", "12:30 PM", 12 * h + 30 * m},
        {"h:nn AM/PM", "13:00 PM", 0},
        {"h:nn AM/PM", "1:05 XM", 0},
        {"h:mm", "7:45", 7 * h + 45 * m}, // m after h means minutes in a time format
    };
    const TTallyField f = MakeField(vftTime);
    for (const auto& c : cases) {
        TFormatSettings fs;
        // Times are read with the long time format.
        fs.LongTimeFormat = c.format;
        Slot s(f);
        EXPECT_EQ(s.Parse(c.text, fs).Get<int32_t>(), c.expected) << c.format << " " << c.text;
    }
}

TEST_F(ValuesTest, ParseDateTimes) {
    // A date-time is the day number times 86400000 plus milliseconds; 10:20:30 adds 36000000 +
    // 1200000 + 30000 = 37230000.
    const double day = EncodeDay(2024, 1, 5) * 86400000.0;
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2024-01-05 10:20:30", day + 37230000},
        {"2024-01-05", day},
        {"2024-01-05  ", day},
        {"2024-01-05T10:20", 0}, // letters are not separators
        {"2024-01-05 xx", 0},
        {"2024-01-05 25:00", 0},
        {"2024-02-30 10:00", 0},
    };
    // Uses the default settings, which must read the yyyy-mm-dd texts below.
    const TTallyField f = MakeField(vftDateTime);
    for (const auto& c : cases) {
        Slot s(f);
        EXPECT_EQ(s.Parse(c.text).Get<double>(), c.expected) << c.text;
    }
}

TEST_F(ValuesTest, ParseTexts) {
    const TTallyField shortField = MakeField(vftShortString, 9);
    Slot s(shortField);
    // Eleven characters are cut to the field's Length of 9.
    s.Parse("ABCDEFGHIJK");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.value())), "ABCDEFGHI");
    // A shorter text zero-fills the rest of the 10 bytes, so no letters from the earlier value
    // remain.
    s.Parse("XY");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.value()), shortField.Size),
              std::string("XY\0\0\0\0\0\0\0\0", 10));

    const TTallyField heap = MakeField(vftString, 5);
    Slot h(heap);
    // Heap strings are cut to their Length as well: "abcde".
    h.Parse("abcdefg");
    EXPECT_STREQ(h.Get<const char*>(), "abcde");
    h.Parse("xy"); // the first buffer is released, not leaked or reused
    EXPECT_STREQ(h.Get<const char*>(), "xy");
    // An empty text stores a null pointer, not an empty buffer.
    h.Parse("");
    EXPECT_EQ(h.Get<const char*>(), nullptr);

    const TTallyField memo = MakeField(vftMemo);
    Slot m(memo);
    m.Parse("hello world");
    EXPECT_EQ(SlotBlobLength(m.value()), 11u); // memo fields declare no length: kept whole
    EXPECT_STREQ(m.Get<const char*>(), "hello world");
    TTallyField limited = MakeField(vftFmtMemo, 3);
    Slot r(limited);
    // A declared Length of 3 cuts the memo and its length word to "hel".
    r.Parse("hello");
    EXPECT_EQ(SlotBlobLength(r.value()), 3u);
    EXPECT_STREQ(r.Get<const char*>(), "hel");

    const TTallyField blob = MakeField(vftBlob);
    Slot b(blob);
    // Parsing a blob stores neither a pointer nor a length.
    b.Parse("data");
    EXPECT_EQ(b.Get<const char*>(), nullptr);
    EXPECT_EQ(SlotBlobLength(b.value()), 0u);
}

// ---------------------------------------------------------------------------------------------
// ValueAsText

TEST(FormatFloat6, Pattern) {
    // At most six decimals, with trailing zeros dropped and no exponent, so 1e21 is written in
    // full. Results that round to zero lose the minus sign. Non-finite values print as NaN, Inf
    // and -Inf.
    const struct {
        double v;
        char sep;
        const char* text;
    } cases[] = {
        {2.5, '.', "2.5"},
        {3.0, '.', "3"},
        {1234567.1234567, '.', "1234567.123457"},
        {-2.5, ',', "-2,5"},
        {-0.0, '.', "0"},
        {-1e-9, '.', "0"}, // rounds to zero: no minus sign
        {0.1 + 0.2, '.', "0.3"},
        {0.0000005, '.', "0"}, // just under half a millionth in binary
        {0.0000016, '.', "0.000002"},
        {1e21, '.', "1000000000000000000000"},
        {1234567890123.0, '.', "1234567890123"},
        {std::numeric_limits<double>::quiet_NaN(), '.', "NaN"},
        {std::numeric_limits<double>::infinity(), '.', "Inf"},
        {-std::numeric_limits<double>::infinity(), '.', "-Inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat6(c.v, c.sep), c.text) << c.v;
}

TEST_F(ValuesTest, ValueAsTextForms) {
    TFormatSettings fs;
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    // Builds a fresh field and slot per call. Set takes its width from the argument's type, so
    // each call passes the type matching the field's size.
    const auto text = [&](TTallyFieldType t, auto value) {
        const TTallyField f = MakeField(t);
        Slot s(f);
        s.Set(value);
        return s.Text(fs);
    };
    EXPECT_EQ(text(vftSmallInt, int16_t(-32768)), "-32768");
    EXPECT_EQ(text(vftInteger, int32_t(2000000000)), "2000000000");
    EXPECT_EQ(text(vftAutoInc, int32_t(-1)), "-1");
    EXPECT_EQ(text(vftLargeInt, std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    // Booleans read as Yes and No.
    EXPECT_EQ(text(vftBoolean, int16_t(-1)), "Yes");
    EXPECT_EQ(text(vftBoolean, int16_t(0)), "No");
    EXPECT_EQ(text(vftFloat, 2.5), "2.5");
    EXPECT_EQ(text(vftCurrency, 3.0), "3");
    // Day 0 and negative days give an empty text.
    EXPECT_EQ(text(vftDate, int32_t(0)), "");
    EXPECT_EQ(text(vftDate, int32_t(-5)), "");
    EXPECT_EQ(text(vftDate, EncodeDay(2024, 1, 5)), "05.01.2024");
    // Time 0 gives an empty text as well, so midnight prints nothing.
    EXPECT_EQ(text(vftTime, int32_t(0)), "");
    EXPECT_EQ(text(vftTime, int32_t(37230000)), "10:20:30");
    const double day = EncodeDay(2024, 1, 5) * 86400000.0;
    EXPECT_EQ(text(vftDateTime, day), "05.01.2024"); // midnight: no time
    EXPECT_EQ(text(vftDateTime, day + 37230000), "05.01.2024 10:20:30");
    // The opaque kinds print a fixed text whatever their bytes hold.
    for (TTallyFieldType t : {vftBlob, vftGraphic, vftUnknown})
        EXPECT_EQ(text(t, int64_t(0)), "Not Found");

    fs.DecimalSeparator = ',';
    // The separator setting applies to output too, with the value rounded to six decimals.
    EXPECT_EQ(text(vftFloat, 1234567.1234567), "1234567,123457");
}

// A date-time with no day part raises EConvertError. The message shows a day part and a
// millisecond part: -172800007 gives day -2 and -7 ms. NaN and 1e300 report 0.0.
TEST_F(ValuesTest, DateTimeWithoutDayRaises) {
    const TTallyField f = MakeField(vftDateTime);
    const struct {
        double v;
        const char* message;
    } cases[] = {
        {0.0, "'0.0' is not a valid timestamp"},
        {-1.0, "'0.-1' is not a valid timestamp"},
        {5000.0, "'0.5000' is not a valid timestamp"},
        {-86400000.0 * 2 - 7, "'-2.-7' is not a valid timestamp"},
        {std::numeric_limits<double>::quiet_NaN(), "'0.0' is not a valid timestamp"},
        {1e300, "'0.0' is not a valid timestamp"},
    };
    for (const auto& c : cases) {
        Slot s(f);
        s.Set(c.v);
        try {
            s.Text();
            // Reached only when no error was raised; other exception types escape and fail the
            // test.
            ADD_FAILURE() << "no error for " << c.v;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ValuesTest, TextKindsReadInPlace) {
    TFormatSettings fs;
    std::string scratch;

    const TTallyField shortField = MakeField(vftShortString, 9);
    Slot s(shortField);
    s.Parse("abc");
    // For a short string the view points straight at the slot's bytes.
    std::string_view v = ValueTextView(s.data(), shortField, fs, scratch);
    EXPECT_EQ(v, "abc");
    EXPECT_EQ(v.data(), reinterpret_cast<const char*>(s.value()));

    const TTallyField heap = MakeField(vftString, 40);
    Slot h(heap);
    // A null heap pointer reads as empty text.
    EXPECT_EQ(ValueAsText(h.data(), heap, fs), "");
    h.Parse("heap text");
    v = ValueTextView(h.data(), heap, fs, scratch);
    EXPECT_EQ(v, "heap text");
    // For a heap string the view points at the heap buffer, and scratch stays unused.
    EXPECT_EQ(v.data(), h.Get<const char*>());
    EXPECT_TRUE(scratch.empty());

    const TTallyField memo = MakeField(vftMemo);
    Slot m(memo);
    // A new memo slot, with a null pointer, also reads as empty.
    EXPECT_EQ(ValueAsText(m.data(), memo, fs), "");
    m.Parse("first second");
    WriteAt<uint32_t>(m.value() + kPtrSize, 5); // the length word decides
    EXPECT_EQ(ValueAsText(m.data(), memo, fs), "first");
    // Puts back the length Parse stored for the 12-character text.
    WriteAt<uint32_t>(m.value() + kPtrSize, 12);

    const TTallyField number = MakeField(vftInteger);
    Slot n(number);
    n.Set<int32_t>(42);
    // An integer has no text in the slot, so the view points at produced text instead of the slot.
    EXPECT_EQ(ValueTextView(n.data(), number, fs, scratch), "42");
}

// ---------------------------------------------------------------------------------------------
// Calendar

TEST(Calendar, DayNumbers) {
    // Day numbers count from 1 on 0001-01-01, and year 9999 ends the range.
    EXPECT_EQ(EncodeDay(1, 1, 1), 1);
    EXPECT_EQ(EncodeDay(1899, 12, 30), 693594);
    EXPECT_EQ(EncodeDay(1970, 1, 1), 719163);
    EXPECT_EQ(EncodeDay(2000, 2, 29), 730179);
    EXPECT_EQ(EncodeDay(9999, 12, 31), 3652059);
    // Invalid dates give 0: 1900 and 2023 have no February 29, April has no 31st, years 0 and
    // 10000 fall outside the range, and month or day 0 or 13 is out of bounds.
    for (auto [y, m, d] : {std::tuple{1900, 2, 29},
                           {2023, 2, 29},
                           {2024, 4, 31},
                           {0, 1, 1},
                           {10000, 1, 1},
                           {2024, 0, 1},
                           {2024, 13, 1},
                           {2024, 1, 0}})
        EXPECT_EQ(EncodeDay(y, m, d), 0) << y << "-" << m << "-" << d;

    int y, m, d;
    // Day 0 and negative days do not decode.
    EXPECT_FALSE(DecodeDay(0, y, m, d));
    EXPECT_FALSE(DecodeDay(-1, y, m, d));
    // Round-trips every 997th day across the whole range: 3664 days, starting at day 1.
    for (int32_t day = 1; day <= 3652059; day += 997) {
        ASSERT_TRUE(DecodeDay(day, y, m, d));
        ASSERT_EQ(EncodeDay(y, m, d), day) << y << "-" << m << "-" << d;
    }
    ASSERT_TRUE(DecodeDay(3652059, y, m, d));
    // Packs the date as yyyymmdd so that one comparison checks all three parts.
    EXPECT_EQ(y * 10000 + m * 100 + d, 99991231);
}

TEST(Calendar, FormatsAndReadsBack) {
    const int32_t day = EncodeDay(2024, 1, 5);
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd", "2024-01-05"},
        {"d/m/yy", "5/1/24"},
        {"M/D/YYYY", "1/5/2024"},
        {"dd.mm.yyyy", "05.01.2024"},
    };
    // Each format must also read back its own output. Tokens are read in either case, and single
    // letters drop leading zeros.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDate(day, c.format), c.text);
        int32_t back = 0;
        EXPECT_TRUE(ParseDate(c.text, c.format, back)) << c.format;
        EXPECT_EQ(back, day) << c.format;
    }
    // Four-digit years keep leading zeros.
    EXPECT_EQ(FormatDate(EncodeDay(5, 3, 7), "yyyy-mm-dd"), "0005-03-07");
    // Text in single or double quotes is copied as it stands.
    EXPECT_EQ(FormatDate(day, "'Day' d \"of\" m, yyyy"), "Day 5 of 1, 2024");

    // 13 h 5 min 9 s 45 ms = 46800000 + 300000 + 9000 + 45 = 47109045.
    const int32_t ms = 13 * 3600000 + 5 * 60000 + 9 * 1000 + 45;
    EXPECT_EQ(FormatTime(ms, "hh:nn:ss"), "13:05:09");
    EXPECT_EQ(FormatTime(ms, "h:nn:ss.zzz"), "13:05:09.045");
    // A marker in the format switches to 12-hour time, and the marker follows the format's case.
    EXPECT_EQ(FormatTime(ms, "h:nn AM/PM"), "1:05 PM");
    EXPECT_EQ(FormatTime(ms, "hh:nn am/pm"), "01:05 pm");
    // Half an hour after midnight is 12:30 AM.
    EXPECT_EQ(FormatTime(30 * 60000, "h:nn AM/PM"), "12:30 AM");
    int32_t back = 0;
    EXPECT_TRUE(ParseTime("1:05 PM", "h:nn AM/PM", back));
    EXPECT_EQ(back, 13 * 3600000 + 5 * 60000);
}

// Packed allocations (loaded records) sit back to back; an aligned one after them starts on an 8-byte
// boundary again, and only the most recent one is given back.
TEST(Arena, PackedAllocationsLeaveAlignedOnesAligned) {
    TTallyArena arena;
    uint8_t* a = arena.AllocatePacked(13);
    uint8_t* b = arena.AllocatePacked(5);
    // Packed blocks have no padding: the 5-byte block starts right after the 13-byte one.
    EXPECT_EQ(b, a + 13);
    uint8_t* c = arena.Allocate(8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 8, 0u);
    // The aligned block's first byte reads zero.
    EXPECT_EQ(c[0], 0);
    // c is the most recent allocation, so releasing it gives its space back, and the next packed
    // block starts at the same address.
    arena.Release(c, 8);
    uint8_t* d = arena.AllocatePacked(3);
    EXPECT_EQ(d, c);
    arena.ReleasePacked(b, 5); // not the last one: kept
    arena.ReleasePacked(d, 3);
    // Only d, the last block, was given back, so the next packed block reuses its address.
    EXPECT_EQ(arena.AllocatePacked(7), d);
}

} // namespace
