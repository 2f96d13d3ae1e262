// CSV header cells (name and type) and cell texts to stored values and back.
#include "exchange/CellValues.h"

#include <gtest/gtest.h>

using namespace exchange;

namespace {

// Checks four conversions used for CSV cells. Header cells split into a field name and a type
// character, with an optional string length. Bad headers throw TToolError with a readable reason.
// UTF-8 text converts to Windows-1252, and the converter names any character it cannot convert.
// Base64 round-trips, and the decoder rejects malformed input.
TEST(HeaderCell, ReadsEveryTypeCharacter) {
    struct TCase {
        const char* Cell;
        const char* Name;
        char Type;
        uint32_t Length; // only meaningful for "s"
    };
    // A bare "s" gets length 100. "a:b:i" keeps everything before the final colon as the name, so
    // only the text after the last colon is read as the type.
    const TCase cases[] = {
        {"Code:0", "Code", '0', 0},
        {"Code:9", "Code", '9', 0},
        {"Zip:A", "Zip", 'A', 0},
        {"Wide:Z", "Wide", 'Z', 0},
        {"Name:s", "Name", 's', 100},
        {"Name:s36", "Name", 's', 36},
        {"Note:s8191", "Note", 's', 8191},
        {"a:b:i", "a:b", 'i', 0},
        {"N:l", "N", 'l', 0},
        {"N:e", "N", 'e', 0},
        {"N:b", "N", 'b', 0},
        {"N:f", "N", 'f', 0},
        {"N:c", "N", 'c', 0},
        {"N:d", "N", 'd', 0},
        {"N:v", "N", 'v', 0},
        {"N:t", "N", 't', 0},
        {"N:a", "N", 'a', 0},
        {"N:o", "N", 'o', 0},
        {"N:m", "N", 'm', 0},
        {"N:r", "N", 'r', 0},
        {"N:g", "N", 'g', 0},
        {"Caf\xC3\xA9:i", "Caf\xE9", 'i', 0},
    };
    for (const auto& c : cases) {
        tally::TTallyFieldDef d = ParseHeaderCell(c.Cell);
        EXPECT_EQ(d.Name, c.Name) << c.Cell;
        EXPECT_EQ(d.TypeChar, c.Type) << c.Cell;
        if (c.Type == 's') {
            EXPECT_EQ(d.Length, c.Length) << c.Cell;
        }
    }
}

TEST(HeaderCell, RejectsBadCellsWithAReason) {
    // Each reason only has to appear somewhere in the thrown message. Some string lengths are
    // refused with a pointer to another type rather than accepted.
    const std::pair<const char*, const char*> cases[] = {
        {"NoType", "is not Name:Type"},
        {":i", "has no field name"},
        {"Name:", "has no type"},
        {"Name:x", "unknown type \"x\""},
        {"Name:ii", "unknown type \"ii\""},
        {"Name:a1", "unknown type \"a1\""},
        {"Name:s20", "write type \"K\" instead of \"s20\""},
        {"Name:s35", "write type \"Z\" instead of \"s35\""},
        {"Name:s5", "write type \"5\""},
        {"Name:sx", "is not a string type"},
        {"Name:s-40", "is not a string type"},
        {"Two words:i", "may not contain blanks"},
        {"Tilde~:i", "may not contain blanks, control characters or \"~\""},
        {"\xC4\x81:i", "U+0101"},
    };
    for (const auto& [cell, reason] : cases) {
        // ADD_FAILURE flags a cell that parsed without throwing. Any exception other than
        // TToolError escapes the loop and fails the test as well.
        try {
            ParseHeaderCell(cell);
            ADD_FAILURE() << cell << " was accepted";
        } catch (const TToolError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << cell << ": " << e.what();
        }
    }
}

TEST(Utf8ToCp1252, ConvertsAndNamesTheOffendingCharacter) {
    std::string out, problem;
    // The output must match byte for byte, one byte per converted character, with the spaces kept
    // in place.
    ASSERT_TRUE(Utf8ToCp1252("\xE2\x82\xAC \xC3\xA9 \xC5\xBE \xE2\x80\x9C", out, problem)) << problem;
    EXPECT_EQ(out, "\x80 \xE9 \x9E \x93");

    EXPECT_FALSE(Utf8ToCp1252("H\xC4\x81na", out, problem)); // a with macron
    EXPECT_EQ(problem, "character \"\xC4\x81\" (U+0101) has no Windows-1252 form");
    EXPECT_FALSE(Utf8ToCp1252("\xF0\x9F\x98\x80", out, problem));
    EXPECT_NE(problem.find("U+1F600"), std::string::npos);

    // Each malformed sequence must be reported as invalid UTF-8, not as a character without a
    // Windows-1252 form.
    for (std::string bad : {"ab\xC3", "\xC3(", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
        EXPECT_FALSE(Utf8ToCp1252(bad, out, problem)) << bad;
        EXPECT_NE(problem.find("invalid UTF-8"), std::string::npos) << bad;
    }
    // The explicit length keeps the NUL byte inside the string. It is refused unless the fourth
    // argument is true.
    EXPECT_FALSE(Utf8ToCp1252(std::string("a\0b", 3), out, problem));
    EXPECT_TRUE(Utf8ToCp1252(std::string("a\0b", 3), out, problem, true));
}

TEST(Base64, EncodesAndDecodesStrictly) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xFF\x10", 3), "AP8Q"},
    };
    // Encoding must give the text and decoding must give the bytes back. One or two '=' pad a
    // final group of one or two bytes.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), text);
        std::string back;
        ASSERT_TRUE(Base64Decode(text, back)) << text;
        EXPECT_EQ(back, bytes);
    }
    std::string out;
    // A short group, too much padding, data after '=', a character outside the alphabet and a
    // padded group followed by more must all return false.
    for (const char* bad : {"Zg=", "Z===", "Zg=a", "Zm9v!A==", "Zg==Zg==", "=Zg="})
        EXPECT_FALSE(Base64Decode(bad, out)) << bad;
}

} // namespace
