// Sorting while ignoring case goes by ranks of distinct values and by per-byte collation weights; these
// tests hold both against the comparison itself: the weights against CompareFieldText on random texts,
// and the sorted view against a stable sort of the records by CompareValues, on tables with mixed case,
// accents, values equal but for case, empty and missing texts, in several collation locales.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace tally::test {
namespace {

// en_US has no contractions among these bytes; cs and traditional Spanish contract ch (and ll), Danish
// aa; Canadian French compares accents from the back, which no per-byte weight can follow.
const char* const kLocales[] = {"en_US", "cs_CZ", "da_DK", "es@collation=traditional", "fr_CA"};

class IgnoreCaseSort : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override { SetCollationLocale(GetParam()); }
    void TearDown() override { SetCollationLocale("en_US"); }
};

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// The comparison the weights promise, for texts of simple bytes only.
int Weighed(const TCollationWeights& w, const std::string& a, const std::string& b) {
    const size_t m = std::min(a.size(), b.size());
    if (m > 0) {
        for (size_t i = 0; i < m; ++i)
            if (w.Primary[uint8_t(a[i])] != w.Primary[uint8_t(b[i])])
                return w.Primary[uint8_t(a[i])] < w.Primary[uint8_t(b[i])] ? -1 : 1;
        for (size_t i = 0; i < m; ++i)
            if (w.Secondary[uint8_t(a[i])] != w.Secondary[uint8_t(b[i])])
                return w.Secondary[uint8_t(a[i])] < w.Secondary[uint8_t(b[i])] ? -1 : 1;
    }
    return Sign(int(a.size()) - int(b.size()));
}

TEST_P(IgnoreCaseSort, WeightsOrderTextsAsTheCollatorDoes) {
    const std::shared_ptr<const TCollationWeights> w = IgnoreCaseWeights();
#ifndef _WIN32 // the system's comparison on Windows gives no weights
    if (std::string(GetParam()) == "en_US") {
        // The plain locale must keep the fast way: letters, digits and punctuation weighed by byte.
        ASSERT_NE(w, nullptr);
        for (const char c : std::string("azAZ09 .-&,'"))
            EXPECT_NE(w->Primary[uint8_t(c)], 0) << c;
        EXPECT_EQ(w->Primary[uint8_t('a')], w->Primary[uint8_t('A')]);
        EXPECT_TRUE(w->Weighable("OAKLAND SAVINGS BANK, N.A. (LLC) 12"));
    }
#endif
    if (std::string(GetParam()) == "cs_CZ" && w) {
        EXPECT_FALSE(w->Weighable("Ochoa"));
    }
    if (!w) GTEST_SKIP() << "the collation of " << GetParam() << " is not weighed by byte";
    std::vector<char> simple;
    for (int b = 1; b < 256; ++b)
        if (w->Primary[size_t(b)] != 0) simple.push_back(char(b));
    std::mt19937 rng(3);
    auto pick = [&](const std::vector<char>& from) { return from[rng() % from.size()]; };
    // Pairs that share most of their bytes, so that later bytes, case and lengths get to decide.
    for (int round = 0; round < 40000; ++round) {
        std::vector<char> alphabet;
        for (int k = 0; k < 4; ++k)
            alphabet.push_back(pick(simple));
        // The bytes of a contraction too, so that texts holding one come up.
        if (!w->Contractions.empty() && rng() % 2)
            for (const char c : w->Contractions[rng() % w->Contractions.size()])
                alphabet.push_back(c);
        std::string a;
        for (size_t len = rng() % 6; a.size() < len;)
            a += pick(alphabet);
        std::string b = a;
        switch (rng() % 4) {
        case 0:
            if (!b.empty()) b[rng() % b.size()] = pick(alphabet);
            break;
        case 1:
            b.resize(rng() % (b.size() + 1));
            break;
        case 2:
            b += pick(alphabet);
            break;
        default:
            for (char& c : b)
                if (rng() % 2) c = pick(alphabet);
        }
        if (!w->Weighable(a) || !w->Weighable(b)) continue; // a contraction: the collator's alone
        ASSERT_EQ(Weighed(*w, a, b), Sign(CompareFieldText(a.c_str(), b.c_str(), true)))
            << "'" << a << "' against '" << b << "' in " << GetParam();
    }
}

// Windows-1252 texts: mixed case, accents, values equal but for case, one text a prefix of another.
const std::vector<std::string> kWords = {
    "ALPHA",   "alpha", "Alpha",  "\xC4LPHA", "\xE4lpha", "ZETA",  "zeta",   "Zeta",   "Z\xC9TA",
    "z\xE9ta", "BANK",  "bank",   "Bank",     "BANKS",    "banks", "B\xC5N", "b\xE5n", "STRA\xDF\x45",
    "strasse", "Stra",  "OEUVRE", "\x8CUVRE", "\x9Cuvre", "CH",    "ch",     "Ch",     "CHA",
    "cha",     "H",     "AA",     "aa",       "\xC5",     "\xE5",  "-",      " A",     "A-B",
    "a b"};

// Rows of a name (heap string; empty is a missing text), a city (short string; empty is empty) and a
// number. A name is a word or a random text of a few letters that contract in some of the locales; a
// city is a word, so that its few values are sorted by dictionary codes.
std::vector<std::vector<std::string>> Rows(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    auto text = [&] {
        if (rng() % 2) return kWords[rng() % kWords.size()];
        std::string s;
        for (size_t len = rng() % 4; s.size() < len;)
            s += "aAcChHlL -"[rng() % 10];
        return s;
    };
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < n; ++i)
        rows.push_back({text(), kWords[rng() % kWords.size()], std::to_string(rng() % 3)});
    return rows;
}

const std::vector<TTallyFieldDef> kFields = {FieldDef("Name", 's', 20), FieldDef("City", 'A'),
                                             FieldDef("Num", 'i')};

std::vector<const TTallyField*> KeyFields(const TTallyCursor& store, const std::vector<std::string>& names) {
    std::vector<const TTallyField*> keys;
    for (const std::string& k : names)
        keys.push_back(&store.Fields()[size_t(store.FindField(k))]);
    return keys;
}

// Whether the comparison orders these values without a cycle: sorted, every pair agrees with it. Only
// then is there one right order to hold the engine to.
bool OrdersWithoutCycle(std::vector<const TTallyRecord*> recs, const TTallyField& f) {
    auto cmp = [&](const TTallyRecord* a, const TTallyRecord* b) {
        return CompareValues(a->Data + f.Offset, b->Data + f.Offset, f, true);
    };
    std::stable_sort(recs.begin(), recs.end(), [&](auto* a, auto* b) { return cmp(a, b) < 0; });
    std::vector<const TTallyRecord*> distinct;
    for (const TTallyRecord* r : recs)
        if (distinct.empty() || cmp(distinct.back(), r) != 0) distinct.push_back(r);
    for (size_t i = 0; i < distinct.size(); ++i)
        for (size_t j = i + 1; j < distinct.size(); ++j)
            if (cmp(distinct[i], distinct[j]) >= 0) {
                auto show = [&](const TTallyRecord* r) {
                    const uint8_t* v = r->Data + f.Offset;
                    const char* t = f.FieldType == vftString ? SlotText(v) : reinterpret_cast<const char*>(v);
                    return std::string(t ? t : "(none)");
                };
                ADD_FAILURE() << "'" << show(distinct[i]) << "' does not order before '" << show(distinct[j])
                              << "'";
                return false;
            }
    return true;
}

// Compared over the shorter length only, texts can order in a cycle where the collation contracts
// letters (Czech ch, Danish aa), and then no sort has one right order; so the views are held to the
// comparison in a locale weighed by byte and in one not weighed at all, on words without a cycle.
class IgnoreCaseView : public IgnoreCaseSort {};

TEST_P(IgnoreCaseView, ViewOrderIsAStableSortByTheComparison) {
    // Past the size where radix passes and dictionary codes start.
    for (const uint32_t seed : {1u, 2u}) {
        const auto rows = Rows(6000, seed);
        OpenTable plain(kFields, rows);
        plain->Open();
        const std::vector<const TTallyRecord*> stored(plain->Store()->Records().begin(),
                                                      plain->Store()->Records().end());
        for (const char* field : {"Name", "City"}) {
            const TTallyField& f = *KeyFields(*plain->Store(), {field})[0];
            ASSERT_TRUE(OrdersWithoutCycle(stored, f)) << field << ": the words must order without a cycle";
        }
        const std::vector<std::vector<std::string>> sorts = {
            {"Name"}, {"City"}, {"City", "Name"}, {"Num", "Name"}, {"Name", "Num", "City"}};
        for (const auto& names : sorts) {
            std::string joined;
            for (const auto& k : names)
                joined += (joined.empty() ? "" : ";") + k;
            const std::vector<const TTallyField*> keys = KeyFields(*plain->Store(), names);
            for (const bool desc : {false, true}) {
                // The long way: a stable sort of the stored records by the comparison itself.
                std::vector<const TTallyRecord*> want = stored;
                std::stable_sort(want.begin(), want.end(), [&](const TTallyRecord* a, const TTallyRecord* b) {
                    for (const TTallyField* f : keys)
                        if (const int r = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, true))
                            return desc ? r > 0 : r < 0;
                    return false;
                });
                std::vector<uint32_t> wantSeqs;
                for (const TTallyRecord* r : want)
                    wantSeqs.push_back(r->Seq);
                // The program keeps its orders; a one-off export does not.
                for (const bool keep : {true, false}) {
                    OpenTable t(kFields, rows);
                    t->SetKeepSortOrders(keep);
                    t->Open();
                    t->SetSortOptions(unsigned(vsoCaseInsensitive) | (desc ? unsigned(vsoDescendSort) : 0u));
                    t->SetIndexFieldNames(joined);
                    std::vector<uint32_t> got;
                    for (int i = 0; i < t->RecordCount(); ++i)
                        got.push_back(t->ViewRecord(i)->Seq);
                    ASSERT_EQ(got, wantSeqs)
                        << GetParam() << ", seed " << seed << ", " << joined << (desc ? " descending" : "")
                        << (keep ? ", kept" : ", one-off");
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, IgnoreCaseSort, ::testing::ValuesIn(kLocales));
INSTANTIATE_TEST_SUITE_P(Locales, IgnoreCaseView, ::testing::Values("en_US", "fr_CA"));

} // namespace
} // namespace tally::test
