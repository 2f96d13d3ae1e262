// Wildcard masks of the LIKE operator.
#include "engine/TallyError.h"
#include "engine/TallyExp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

using namespace tally;

namespace {

struct MaskCase {
    std::string mask;
    std::string text;
    bool matches;
};

TEST(TTallyMask, Matches) {
    const std::vector<MaskCase> cases = {
        {"*", "", true},
        {"*", "anything at all", true},
        {"", "", true},
        {"", "a", false},
        {"123*", "123", true},
        {"123*", "1234", true},
        {"123*", "0123", false},
        {"123*", "12", false},
        {"*ny", "ALBANY NY", true},
        {"*NY", "albany ny", true},
        {"*ny", "NYC", false},
        {"a?c", "abc", true},
        {"a?c", "aXc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"a_c", "abc", true},
        {"a_c", "ac", false},
        {"a_c", "abbc", false},
        {"?", "x", true},
        {"?", "", false},
        {"?", "xy", false},
        {"?*", "x", true},
        {"?*", "", false},
        // A single-character wildcard right after a star is dropped.
        {"a*?c", "ac", true},
        {"a*?c", "abc", true},
        {"*?", "", true},
        {"a%_", "a", true},
        {"a%c", "ac", true},
        {"a%c", "abxc", true},
        {"a%c", "abx", false},
        {"a**c", "abc", true},
        {"a*%*c", "ac", true},
        {"*x*", "x", true},
        {"*x*", "axb", true},
        {"*x*", "ab", false},
        // Backtracking: the first candidate for a starred item is not always the right one.
        {"*ab*ab", "aab_ab", true},
        {"*aab", "aaab", true},
        {"*a?b", "a_aXb", true},
        {"*a?b", "a_ab_b", false},
        {"*a*b", "ba", false},
        {"*a*b*c", "cbacbabc", true},
        {"*a*b*c", "cbacbacb", false},
        {"a*b?d", "abcdabxd", true},
        {"a*b?d", "abcdabx", false},
        // No escapes, no character classes: these are literals.
        {"[a]\\", "[A]\\", true},
        {"[a]", "a", false},
        {"a*", "a*", true},
        {"x.y", "X.Y", true},
        {"x.y", "XzY", false},
        // Case-insensitive through the Windows-1252 upper-casing.
        {"caf\xE9*", "CAF\xC9 ROYAL", true},
        {"*\xFF", "\x9F", true},
        {"\x9A\x9C\x9E", "\x8A\x8C\x8E", true},
        {"\xDF", "SS", false},
        {"\xE0", "a", false},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(TTallyMask(c.mask).Matches(c.text), c.matches)
            << "mask '" << c.mask << "', text '" << c.text << "'";
}

std::string Groups(int n) {
    std::string mask;
    for (int i = 0; i < n; ++i)
        mask += "*x";
    return mask;
}

std::string MaskError(const std::string& mask) {
    try {
        TTallyMask m(mask);
    } catch (const EMaskError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(TTallyMask, ThirtyStarredItemsAtMost) {
    const std::string thirty = Groups(30);
    TTallyMask ok(thirty);
    EXPECT_TRUE(ok.Matches(std::string(30, 'x')));
    EXPECT_TRUE(ok.Matches("axbxcxxxxxxxxxxxxxxxxxxxxxxxxxxxxxz" + std::string(5, 'x')));
    EXPECT_FALSE(ok.Matches(std::string(29, 'x')));
    // Items without a star past the limit are fine.
    EXPECT_NO_THROW(TTallyMask(thirty + "abc?"));

    // The 31st starred item is the character after the 31st star.
    const std::string thirtyOne = Groups(31);
    EXPECT_EQ(MaskError(thirtyOne), "'" + thirtyOne + "' is an invalid mask at (62)");
    EXPECT_EQ(MaskError(thirty + "%%y"), "'" + thirty + "%%y' is an invalid mask at (63)");
    // A star before the end makes the end item the 31st: its position is the length + 1.
    EXPECT_EQ(MaskError(thirty + "*"), "'" + thirty + "*' is an invalid mask at (62)");
    EXPECT_EQ(MaskError(thirty + "*?"), "'" + thirty + "*?' is an invalid mask at (63)");
}

TEST(TTallyMask, MaskErrorIsNotADatabaseError) {
    try {
        TTallyMask m(Groups(31));
        FAIL() << "no error";
    } catch (const ETallyError&) {
        FAIL() << "raised as a database error";
    } catch (const EMaskError&) {
    }
}

// Many stars against a long text that almost matches: a plain retry stack tries every way of placing the
// stars, which never ends in practice; the answer must come at once.
TEST(TTallyMask, ManyStarsDoNotBacktrackForever) {
    const TTallyMask mask("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    const std::string text(5000, 'a');
    EXPECT_FALSE(mask.Matches(text));
    EXPECT_TRUE(mask.Matches(text + "b"));
    EXPECT_FALSE(TTallyMask("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a?").Matches(text.substr(0, 16)));
    EXPECT_TRUE(TTallyMask("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a?").Matches(text.substr(0, 17)));
}

// The matcher as first described: one retry point pushed per starred item passed, the newest popped on
// failure. Used to check that the production matcher gives the same answers.
bool ReferenceMatch(const std::string& mask, const std::string& text) {
    struct Item {
        bool star, any;
        char ch;
    };
    std::vector<Item> items;
    bool pending = false;
    for (char c : mask) {
        if (c == '*' || c == '%') {
            pending = true;
        } else if (c == '?' || c == '_') {
            if (!pending) items.push_back({false, true, 0});
        } else {
            items.push_back({pending, false, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))});
            pending = false;
        }
    }
    items.push_back({pending, false, 0});
    auto up = [&](size_t p) {
        return p < text.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(text[p]))) : '\0';
    };
    struct Retry {
        size_t p, k;
    };
    Retry stack[30];
    int depth = 0;
    size_t p = 0, k = 0;
    for (;;) {
        bool ok = true;
        for (; k < items.size(); ++k) {
            const Item& it = items[k];
            if (it.star) {
                while (p < text.size() && up(p) != it.ch)
                    ++p;
                if (p < text.size()) {
                    if (depth == 30)
                        ADD_FAILURE() << "retry stack overflow";
                    else
                        stack[depth++] = {p + 1, k};
                }
            }
            if (it.any ? p >= text.size() : up(p) != it.ch) {
                ok = false;
                break;
            }
            ++p;
        }
        if (ok) return true;
        if (depth == 0) return false;
        --depth;
        p = stack[depth].p;
        k = stack[depth].k;
    }
}

TEST(TTallyMask, AgreesWithPlainRetryStack) {
    std::mt19937 rng(12345);
    const std::string maskChars = "ab*%?_aB";
    const std::string textChars = "abAB";
    auto randomText = [&](const std::string& from, int maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s)
            c = from[rng() % from.size()];
        return s;
    };
    int matched = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string mask = randomText(maskChars, 7);
        const std::string text = randomText(textChars, 9);
        const bool expected = ReferenceMatch(mask, text);
        matched += expected;
        ASSERT_EQ(TTallyMask(mask).Matches(text), expected) << "mask '" << mask << "', text '" << text << "'";
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(matched, 1000);
    EXPECT_LT(matched, 19000);
}

} // namespace
