// The case table against the collator: random texts of mixed case, accents, the code page's upper
// half, digits, signs and control characters, compared both ways under several locales, some with
// contractions, expansions, backward accents or another order of letters.
#include "engine/TallyCaseTable.h"
#include "engine/TallyValues.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace tally;

namespace {

int Sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

class CaseTable : public ::testing::Test {
  protected:
    void TearDown() override { SetCollationLocale("en_US"); }
};

// Texts that often differ only by case or accents, so equal and nearly equal pairs are common.
class TextMaker {
  public:
    explicit TextMaker(unsigned seed) : rng_(seed) {}

    std::string Text() {
        std::string s(1 + rng_() % 10, ' ');
        for (char& c : s)
            c = Byte();
        return s;
    }

    // The text with some bytes turned into another case or accent of the same letter, or into any byte.
    std::string Variant(std::string s) {
        for (char& c : s) {
            const unsigned k = rng_() % 8;
            if (k == 0)
                c = Any();
            else if (k < 3)
                c = Sibling(c);
        }
        return s;
    }

  private:
    char Byte() {
        switch (rng_() % 5) {
        case 0:
            return Any();
        case 1:
            return "0123456789 -.,&'/\xB7"[rng_() % 18];
        default:
            return "aAeEiIoOuUsSyYzZnNcChHlL"[rng_() % 24];
        }
    }
    char Any() { return static_cast<char>(1 + rng_() % 255); }
    // Another form of the same letter: the other case, or an accented one from the upper half.
    char Sibling(char c) {
        static const char* const kGroups[] = {"aA\xE0\xC0\xE1\xC1\xE2\xC2\xE4\xC4\xE5\xC5\xAA\xE6\xC6",
                                              "eE\xE8\xC8\xE9\xC9\xEA\xCA\xEB\xCB",
                                              "iI\xEC\xCC\xED\xCD\xEE\xCE\xEF\xCF",
                                              "oO\xF2\xD2\xF3\xD3\xF4\xD4\xF6\xD6\xF8\xD8\xBA\x9C\x8C",
                                              "uU\xF9\xD9\xFA\xDA\xFB\xDB\xFC\xDC",
                                              "sS\x9A\x8A\xDF",
                                              "yY\xFD\xDD\xFF\x9F",
                                              "zZ\x9E\x8E",
                                              "nN\xF1\xD1",
                                              "cC\xE7\xC7",
                                              "2\xB2",
                                              " \xA0\xAD"};
        for (const char* g : kGroups) {
            const std::string group(g);
            if (group.find(c) != std::string::npos) return group[rng_() % group.size()];
        }
        return c;
    }
    std::mt19937 rng_;
};

} // namespace

TEST_F(CaseTable, AgreesWithTheCollatorUnderEveryLocale) {
    const char* const locales[] = {"en_US", "de", "de@collation=phonebook",   "da", "cs",
                                   "fr_CA", "tr", "es@collation=traditional", "sv", "ja",
                                   "is",    "hu"};
    for (const char* locale : locales) {
        SetCollationLocale(locale);
        const TCaseTable* table = CurrentCaseTable();
        ASSERT_NE(table, nullptr) << locale;
        TextMaker maker(20261214);
        int decided = 0;
        for (int i = 0; i < 40000; ++i) {
            const std::string a = maker.Text();
            const std::string b = i % 4 == 0 ? maker.Text() : maker.Variant(a);
            const size_t n = std::min(a.size(), b.size());
            const int want = Sign(CollateIgnoringCase(a.data(), b.data(), n));
            const auto* ua = reinterpret_cast<const unsigned char*>(a.data());
            const auto* ub = reinterpret_cast<const unsigned char*>(b.data());
            const int byTable = CompareByCaseTable(*table, ua, ub, n);
            if (byTable != kNeedsCollator) {
                ++decided;
                ASSERT_EQ(byTable, want) << locale << ": '" << a << "' / '" << b << "'";
            }
            // The services that use the table, whole texts with their lengths.
            const int whole = want != 0 ? want : Sign(int(a.size()) - int(b.size()));
            ASSERT_EQ(Sign(CompareFieldText(a.data(), a.size(), b.data(), b.size(), true)), whole)
                << locale << ": '" << a << "' / '" << b << "'";
            ASSERT_EQ(EqualFieldText(a.data(), a.size(), b.data(), b.size(), true), whole == 0)
                << locale << ": '" << a << "' / '" << b << "'";
        }
        // The table does decide: most of these texts are letters, digits and signs.
        EXPECT_GT(decided, 40000 / 10) << locale;
    }
}

TEST_F(CaseTable, RanksTheLettersDigitsAndSignsOfPlainText) {
    SetCollationLocale("en_US");
    const TCaseTable& t = *CurrentCaseTable();
    for (unsigned char c = ' '; c < 0x7F; ++c)
        EXPECT_NE(t.Primary[c], 0) << "byte " << int(c);
    EXPECT_EQ(t.Primary['a'], t.Primary['A']);
    EXPECT_EQ(t.Primary[0xE9], t.Primary['e']); // e-acute is an e with an accent
    EXPECT_NE(t.Accents[0xE9], t.Accents['e']);
    EXPECT_EQ(t.Accents[0xE9], t.Accents[0xC9]);
    // What the collator ignores or reads as several letters is left to it.
    for (unsigned char c : {0x01, 0x1F, 0x7F, 0xAD, 0xDF, 0xE6, 0x9C, 0xBD})
        EXPECT_EQ(t.Primary[c], 0) << "byte " << int(c);

    // Letters that a locale joins into one are never ranked there.
    SetCollationLocale("cs");
    EXPECT_EQ(CurrentCaseTable()->Primary['h'], 0);
    EXPECT_EQ(Sign(CompareFieldText("CHa", "hz", true)), 1); // ch sorts after h in Czech
}
