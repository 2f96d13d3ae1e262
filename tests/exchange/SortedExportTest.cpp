// A sorted export and the program's sort of an open table give one order: the keys' values in byte
// order, a missing text first, equal keys in the table's own order either way round. Checked over a
// generated table large enough for every way the sort takes (values coded when few are distinct, eight
// bytes at a time when many are), with the view reading the table's list and with a filtered view.
// The export of a large sorted view, read in batches in memory order, writes what the plain loop does.
#include "exchange/TableIo.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"

#include <algorithm>
#include <random>
#include <sstream>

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
                table.SetSortOptions(desc ? unsigned(vsoDescendSort) : 0u);
                table.SetIndexFieldNames(keys[k]);
                std::string viewed;
                ASSERT_TRUE(ViewCsv(table, nullptr, viewed));
                EXPECT_EQ(viewed, want)
                    << "program: " << keys[k] << " desc=" << desc << " filtered=" << filtered;
            }
        }
    }
}

// A sorted view over a large table is written a batch at a time, each batch read in the order of its
// records in memory. Forced on a small table here (and the batch made small), it must write what the
// plain loop writes, byte for byte, and fail where the plain loop fails: the same message, naming the
// same record, with the same text written before it.
TEST(SortedExport, BatchesInMemoryOrderWriteWhatThePlainLoopWrites) {
    const size_t n = 6000;
    // Two records have a date no cell can show: at view positions 5433 and 5435 sorted by Key, the later
    // one first in memory, so that a batch read in memory order meets it first.
    const int bad = 5433, bad2 = bad + 2;
    std::mt19937 rng(11);
    auto pick = [&](size_t k) { return size_t(rng() % k); };
    std::vector<int32_t> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = int32_t(i);
    std::shuffle(keys.begin(), keys.end(), rng); // the sorted view reads the records all over memory
    auto at = [&](int key) { return std::find(keys.begin(), keys.end(), key) - keys.begin(); };
    if (at(bad2) > at(bad)) std::swap(keys[size_t(at(bad))], keys[size_t(at(bad2))]);
    auto text = [&](size_t most) {
        static const char letters[] = "ABCDEFGH abc,\"\xE9\n";
        std::string t(pick(most + 1), 'A');
        for (char& ch : t)
            ch = pick(8) ? letters[pick(8)] : letters[pick(sizeof letters - 1)];
        return t;
    };
    auto save = [&](const std::string& file, bool withBad) {
        TTallyCursor c;
        c.DefineFields({FieldDef("Key", 'i'), FieldDef("Name", 'F'), FieldDef("Text", 's', 400),
                        FieldDef("Day", 'd'), FieldDef("Amount", 'f'), FieldDef("Flag", 'b'),
                        FieldDef("Big", 'e'), FieldDef("Small", 'l')});
        for (size_t i = 0; i < n; ++i) {
            TTallyRecord* r = c.AppendRecord();
            c.StoreNumber<int32_t>(*r, 0, keys[i]);
            c.StoreText(*r, 1, text(15));
            if (const std::string t = text(400); !t.empty()) c.StoreText(*r, 2, t);
            c.StoreNumber<int32_t>(
                *r, 3, withBad && (keys[i] == bad || keys[i] == bad2) ? -5 : int32_t(700000 + pick(100000)));
            c.StoreNumber<double>(*r, 4, double(pick(2000000)) / 7.0 - 1000.0);
            c.StoreNumber<int16_t>(*r, 5, int16_t(pick(2)));
            // Any 64-bit pattern: the product is taken unsigned, where it may wrap.
            c.StoreNumber<int64_t>(*r, 6, int64_t(uint64_t(rng()) * rng() - (uint64_t(1) << 40)));
            c.StoreNumber<int16_t>(*r, 7, int16_t(pick(60000)) - 30000);
        }
        std::string reason;
        ASSERT_TRUE(c.SaveToFile(file, 0, false, {}, reason)) << reason;
    };
    TScratchDir dir;
    const std::string good = dir.File("good.dat"), failing = dir.File("bad.dat");
    save(good, false);
    save(failing, true);

    // What went to the stream, and the message of a failure.
    auto run = [](const std::string& file, const TExportOptions& o) {
        std::ostringstream os;
        std::string error;
        try {
            ExportCsvTo(file, o, os);
        } catch (const std::exception& e) {
            error = e.what();
        }
        return std::make_pair(os.str(), error);
    };
    for (const char* sort : {"Key", "Name"}) {
        for (bool desc : {false, true}) {
            TExportOptions plain;
            plain.Sort = sort;
            plain.Descending = desc;
            const auto wantGood = run(good, plain), wantBad = run(failing, plain);
            ASSERT_EQ(wantGood.second, "");
            ASSERT_GT(wantGood.first.size(), size_t(1) << 20); // more than one stretch of output
            ASSERT_NE(wantBad.second, "");
            if (std::string(sort) == "Key") {
                EXPECT_NE(wantBad.second.find("record " + std::to_string(desc ? int(n) - bad2 : bad + 1)),
                          std::string::npos)
                    << wantBad.second;
            }
            for (size_t batch : {size_t(1), size_t(7), size_t(100), size_t(1000), size_t(1) << 18}) {
                TExportOptions batched = plain;
                batched.AddressOrderFrom = 0;
                batched.AddressOrderBatch = batch;
                EXPECT_TRUE(run(good, batched) == wantGood) << sort << " desc=" << desc << " batch=" << batch;
                const auto gotBad = run(failing, batched);
                EXPECT_EQ(gotBad.second, wantBad.second) << sort << " desc=" << desc << " batch=" << batch;
                EXPECT_TRUE(gotBad.first == wantBad.first)
                    << sort << " desc=" << desc << " batch=" << batch << ": " << gotBad.first.size()
                    << " bytes, " << wantBad.first.size() << " wanted";
            }
        }
    }
}
