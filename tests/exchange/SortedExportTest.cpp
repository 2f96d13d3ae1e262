// A sorted export and the program's sort of an open table give one order: the keys' values in byte
// order, a missing text first, equal keys in the table's own order either way round. Checked over a
// generated table large enough for every way the sort takes (values coded when few are distinct, eight
// bytes at a time when many are), with the view reading the table's list and with a filtered view.
#include "exchange/TableIo.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"

#include <algorithm>
#include <random>

using namespace exchange;
using namespace exchange::test;
using namespace tally;

TEST(SortedExport, OneOrderWhicheverWayTheSortGoes) {
    const char* const keys[] = {"ShortFew", "ShortMany", "TextFew", "TextMany"};
    TTallyCursor c;
    c.DefineFields({FieldDef("ShortFew", 'F'), FieldDef("ShortMany", 'F'), FieldDef("TextFew", 's', 60),
                    FieldDef("TextMany", 's', 60), FieldDef("N", 'i')});
    std::mt19937 rng(5);
    auto pick = [&](size_t n) { return size_t(rng() % n); };
    // Few values share long beginnings, so that equal first bytes are common; many values are random.
    const std::vector<std::string> few = {
        "FIRST NATIONAL BANK", "FIRST NATIONAL BANK OF A", "FIRST", "", "FIRST NATIONAL BANL", "CITY BANK",
        "CITY BANK\xE9",       "FIRST NATIONAL BAN",       "Z"};
    auto many = [&] {
        std::string t(1 + pick(14), 'A');
        for (char& ch : t)
            ch = char('A' + pick(4)); // few letters: long common beginnings
        return t;
    };
    const size_t n = 5000;
    std::vector<std::vector<std::string>> values(n); // each record's key values, "\x01missing" if none
    for (size_t i = 0; i < n; ++i) {
        TTallyRecord* r = c.AppendRecord();
        std::string shortFew = few[pick(few.size())].substr(0, 15);
        std::string textFew = pick(10) ? few[pick(few.size())] : "\x01missing";
        std::string textMany = pick(10) ? many() : "\x01missing";
        const std::string shortMany = many();
        c.StoreText(*r, 0, shortFew);
        c.StoreText(*r, 1, shortMany);
        if (textFew != "\x01missing" && !textFew.empty()) c.StoreText(*r, 2, textFew);
        if (textFew.empty()) textFew = "\x01missing"; // an empty heap text is stored as none
        if (textMany != "\x01missing") c.StoreText(*r, 3, textMany);
        c.StoreNumber<int32_t>(*r, 4, int32_t(pick(100)));
        values[i] = {shortFew, shortMany, textFew, textMany};
    }
    TScratchDir dir;
    const std::string file = dir.File("t.dat");
    std::string reason;
    ASSERT_TRUE(c.SaveToFile(file, 0, false, {}, reason)) << reason;

    // The rows in the table's order, as the unsorted export writes them.
    const auto plain = RunTool({"export", file});
    ASSERT_EQ(plain.Code, 0) << plain.Err;
    const std::string header = plain.Out.substr(0, plain.Out.find('\n') + 1);
    std::vector<std::string> rows;
    for (size_t at = header.size(); at < plain.Out.size();) {
        const size_t end = plain.Out.find('\n', at) + 1;
        rows.push_back(plain.Out.substr(at, end - at));
        at = end;
    }
    ASSERT_EQ(rows.size(), n);
    std::vector<int> numbers(n);
    for (size_t i = 0; i < n; ++i)
        numbers[i] = std::stoi(rows[i].substr(rows[i].rfind(',') + 1));

    for (size_t k = 0; k < std::size(keys); ++k) {
        for (bool desc : {false, true}) {
            for (bool filtered : {false, true}) {
                std::vector<size_t> order;
                for (size_t i = 0; i < n; ++i)
                    if (!filtered || numbers[i] < 50) order.push_back(i);
                // A missing text ("\x01...") sorts before every stored one, as no stored text starts so.
                auto less = [&](size_t a, size_t b) {
                    const std::string &x = values[a][k], &y = values[b][k];
                    return std::lexicographical_compare(
                        x.begin(), x.end(), y.begin(), y.end(),
                        [](char p, char q) { return uint8_t(p) < uint8_t(q); });
                };
                std::stable_sort(order.begin(), order.end(),
                                 [&](size_t a, size_t b) { return desc ? less(b, a) : less(a, b); });
                std::string want = header;
                for (size_t i : order)
                    want += rows[i];

                std::vector<std::string> args = {"export", file, "--sort", keys[k]};
                if (desc) args.push_back("--descending");
                if (filtered) args.insert(args.end(), {"--filter", "N < 50"});
                const auto exported = RunTool(args);
                ASSERT_EQ(exported.Code, 0) << exported.Err;
                EXPECT_EQ(exported.Out, want) << keys[k] << " desc=" << desc << " filtered=" << filtered;

                // The program's sort keeps what it computed, for the next click on the title.
                TTallyTable table;
                table.SetTableName(file);
                table.SetReadOnly(true);
                table.Open();
                if (filtered) {
                    table.SetFilter("N < 50");
                    table.SetFiltered(true);
                }
                table.SetSortOptions(desc ? vsoDescendSort : 0);
                table.SetIndexFieldNames(keys[k]);
                std::string viewed;
                ASSERT_TRUE(ViewCsv(table, nullptr, viewed));
                EXPECT_EQ(viewed, want)
                    << "program: " << keys[k] << " desc=" << desc << " filtered=" << filtered;
            }
        }
    }
}
