// Short call sequences that once left the engine wrong: the sorted mark after edits and inserts, new
// records placed in order, saves that sort the store under views that read it, stores that outlive the
// datasets over them, filters tested while reading, moves that post a pending edit, and NaN in a sort
// field.
#include "engine/TallyConst.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace tally;
using tally::test::Column;
using tally::test::ErrorOf;
using tally::test::MakeImage;
using tally::test::OpenTable;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

const std::vector<TTallyFieldDef> kNS = {FieldDef("N", 'i'), FieldDef("S", '9')};

// N = 10, 20, ... 70 with S = a, b, ... g, as a writable table.
struct Tens : OpenTable {
    Tens() : OpenTable(kNS, Rows()) { table->SetReadOnly(false); }
    static std::vector<Strings> Rows() {
        std::vector<Strings> rows;
        for (int i = 1; i <= 7; ++i)
            rows.push_back({std::to_string(10 * i), std::string(1, char('a' + i - 1))});
        return rows;
    }
};

void SetN(TTallyDataset& ds, int64_t n) {
    ds.Edit();
    ds.FieldByName("N").SetAsInteger(n);
    ds.Post();
}

// Every value the view shows is found by both key searches, at a record that holds it.
void ExpectEveryValueFound(TTallyDataset& ds) {
    for (const std::string& v : Column(ds, "N")) {
        SCOPED_TRACE("N = " + v);
        ASSERT_TRUE(ds.FindByFields("N", v, true));
        EXPECT_EQ(ds.FieldByName("N").AsString(), v);
        ASSERT_TRUE(ds.LocateByKey("N", TVariant(int64_t(std::stoll(v))), 0));
        EXPECT_EQ(ds.FieldByName("N").AsString(), v);
    }
}

// Table files of a test's own in a fresh folder.
class CallSequenceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("tellary-calls-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Write(const std::string& file, const std::vector<TTallyFieldDef>& defs,
                      const std::vector<Strings>& rows) {
        TTallyStream s = MakeImage(defs, rows);
        std::ofstream(dir_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.Bytes.data()), std::streamsize(s.Bytes.size()));
        return (dir_ / file).string();
    }
    fs::path dir_;
};

std::unique_ptr<TTallyTable> CloneOf(TTallyTable& source, const std::string& name) {
    auto c = std::make_unique<TTallyTable>(name);
    c->SetLoadMode(lmClone);
    c->SetCloneSource(&source);
    return c;
}

} // namespace

// A posted edit that moves a record's sort key leaves the view out of order: searches must then scan.
// An edit that keeps the key (also one that puts back an earlier value after a re-sort) changes nothing
// of that, and an edit that moves the key back to where a re-sort left it is judged by the values the
// view was ordered by, not by those of the first change.
TEST(CallSequence, AnEditThatMovesTheSortKeyEndsTheSearchByHalves) {
    Tens t;
    t->SetIndexFieldNames("N");
    t->Open();
    t->First();
    t->Edit();
    t->FieldByName("S").SetAsString("z");
    t->Post();
    EXPECT_TRUE(t->SortedMark()) << "the key did not change";

    SetN(*t, 65); // 10 -> 65, still at the top of the view
    EXPECT_FALSE(t->SortedMark());
    EXPECT_EQ(Column(*t, "N"), (Strings{"65", "20", "30", "40", "50", "60", "70"}));
    ExpectEveryValueFound(*t);
    t->SetRecNo(4);
    SetN(*t, 5);
    ExpectEveryValueFound(*t);

    // Re-sorted, the record first edited away from 10 sits at 65's place; setting it back to 10 moves it.
    t->SetSortOptions(0);
    EXPECT_TRUE(t->SortedMark());
    ASSERT_TRUE(t->FindByFields("N", "65", true));
    SetN(*t, 10);
    EXPECT_FALSE(t->SortedMark());
    ExpectEveryValueFound(*t);
}

// With vsoInsertInOrder a posted new record goes before the first record that does not order before it,
// in either direction; without it, it stays at the end and the view is no longer known to be ordered.
TEST(CallSequence, NewRecordsArePlacedInOrderWhenAsked) {
    struct Case {
        unsigned options;
        int64_t value;
        Strings order;
        int recNo;
    };
    const std::vector<Case> cases = {
        {vsoInsertInOrder, 35, {"10", "20", "30", "35", "40", "50", "60", "70"}, 4},
        {vsoInsertInOrder, 40, {"10", "20", "30", "40", "40", "50", "60", "70"}, 4},
        {vsoInsertInOrder, 5, {"5", "10", "20", "30", "40", "50", "60", "70"}, 1},
        {vsoInsertInOrder, 99, {"10", "20", "30", "40", "50", "60", "70", "99"}, 8},
        {vsoInsertInOrder | vsoDescendSort, 35, {"70", "60", "50", "40", "35", "30", "20", "10"}, 5},
        {0, 35, {"10", "20", "30", "40", "50", "60", "70", "35"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " " + std::to_string(c.value));
        Tens t;
        t->SetIndexFieldNames("N");
        t->SetSortOptions(c.options);
        t->Open();
        t->Append();
        t->FieldByName("N").SetAsInteger(c.value);
        t->Post();
        EXPECT_EQ(Column(*t, "N"), c.order);
        EXPECT_EQ(t->RecNo(), c.recNo);
        EXPECT_EQ(t->FieldByName("N").AsInteger(), c.value);
        ExpectEveryValueFound(*t);
    }
    // A case-insensitive order places the new record by that order.
    OpenTable t({FieldDef("S", '9')}, {{"Apple"}, {"banana"}, {"Cherry"}});
    t->SetReadOnly(false);
    t->SetIndexFieldNames("S");
    t->SetSortOptions(vsoInsertInOrder | vsoCaseInsensitive);
    t->Open();
    t->Append();
    t->FieldByName("S").SetAsString("cat");
    t->Post();
    EXPECT_EQ(Column(*t, "S"), (Strings{"Apple", "banana", "cat", "Cherry"}));
    EXPECT_EQ(t->RecNo(), 3);
}

// A save that sorts the store moves no dataset off its record, also one whose view reads the store's
// own list.
TEST_F(CallSequenceFiles, ASaveThatSortsTheStoreKeepsEveryCurrentRecord) {
    const std::string path = Write("k.dat", {FieldDef("K", '5')}, {{"c"}, {"a"}, {"b"}});
    TTallyTable s("S");
    s.SetTableName(path);
    s.SetIndexFieldNames("K");
    s.SetSaveOptions(savSortOnIndex);
    s.Open();
    auto c = CloneOf(s, "C");
    c->Open();
    ASSERT_TRUE(c->LocateByKey("K", TVariant(std::string("a")), 0));
    ASSERT_TRUE(s.LocateByKey("K", TVariant(std::string("c")), 0));
    s.Edit();
    s.FieldByName("K").SetAsString("e");
    s.SaveChanges();
    EXPECT_EQ(c->FieldByName("K").AsString(), "a");
    EXPECT_EQ(s.FieldByName("K").AsString(), "e");
    EXPECT_EQ(Column(*c, "K"), (Strings{"a", "b", "e"})); // the store's new order
    TTallyTable check("Check");
    check.SetTableName(path);
    check.Open();
    EXPECT_EQ(Column(check, "K"), (Strings{"a", "b", "e"}));
}

// A closed clone holds nothing of its source's store: closing and reopening the source releases the old
// store's user data there and then.
TEST_F(CallSequenceFiles, AClosedCloneLetsItsSourceStoreGo) {
    const std::string path = Write("k.dat", {FieldDef("K", '5')}, {{"a"}, {"b"}});
    int released = 0;
    TTallyTable s("S");
    s.SetTableName(path);
    s.OnDestroyRecordData = [&](TTallyDataset&, void*) { ++released; };
    s.Open();
    auto c = CloneOf(s, "C");
    c->Open();
    static int data;
    s.Store()->SetUserData(*s.Store()->Records()[0], &data);
    c->Close();
    EXPECT_EQ(c->Store(), nullptr);
    s.Close();
    s.Open();
    EXPECT_EQ(released, 1);
    c->Open();
    EXPECT_EQ(c->Store(), s.Store());
}

// A store never calls back into a dataset that has gone: a source that goes closes every clone over
// its store, clones of clones too, and releases the store's user data while it is still there.
TEST_F(CallSequenceFiles, AStoreGoesWithTheDatasetThatLoadedIt) {
    const std::string path = Write("k.dat", {FieldDef("K", '5')}, {{"a"}, {"b"}});
    for (int depth = 1; depth <= 2; ++depth) {
        SCOPED_TRACE(depth);
        int released = 0;
        auto s = std::make_unique<TTallyTable>("S");
        s->SetTableName(path);
        s->OnDestroyRecordData = [&](TTallyDataset& ds, void*) {
            EXPECT_EQ(ds.Name(), "S");
            ++released;
        };
        s->Open();
        auto c1 = CloneOf(*s, "C1");
        c1->Open();
        std::unique_ptr<TTallyTable> c2;
        if (depth == 2) {
            c2 = CloneOf(*c1, "C2");
            c2->Open();
        }
        static int data[2];
        TTallyCursor* store = s->Store();
        store->SetUserData(*store->Records()[0], &data[0]);
        store->SetUserData(*store->Records()[1], &data[1]);
        s.reset();
        EXPECT_EQ(released, 2);
        EXPECT_FALSE(c1->Active());
        EXPECT_EQ(c1->Store(), nullptr);
        if (c2) {
            EXPECT_FALSE(c2->Active());
            EXPECT_EQ(c2->Store(), nullptr);
        }
        c2.reset();
        c1.reset();
        EXPECT_EQ(released, 2);
    }
}

// A filter tested while the table is read raises where the whole filter raises: conditions are taken
// in order, so a later condition's byte test may not drop a record an earlier one raises on.
TEST(CallSequence, FilteringWhileReadingRaisesAsTheWholeFilterDoes) {
    const std::vector<TTallyFieldDef> defs = {FieldDef("Ft", 't'), FieldDef("Fs", '5')};
    const std::vector<Strings> rows = {{"", "a"}, {"2020-01-02", "b"}};
    const std::vector<std::string> filters = {"Ft like '*' and Fs = 'b'", "Ft like '*' and Fs like 'b*'"};
    for (const std::string& filter : filters) {
        SCOPED_TRACE(filter);
        std::string errors[2];
        for (int viewOnly = 0; viewOnly < 2; ++viewOnly) {
            OpenTable t(defs, rows);
            t->SetFilter(filter);
            t->SetFiltered(true);
            t->SetLoadViewOnly(viewOnly == 1);
            errors[viewOnly] = ErrorOf([&] { t->Open(); });
        }
        EXPECT_NE(errors[0], "(no error)");
        EXPECT_EQ(errors[1], errors[0]);
    }
    // A narrower filter that may raise is tested over the store, as the whole filter is.
    OpenTable t(defs, {{"2020-01-02", "b"}, {"", "a"}, {"2020-01-03", "b"}});
    t->SetIndexFieldNames("Fs");
    t->SetSortOptions(vsoDescendSort);
    t->SetFilter("Fs like '*'");
    t->SetFiltered(true);
    t->Open();
    const std::string error = ErrorOf([&] { t->SetFilter("Fs like '*' and Ft like '2*'"); });
    EXPECT_NE(error, "(no error)");
    // The view holds the records accepted before the one that raised, in store order.
    ASSERT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->DisplayTextAt(0, 0), "2020-01-02");
}

// Every move posts a pending edit first, also one that does not move.
TEST(CallSequence, EveryMovePostsAPendingEditEvenAtTheEnds) {
    struct Case {
        const char* name;
        std::function<void(TTallyDataset&)> place; // where the edit is made
        std::function<void(TTallyDataset&)> move;
    };
    const std::vector<Case> cases = {
        {"Next on the last", [](TTallyDataset& d) { d.Last(); }, [](TTallyDataset& d) { d.Next(); }},
        {"Prior on the first", [](TTallyDataset& d) { d.First(); }, [](TTallyDataset& d) { d.Prior(); }},
        {"RecNo to itself", [](TTallyDataset& d) { d.SetRecNo(3); }, [](TTallyDataset& d) { d.SetRecNo(3); }},
        {"First on the first", [](TTallyDataset& d) { d.First(); }, [](TTallyDataset& d) { d.First(); }},
        {"Last on the last", [](TTallyDataset& d) { d.Last(); }, [](TTallyDataset& d) { d.Last(); }},
        {"bookmark not in view", [](TTallyDataset& d) { d.First(); },
         [](TTallyDataset& d) { d.GotoBookmark(nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tens t;
        t->Open();
        c.place(*t);
        t->Edit();
        t->FieldByName("S").SetAsString("zz");
        c.move(*t);
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->ChangeCount(), 1);
        EXPECT_EQ(t->FieldByName("S").AsString(), "zz");
    }
    // An insert into an empty view is posted by a move as well.
    OpenTable t(kNS, {});
    t->SetReadOnly(false);
    t->Open();
    t->Append();
    t->FieldByName("N").SetAsInteger(1);
    t->Next();
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(t->RecordCount(), 1);
}

// NaN has one place in the order, before every number: every sort path, the searches and the filter
// agree on it.
TEST(CallSequence, NaNSortsBeforeEveryNumberOnEveryPath) {
    for (bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        OpenTable t({FieldDef("F", 'f'), FieldDef("I", 'i')},
                    {{"3", "0"}, {"1", "1"}, {"0", "2"}, {"2", "3"}, {"0", "4"}, {"-1", "5"}});
        t->SetReadOnly(false);
        t->SetKeepSortOrders(keep);
        t->Open();
        for (int recNo : {3, 5}) {
            t->SetRecNo(recNo);
            t->Edit();
            t->FieldByName("F").SetAsFloat(std::nan(""));
            t->Post();
        }
        auto order = [&] {
            std::string s;
            for (int i = 0; i < t->RecordCount(); ++i) {
                t->SetRecNo(i + 1);
                const double f = t->FieldByName("F").AsFloat();
                s += std::isnan(f) ? std::string("N") : std::to_string(int(f));
                s += ' ';
            }
            return s;
        };
        t->SetIndexFieldNames("F");
        EXPECT_EQ(order(), "N N -1 1 2 3 ");
        for (const char* v : {"-1", "1", "2", "3"}) {
            ASSERT_TRUE(t->FindByFields("F", v, true)) << v;
            EXPECT_EQ(t->FieldByName("F").AsString(), v);
        }
        t->SetSortOptions(vsoDescendSort);
        EXPECT_EQ(order(), "3 2 1 -1 N N ");
        for (const char* v : {"-1", "1", "2", "3"}) {
            ASSERT_TRUE(t->FindByFields("F", v, true)) << v;
            EXPECT_EQ(t->FieldByName("F").AsString(), v);
        }
        t->SetIndexFieldNames("F;I");
        t->SetSortOptions(0);
        EXPECT_EQ(order(), "N N -1 1 2 3 ");
        t->SetFilter("F = 1");
        t->SetFiltered(true);
        EXPECT_EQ(t->RecordCount(), 1);
        t->SetFilter("F < -1");
        EXPECT_EQ(t->RecordCount(), 2);
    }
}
