// The case table: what the collator ignoring case makes of each byte of the code page, for the bytes
// whose place in a comparison the byte alone decides. Texts made only of such bytes compare through the
// table exactly as through the collator, without decoding them or calling it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

struct UCollator;

namespace tally {

struct TCaseTable {
    // The byte's rank among the letters, digits and signs in collation order (a letter and its other
    // case share one; an accented letter shares its base letter's), or 0 where the collator must decide:
    // bytes it ignores, expands into several letters, joins with their neighbours, or weighs in ways a
    // rank cannot say.
    std::array<uint8_t, 256> Primary{};
    // The rank of the byte's accents, which decide only between texts of equal primary ranks.
    std::array<uint8_t, 256> Accents{};
    // Whether the byte begins a contraction of the collator (the Catalan l with a middle dot): its own
    // rank holds only where the next byte has one, since no contraction goes on with such a byte.
    std::array<bool, 256> Starts{};
    // Whether any byte has a rank; an empty table sends every comparison to the collator.
    bool Any = false;
};

// The result of comparing through the table when a byte needs the collator.
inline constexpr int kNeedsCollator = 2;

// Three-way comparison of the first n bytes of a and b: -1, 0, 1, or kNeedsCollator.
inline int CompareByCaseTable(const TCaseTable& t, const unsigned char* a, const unsigned char* b, size_t n) {
    int accents = 0; // the first difference of accents, which counts only when no letter differs
    for (size_t i = 0; i < n; ++i) {
        const uint8_t pa = t.Primary[a[i]], pb = t.Primary[b[i]];
        if (pa == 0 || pb == 0) return kNeedsCollator;
        // A letter that differs decides, whatever follows, unless it may join the byte after it.
        if (pa != pb) {
            if ((t.Starts[a[i]] || t.Starts[b[i]]) && i + 1 < n &&
                (t.Primary[a[i + 1]] == 0 || t.Primary[b[i + 1]] == 0))
                return kNeedsCollator;
            return pa < pb ? -1 : 1;
        }
        if (accents == 0 && t.Accents[a[i]] != t.Accents[b[i]])
            accents = t.Accents[a[i]] < t.Accents[b[i]] ? -1 : 1;
    }
    return accents;
}

// The table for a collator (ICU, secondary strength): ranks for the bytes whose comparison it can
// vouch for, none where the collator's settings or rules leave any doubt.
TCaseTable BuildCaseTable(const UCollator* collator);

// The table of the collation in force (see SetCollationLocale), or null when there is none.
const TCaseTable* CurrentCaseTable();

// The collator's own comparison of the first n bytes of a and b ignoring case, never through the table:
// what the table must agree with.
int CollateIgnoringCase(const char* a, const char* b, size_t n);

} // namespace tally
