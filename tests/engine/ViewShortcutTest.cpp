// The view's shortcuts (filtering only the current view when a filter narrows, kept sort orders, dictionary
// codes, one-off sorts that keep nothing) against the long way: the same random keystrokes on tables over
// one image, one of which always rebuilds from the store and sorts afresh, must give the same records in
// the same order, the same current record and the same events.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace tally::test {
namespace {

// Few distinct cities (dictionary codes), mostly distinct names with shared prefixes, missing texts.
std::vector<std::vector<std::string>> Rows(size_t n) {
    const char* cities[] = {"", "AB", "ABA", "ABBA", "Ab", "B", "BA", "BAA", "CAB", "ab"};
    std::mt19937 rng(7);
    std::vector<std::vector<std::string>> rows;
    for (size_t i = 0; i < n; ++i) {
        std::string name;
        const size_t len = rng() % 12;
        for (size_t k = 0; k < len; ++k)
            name += "ABab "[rng() % 5];
        rows.push_back({name, cities[rng() % 10], std::to_string(int(rng() % 50) - 10)});
    }
    return rows;
}

const std::vector<TTallyFieldDef> kFields = {FieldDef("Name", 's', 40), FieldDef("City", 'A'),
                                             FieldDef("Num", 'i')};

// A table with its log of events and scroll calls.
struct Side {
    OpenTable t;
    TTallyDataSource src;
    std::vector<std::string> log;
    explicit Side(const std::vector<std::vector<std::string>>& rows) : t(kFields, rows), src(t.table.get()) {
        src.OnDataEvent = [this](const TDataChange& c) {
            log.push_back("event " + std::to_string(int(c.Event)) + (c.Centre ? " centred" : ""));
        };
        t->BeforeScroll = [this](TTallyDataset& ds) {
            log.push_back("before " + std::to_string(ds.RecNo()));
        };
        t->AfterScroll = [this](TTallyDataset& ds) { log.push_back("after " + std::to_string(ds.RecNo())); };
        t->Open();
    }
    std::vector<uint32_t> View() {
        std::vector<uint32_t> v;
        for (int i = 0; i < t->RecordCount(); ++i)
            v.push_back(t->ViewRecord(i)->Seq);
        return v;
    }
};

// The sorted view really is in order: keys never go down (up, descending), equal keys in load order.
void ExpectOrdered(TTallyTable& t, const std::vector<std::string>& keys, unsigned options) {
    std::vector<const TTallyField*> fields;
    for (const std::string& k : keys)
        fields.push_back(&t.Store()->Fields()[size_t(t.Store()->FindField(k))]);
    const bool ci = options & vsoCaseInsensitive, desc = options & vsoDescendSort;
    for (int i = 1; i < t.RecordCount(); ++i) {
        const TTallyRecord *a = t.ViewRecord(i - 1), *b = t.ViewRecord(i);
        int r = 0;
        for (const TTallyField* f : fields)
            if ((r = CompareValues(a->Data + f->Offset, b->Data + f->Offset, *f, ci)) != 0) break;
        if (desc) r = -r;
        ASSERT_TRUE(r < 0 || (r == 0 && a->Seq < b->Seq)) << "rows " << i - 1 << " and " << i;
    }
}

TEST(ViewShortcuts, RandomKeystrokesGiveWhatAFullRebuildGives) {
    const auto rows = Rows(5000); // past the size where dictionary codes and radix passes start
    Side fast(rows), slow(rows), lean(rows);
    lean.t->SetKeepSortOrders(false); // as a program that sorts once: counted into place, nothing kept
    // An always-accepting handler keeps every shortcut off the slow side; forgetting its sort orders
    // before each step makes it sort afresh.
    slow.t->OnFilterRecord = [](TTallyDataset&, bool& accept) { accept = true; };

    std::mt19937 rng(11);
    std::string nameBox, cityBox, numCondition;
    const std::vector<std::string> sorts[] = {{"City"}, {"Name"}, {"City", "Name"}, {"Num"}, {"Num", "City"}};
    std::vector<std::string> sortKeys;
    unsigned options = 0;
    auto filterText = [&] {
        std::vector<std::string> parts;
        if (!nameBox.empty()) parts.push_back("Name like '" + nameBox + "*'");
        if (!cityBox.empty()) parts.push_back("City like '" + cityBox + "*'");
        if (!numCondition.empty()) parts.push_back(numCondition);
        std::string text;
        for (const auto& p : parts)
            text += (text.empty() ? "" : " and ") + p;
        return text;
    };
    for (int step = 0; step < 600; ++step) {
        std::function<void(TTallyTable&)> act;
        std::string what;
        switch (rng() % 10) {
        case 0:
        case 1:
        case 2: { // a key typed into a box, or taken back, then the filter set as a page does
            const size_t column = rng() % 3 ? 0 : 1;
            std::string& box = column == 0 ? nameBox : cityBox;
            // Mostly the next letter of some value the box begins, in either case; else a key back.
            const std::string& value = rows[rng() % rows.size()][column];
            const bool begins = value.size() > box.size() &&
                                std::equal(box.begin(), box.end(), value.begin(),
                                           [](char a, char b) { return std::toupper(a) == std::toupper(b); });
            if (begins && rng() % 5 != 0) {
                const char c = value[box.size()];
                box += rng() % 2 ? char(std::tolower(c)) : char(std::toupper(c));
            } else if (!box.empty()) {
                box.pop_back();
            }
            const std::string text = filterText();
            act = [text](TTallyTable& t) {
                t.SetFilter(text);
                t.SetFiltered(true);
            };
            what = "filter " + text;
            break;
        }
        case 3: { // another condition comes or goes
            numCondition = rng() % 2 ? "" : "Num > " + std::to_string(int(rng() % 40) - 10);
            const std::string text = filterText();
            act = [text](TTallyTable& t) { t.SetFilter(text); };
            what = "filter " + text;
            break;
        }
        case 4: { // a title clicked: a key, or the other direction on the same key
            if (rng() % 2 && !sortKeys.empty()) {
                options ^= vsoDescendSort;
            } else {
                sortKeys = sorts[rng() % 5];
                if (rng() % 4 == 0) options ^= vsoCaseInsensitive;
            }
            std::string names;
            for (const auto& k : sortKeys)
                names += (names.empty() ? "" : ";") + k;
            act = [names, o = options](TTallyTable& t) {
                t.SetSortOptions(o);
                t.SetIndexFieldNames(names);
            };
            what = "sort " + names + " " + std::to_string(options);
            break;
        }
        case 5: {
            const bool on = rng() % 3 != 0;
            act = [on](TTallyTable& t) { t.SetFiltered(on); };
            what = on ? "filtered" : "not filtered";
            break;
        }
        case 6:
            sortKeys.clear();
            act = [](TTallyTable& t) { t.SetIndexFieldNames(""); };
            what = "unsorted";
            break;
        default: { // moves
            const int to = int(rng() % 200);
            act = [to](TTallyTable& t) {
                t.SetRecNo(to);
                t.Next();
            };
            what = "move";
            break;
        }
        }
        slow.t->ForgetSortOrders();
        fast.log.clear();
        slow.log.clear();
        lean.log.clear();
        act(*fast.t);
        act(*slow.t);
        act(*lean.t);
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        ASSERT_EQ(fast.View(), slow.View());
        ASSERT_EQ(fast.t->RecNo(), slow.t->RecNo());
        ASSERT_EQ(fast.t->Bof(), slow.t->Bof());
        ASSERT_EQ(fast.t->Eof(), slow.t->Eof());
        ASSERT_EQ(fast.log, slow.log);
        ASSERT_EQ(lean.View(), slow.View());
        ASSERT_EQ(lean.t->RecNo(), slow.t->RecNo());
        ASSERT_EQ(lean.log, slow.log);
        if (!sortKeys.empty()) ExpectOrdered(*slow.t, sortKeys, options);
    }
}

} // namespace
} // namespace tally::test
