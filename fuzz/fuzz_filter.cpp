// Feeds arbitrary bytes as a filter text to a small table of every sortable field kind. The first byte
// picks options: bit 0 the case-insensitive filter option, bit 1 a sort by the first field the text
// names, bit 2 descending order, bit 3 a case-insensitive sort, bit 4 a reload of the table with the
// filter on. The engine may refuse the text with its own errors; anything else is a finding, and so is
// a view that breaks these rules:
// - the filtered view keeps store order before a sort;
// - a sorted view is in order;
// - the filter search without the filter on finds exactly the records of the filtered view.
#include "engine/TallyCursor.h"
#include "engine/TallyError.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace tally;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::vector<TTallyFieldDef>& Defs() {
    static const std::vector<TTallyFieldDef> defs = [] {
        return std::vector<TTallyFieldDef>{
            FieldDef("Code", '9'),  FieldDef("Name", 's', 40), FieldDef("Qty", 'i'),
            FieldDef("Price", 'f'), FieldDef("Active", 'b'),   FieldDef("Opened", 'd'),
            FieldDef("Stamp", 't'), FieldDef("Big", 'e'),      FieldDef("Small", 'l'),
            FieldDef("Note", 'm'),  FieldDef("Left", '3'),     FieldDef("Cash", 'c'),
            FieldDef("At", 'v'),    FieldDef("Serial", 'a'),
        };
    }();
    return defs;
}

// Rows as text; empty texts leave the zero value (and a missing heap text).
const std::vector<std::vector<std::string>> kRows = {
    {"021000021", "FIRST NATIONAL", "120", "1.5", "true", "2024-01-31", "2024-01-31 10:00:00", "9000000000",
     "-3", "memo text", "abc", "12.25", "08:30:00", "1"},
    {"011000015", "First Bank", "40", "2", "false", "1999-12-31", "", "-1", "7", "", "ABC", "0", "", "2"},
    {"021000089", "O'Brien \"Savings\"", "-7", "-0.5", "true", "", "2000-02-29 23:59:59", "0", "0", "x", "",
     "-3", "23:59:59", "3"},
    {"", "", "", "", "", "", "", "", "", "", "", "", "", "4"},
    {"121000248", "alpha bank", "0", "1e300", "false", "0001-01-01", "9999-12-31 00:00:00", "42", "-32768",
     "\xE9t\xE9", "\xC9T", "7", "00:00:01", "5"},
    {"021*?_%", "*wild%_?", "2147483647", "0.000001", "true", "2024-02-29", "1970-01-01 00:00:00", "-9",
     "32767", "GROUP BY", "x y", "1", "12:00:00", "6"},
    {"031000053", "first bank", "-2147483648", "3", "false", "1900-03-01", "", "7", "1", "Left", "'", "2", "",
     "7"},
};

std::vector<uint8_t> MakeImage() {
    TTallyCursor store;
    store.DefineFields(Defs());
    TFormatSettings fs;
    for (const auto& row : kRows) {
        TTallyRecord* rec = store.AppendRecord();
        for (size_t i = 0; i < row.size() && i < store.Fields().size(); ++i) {
            const TTallyField& f = store.Fields()[i];
            if (row[i].empty()) continue;
            if (f.FieldType == vftShortString || f.FieldType == vftString)
                store.StoreText(*rec, static_cast<int>(i), row[i]);
            else if (f.FieldType == vftMemo)
                store.StoreBlob(*rec, static_cast<int>(i), row[i].data(),
                                static_cast<uint32_t>(row[i].size()));
            else
                store.StoreParsed(*rec, static_cast<int>(i), row[i], fs);
        }
    }
    TTallyStream s;
    store.SaveToStream(s);
    return std::move(s.Bytes);
}

// The first word of the text that names a field of the table, if any.
std::string NamedField(const std::string& text, const TTallyDataset& t) {
    size_t i = 0;
    while (i < text.size()) {
        auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
        while (i < text.size() && !word(text[i]))
            ++i;
        size_t j = i;
        while (j < text.size() && word(text[j]))
            ++j;
        if (j > i) {
            const std::string w = text.substr(i, j - i);
            if (t.FindField(w)) return w;
        }
        i = j;
    }
    return {};
}

// A fresh table per input over the same image, so that destroying a table with its filter prepared is
// covered too.
struct Fixture {
    TTallyStream image;
    TTallyTable table{"Fuzz"};
    explicit Fixture(const std::vector<uint8_t>& bytes) {
        image.Bytes = bytes;
        table.SetLoadMode(lmStream);
        table.SetLoadStream(&image);
        table.SetReadOnly(true);
        table.Open();
    }
};

// The view as record references.
std::vector<const TTallyRecord*> View(const TTallyDataset& t) {
    std::vector<const TTallyRecord*> v;
    for (int i = 0; i < t.RecordCount(); ++i)
        v.push_back(t.ViewRecord(i));
    return v;
}

void Run(TTallyTable& t, TTallyStream& image, uint8_t options, const std::string& text) {
    t.SetFilterCaseInsensitive(options & 1);
    t.SetFilter(text);
    t.SetFiltered(true);
    if (options & 16) {
        // Reloading the table replaces the descriptors the prepared filter referred to.
        t.Close();
        image.Position = 0;
        t.Open();
    }
    const std::vector<const TTallyRecord*> passing = View(t);
    Check(passing.size() <= kRows.size());
    Check(passing.empty() ? t.RecNo() == 0 : t.RecNo() == 1);
    // Before any sort the view keeps store order.
    const auto& records = t.Store()->Records();
    Check(std::is_sorted(passing.begin(), passing.end(), [&](const TTallyRecord* a, const TTallyRecord* b) {
        return std::find(records.begin(), records.end(), a) < std::find(records.begin(), records.end(), b);
    }));

    if (options & 2) {
        const std::string field = NamedField(text, t);
        if (!field.empty()) {
            const unsigned sort =
                ((options & 4) ? vsoDescendSort : 0u) | ((options & 8) ? vsoCaseInsensitive : 0u);
            t.SetSortOptions(sort);
            t.SetIndexFieldNames(field);
            Check(t.RecordCount() == static_cast<int>(passing.size()));
            const TTallyField& f = t.Store()->Fields()[static_cast<size_t>(t.Store()->FindField(field))];
            for (int i = 1; i < t.RecordCount(); ++i) {
                int r = CompareValues(t.ViewRecord(i - 1)->Data + f.Offset, t.ViewRecord(i)->Data + f.Offset,
                                      f, (sort & vsoCaseInsensitive) != 0);
                if (sort & vsoDescendSort) r = -r;
                Check(r <= 0);
            }
        }
    }

    // The filter search walks the unfiltered view and stops at each passing record in turn: it must
    // find exactly the records of the filtered view, in the order of the unfiltered one.
    t.SetFiltered(false);
    const std::vector<const TTallyRecord*> all = View(t);
    std::vector<const TTallyRecord*> expected;
    for (const TTallyRecord* r : all)
        if (std::find(passing.begin(), passing.end(), r) != passing.end()) expected.push_back(r);
    Check(expected.size() == passing.size());
    std::vector<const TTallyRecord*> found;
    for (bool more = t.FindFirst(); more; more = t.FindNext()) {
        Check(found.size() < all.size());
        found.push_back(t.GetBookmark());
    }
    Check(found == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> bytes = MakeImage();
    if (size == 0) return 0;
    Fixture fx(bytes);
    const uint8_t options = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        Run(fx.table, fx.image, options, text);
    } catch (const ETallyError&) {
    } catch (const EMaskError&) {
    } catch (const EConvertError&) {
    }
    return 0;
}
