// Building the case table from a collator: each byte's collation elements, read once per locale, say
// whether the byte's place in any text is its own (one letter weight, then only accent weights, in no
// contraction), and the collator itself orders the bytes that qualify.
#include "engine/TallyCaseTable.h"
#include "engine/Win1252.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tally {

namespace {

// One byte's weights at the two levels a secondary-strength comparison reads.
struct TByteWeights {
    bool Plain = false;
    uint32_t Primary = 0;
    std::vector<uint32_t> Secondaries; // of its letter weight first, then of its accents
};

// A 32-bit element whose low bits carry this mark continues the one before it: the weights did not fit
// one element, and the byte is left to the collator.
bool IsContinuation(uint32_t ce) {
    return (ce & 0xC0) == 0xC0;
}

TByteWeights WeightsOf(const UCollator* collator, UChar ch) {
    TByteWeights w;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollationElements, void (*)(UCollationElements*)> it(
        ucol_openElements(collator, &ch, 1, &status), &ucol_closeElements);
    if (U_FAILURE(status)) return w;
    bool first = true;
    for (;;) {
        const int32_t raw = ucol_next(it.get(), &status);
        if (U_FAILURE(status)) return w;
        if (raw == UCOL_NULLORDER) break;
        const auto ce = static_cast<uint32_t>(raw);
        if (IsContinuation(ce)) return w;
        const uint32_t p = static_cast<uint32_t>(ucol_primaryOrder(raw));
        const uint32_t s = static_cast<uint32_t>(ucol_secondaryOrder(raw));
        if (first) {
            // Exactly one letter weight, and it comes first: an ignorable byte has none.
            if (p == 0) return w;
            w.Primary = p;
            first = false;
        } else if (p != 0) {
            return w; // expands into several letters
        }
        if (s != 0) w.Secondaries.push_back(s);
    }
    w.Plain = !first && !w.Secondaries.empty();
    return w;
}

// How the bytes of the page take part in the collator's contractions and prefix rules: a byte that
// stands after the first place of one is joined to what comes before it; a byte in the first place
// starts one. Contractions holding a character the page has not can never form in its texts.
struct TContracted {
    std::array<bool, 256> Joined{};
    std::array<bool, 256> Starts{};
};

bool ContractedBytes(const UCollator* collator, TContracted& out) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<USet, void (*)(USet*)> set(uset_openEmpty(), &uset_close);
    ucol_getContractionsAndExpansions(collator, set.get(), nullptr, true, &status);
    if (U_FAILURE(status)) return false;
    std::vector<UChar> text(64);
    for (int32_t i = 0, n = uset_getItemCount(set.get()); i < n; ++i) {
        UChar32 start = 0, end = 0;
        status = U_ZERO_ERROR;
        int32_t len = uset_getItem(set.get(), i, &start, &end, text.data(), int32_t(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(size_t(len) + 1);
            status = U_ZERO_ERROR;
            len = uset_getItem(set.get(), i, &start, &end, text.data(), int32_t(text.size()), &status);
        }
        if (U_FAILURE(status)) return false;
        if (len == 0) { // single characters: whatever they do, they are not left to the table
            for (UChar32 cp = start; cp <= end && cp < 0x10000; ++cp)
                if (const int b = cp1252::FromUnicode(static_cast<char32_t>(cp)); b > 0)
                    out.Joined[size_t(b)] = true;
            continue;
        }
        std::vector<int> bytes;
        for (int32_t k = 0; k < len; ++k)
            bytes.push_back(cp1252::FromUnicode(text[size_t(k)]));
        if (std::any_of(bytes.begin(), bytes.end(), [](int b) { return b <= 0; })) continue;
        out.Starts[size_t(bytes[0])] = true;
        for (size_t k = 1; k < bytes.size(); ++k)
            out.Joined[size_t(bytes[k])] = true;
    }
    return true;
}

} // namespace

TCaseTable BuildCaseTable(const UCollator* collator) {
    TCaseTable table;
    if (!collator) return table;
    // Settings under which a byte's weights are not its whole say: letters compared by case, signs
    // ignored, digit runs read as numbers. Backward accents are handled below.
    UErrorCode status = U_ZERO_ERROR;
    if (ucol_getStrength(collator) != UCOL_SECONDARY ||
        ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) != UCOL_NON_IGNORABLE ||
        ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) != UCOL_OFF ||
        ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) != UCOL_OFF)
        return table;
    const bool backwardAccents = ucol_getAttribute(collator, UCOL_FRENCH_COLLATION, &status) == UCOL_ON;
    if (U_FAILURE(status)) return table;
    TContracted contracted;
    if (!ContractedBytes(collator, contracted)) return table;

    std::array<TByteWeights, 256> weights;
    std::map<uint32_t, int> firstSecondaries;
    for (int b = 1; b < 256; ++b) {
        if (contracted.Joined[size_t(b)]) continue;
        weights[size_t(b)] =
            WeightsOf(collator, static_cast<UChar>(cp1252::ToUnicode(static_cast<unsigned char>(b))));
        if (weights[size_t(b)].Plain) ++firstSecondaries[weights[size_t(b)].Secondaries.front()];
    }
    if (firstSecondaries.empty()) return table;
    // The letters' common accent weight: texts then split into letters by it, and a letter with more
    // accents orders after the same letter with fewer, as comparing the texts' accents in turn does.
    const uint32_t common =
        std::max_element(firstSecondaries.begin(), firstSecondaries.end(), [](const auto& x, const auto& y) {
            return x.second < y.second;
        })->first;
    std::vector<unsigned char> plain;
    for (int b = 1; b < 256; ++b) {
        TByteWeights& w = weights[size_t(b)];
        if (!w.Plain) continue;
        w.Plain =
            w.Secondaries.front() == common && std::all_of(w.Secondaries.begin() + 1, w.Secondaries.end(),
                                                           [&](uint32_t s) { return s > common; });
        // Accents read from the end of the text would not follow the letters' order: only bytes
        // without accents then.
        if (backwardAccents && w.Secondaries.size() > 1) w.Plain = false;
        if (w.Plain) plain.push_back(static_cast<unsigned char>(b));
    }

    // The order of the letter weights (which a reordering of scripts may change) comes from the
    // collator itself, one byte against another.
    auto decode = [](unsigned char b) { return static_cast<UChar>(cp1252::ToUnicode(b)); };
    auto collate = [&](unsigned char x, unsigned char y) {
        const UChar ux = decode(x), uy = decode(y);
        return ucol_strcoll(collator, &ux, 1, &uy, 1);
    };
    std::stable_sort(plain.begin(), plain.end(),
                     [&](unsigned char x, unsigned char y) { return collate(x, y) == UCOL_LESS; });
    std::vector<std::vector<uint32_t>> accentLists;
    for (unsigned char b : plain)
        accentLists.push_back(weights[b].Secondaries);
    std::sort(accentLists.begin(), accentLists.end());
    accentLists.erase(std::unique(accentLists.begin(), accentLists.end()), accentLists.end());
    if (accentLists.size() > 255) return table;
    int rank = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const unsigned char b = plain[i];
        if (i == 0 || weights[b].Primary != weights[plain[i - 1]].Primary) ++rank;
        if (rank > 255) return TCaseTable{};
        table.Primary[b] = static_cast<uint8_t>(rank);
        table.Accents[b] = static_cast<uint8_t>(
            std::lower_bound(accentLists.begin(), accentLists.end(), weights[b].Secondaries) -
            accentLists.begin() + 1);
    }
    // The collator must agree with the table on every pair of single bytes; where it does not, the
    // table has misread a weight, and no byte is trusted.
    for (unsigned char x : plain)
        for (unsigned char y : plain) {
            const unsigned char a[1] = {x}, b[1] = {y};
            const UCollationResult want = collate(x, y);
            const int got = CompareByCaseTable(table, a, b, 1);
            if (got != (want == UCOL_LESS ? -1 : want == UCOL_GREATER ? 1 : 0)) return TCaseTable{};
        }
    for (unsigned char b : plain)
        table.Starts[b] = contracted.Starts[b];
    table.Any = !plain.empty();
    return table;
}

} // namespace tally
