// Editing under sequences of calls: details unlinked while their master shows nothing, searches that
// post a pending edit, clones and their source editing, cancelling, saving and refreshing one store,
// a new password as a change to save, and texts too long for their field.
#include "engine/TallyConst.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace tally;
using tally::test::Column;
using tally::test::ErrorOf;
using tally::test::MakeImage;
namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// Each test works on table files of its own in a fresh folder.
class EditSequence : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("tellary-seq-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        TTallySession::Instance().ClearPasswords();
    }
    void TearDown() override {
        fs::remove_all(dir_);
        TTallySession::Instance().ClearPasswords();
    }

    std::string Write(const std::string& file, const std::vector<TTallyFieldDef>& defs,
                      const std::vector<Strings>& rows) {
        TTallyStream s = MakeImage(defs, rows);
        std::ofstream(dir_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.Bytes.data()), std::streamsize(s.Bytes.size()));
        return (dir_ / file).string();
    }
    // A table component for a file (not yet open).
    static std::unique_ptr<TTallyTable> Table(const std::string& path, const std::string& name) {
        auto t = std::make_unique<TTallyTable>(name);
        t->SetTableName(path);
        return t;
    }
    static std::unique_ptr<TTallyTable> Clone(TTallyTable& source, const std::string& name) {
        auto c = std::make_unique<TTallyTable>(name);
        c->SetLoadMode(lmClone);
        c->SetCloneSource(&source);
        return c;
    }
    // A field's column as a fresh reader of the file sees it.
    static Strings FileColumn(const std::string& path, const std::string& field) {
        TTallyTable check("K");
        check.SetTableName(path);
        check.Open();
        return Column(check, field);
    }
    fs::path dir_;
};

const std::vector<TTallyFieldDef> kKN = {FieldDef("K", '5'), FieldDef("N", 'i')};
const std::vector<Strings> kKNRows = {{"a", "1"}, {"b", "2"}, {"c", "3"}};

// Moves to the record whose K is `key`.
void Goto(TTallyDataset& ds, const std::string& key) {
    ASSERT_TRUE(ds.LocateByKey("K", TVariant(key), 0)) << key;
}

void SetN(TTallyDataset& ds, const std::string& key, int64_t n, bool post = true) {
    Goto(ds, key);
    ds.Edit();
    ds.FieldByName("N").SetAsInteger(n);
    if (post) ds.Post();
}

} // namespace

// A detail whose link goes while its master shows no record is no longer restricted, also after it
// closes and opens again; with the link kept, it follows the master again once there is a record.
TEST_F(EditSequence, DetailUnlinkedWhileTheMasterShowsNothingShowsEveryRecord) {
    const std::string m = Write("m.dat", {FieldDef("Id", 'i')}, {{"1"}, {"2"}});
    const std::string d =
        Write("d.dat", {FieldDef("MId", 'i'), FieldDef("Item", '5')}, {{"1", "x"}, {"2", "y"}, {"1", "z"}});
    struct Case {
        const char* name;
        std::function<void(TTallyTable& master)> emptyMaster;
        std::function<void(TTallyTable& detail)> unlink;
    };
    auto close = [](TTallyTable& master) { master.Close(); };
    auto filterOut = [](TTallyTable& master) {
        master.SetFilter("Id = 9");
        master.SetFiltered(true);
    };
    auto noSource = [](TTallyTable& detail) { detail.SetMasterSource(nullptr); };
    auto noFields = [](TTallyTable& detail) { detail.SetMasterFields(""); };
    const std::vector<Case> cases = {{"closed, no source", close, noSource},
                                     {"closed, no fields", close, noFields},
                                     {"filtered out, no source", filterOut, noSource},
                                     {"filtered out, no fields", filterOut, noFields},
                                     {"on a record, no source", [](TTallyTable&) {}, noSource}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto master = Table(m, "M");
        auto detail = Table(d, "D");
        TTallyDataSource ms(master.get());
        detail->SetRangeFieldNames("MId");
        detail->SetMasterSource(&ms);
        detail->SetMasterFields("Id");
        master->Open();
        detail->Open();
        EXPECT_EQ(Column(*detail, "Item"), (Strings{"x", "z"}));
        c.emptyMaster(*master);
        c.unlink(*detail);
        EXPECT_EQ(Column(*detail, "Item"), (Strings{"x", "y", "z"}));
        EXPECT_FALSE(detail->RangeActive());
        detail->Close();
        detail->Open();
        EXPECT_EQ(Column(*detail, "Item"), (Strings{"x", "y", "z"}));
    }

    // Kept linked: a closed and reopened detail shows nothing without a master record, then follows.
    auto master = Table(m, "M");
    auto detail = Table(d, "D");
    TTallyDataSource ms(master.get());
    detail->SetRangeFieldNames("MId");
    detail->SetMasterSource(&ms);
    detail->SetMasterFields("Id");
    master->Open();
    detail->Open();
    master->Close();
    detail->Close();
    detail->Open();
    EXPECT_EQ(detail->RecordCount(), 0);
    master->Open();
    master->Next();
    EXPECT_EQ(Column(*detail, "Item"), (Strings{"y"}));

    // A range of the caller's own goes with the key slots at close, and survives a refresh.
    detail->SetMasterSource(nullptr);
    detail->SetKeyRange("1", "1");
    EXPECT_EQ(Column(*detail, "Item"), (Strings{"x", "z"}));
    detail->Refresh();
    EXPECT_EQ(Column(*detail, "Item"), (Strings{"x", "z"}));
    detail->Close();
    detail->Open();
    EXPECT_EQ(detail->RecordCount(), 3);
}

// Every search that moves posts a pending edit first, into the record that was edited.
TEST_F(EditSequence, SearchesPostAPendingEditFirst) {
    const std::string path = Write("s.dat", kKN, kKNRows);
    struct Case {
        const char* name;
        std::function<bool(TTallyDataset&)> search;
    };
    const std::vector<Case> cases = {
        {"FindByFields", [](TTallyDataset& t) { return t.FindByFields("K", "c", true); }},
        {"FindByFields onwards", [](TTallyDataset& t) { return t.FindByFields("K", "c", false); }},
        {"LocateByKey", [](TTallyDataset& t) { return t.LocateByKey("K", TVariant(std::string("c")), 0); }},
        {"LocateByKey array",
         [](TTallyDataset& t) { return t.LocateByKey("K", {TVariant(std::string("c"))}, 0); }},
        {"LocateByKey partial",
         [](TTallyDataset& t) {
             return t.LocateByKey("K", TVariant(std::string("C")), loCaseInsensitive | loPartialKey);
         }},
        {"FindLast", [](TTallyDataset& t) { return t.FindLast(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = Table(path, "T");
        t->Open();
        t->Edit();
        t->FieldByName("N").SetAsInteger(77);
        ASSERT_TRUE(c.search(*t));
        EXPECT_EQ(t->State(), dsBrowse);
        EXPECT_EQ(t->RecNo(), 3);
        EXPECT_EQ(t->FieldByName("K").AsString(), "c");
        EXPECT_EQ(t->FieldByName("N").AsInteger(), 3);
        t->Edit();
        t->FieldByName("N").SetAsInteger(30);
        t->Post();
        EXPECT_EQ(Column(*t, "N"), (Strings{"77", "2", "30"}));
        EXPECT_EQ(t->ChangeCount(), 2);
    }
    // A failed search posts as well.
    auto t = Table(path, "T");
    t->Open();
    t->Edit();
    t->FieldByName("N").SetAsInteger(77);
    EXPECT_FALSE(t->LocateByKey("K", TVariant(TNull{}), 0));
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Column(*t, "N"), (Strings{"77", "2", "3"}));
}

// A source and its clone edit the same store in every order; a cancel from either takes back every
// posted change, a commit from either makes them final, and a pending edit stays with its dataset.
TEST_F(EditSequence, SourceAndCloneCancelAndCommitOneStore) {
    const std::string path = Write("c.dat", kKN, kKNRows);
    using Step = std::function<void(TTallyTable & s, TTallyTable & c)>;
    struct Case {
        const char* name;
        Step steps;
    };
    const std::vector<Case> cases = {
        {"clone edits, source edits and cancels, clone posts",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(c, "b", 50, false);
             Goto(s, "b");
             s.Edit();
             s.Cancel();
             c.Post();
         }},
        {"source edits, clone edits, source cancels, clone posts",
         [](TTallyTable& s, TTallyTable& c) {
             Goto(s, "b");
             s.Edit();
             SetN(c, "b", 50, false);
             s.Cancel();
             c.Post();
         }},
        {"both post the same record",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(c, "b", 50);
             SetN(s, "b", 60);
         }},
        {"clone posts, source edits and cancels",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(c, "b", 50);
             Goto(s, "b");
             s.Edit();
             s.Cancel();
         }},
        {"clone inserts, source deletes",
         [](TTallyTable& s, TTallyTable& c) {
             c.Append();
             c.FieldByName("K").SetAsString("d");
             c.Post();
             Goto(s, "a");
             s.Delete();
         }},
        {"clone deletes what the source edited",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(s, "c", 9);
             Goto(c, "c");
             c.Delete();
         }},
    };
    for (const bool cancelBySource : {false, true}) {
        for (const Case& cs : cases) {
            SCOPED_TRACE(std::string(cs.name) + (cancelBySource ? ", source cancels" : ", clone cancels"));
            auto s = Table(path, "S");
            s->Open();
            auto c = Clone(*s, "C");
            c->Open();
            cs.steps(*s, *c);
            (cancelBySource ? *s : *c).CancelChanges();
            for (TTallyTable* t : {s.get(), c.get()}) {
                EXPECT_EQ(Column(*t, "K"), (Strings{"a", "b", "c"})) << t->Name();
                EXPECT_EQ(Column(*t, "N"), (Strings{"1", "2", "3"})) << t->Name();
                EXPECT_EQ(t->ChangeCount(), 0) << t->Name();
            }
            for (const TTallyRecord* r : s->Store()->Records())
                EXPECT_EQ(r->Status, rsUnchanged);
            c->Close();
        }
    }

    // A commit from either side is final for both; a pending edit elsewhere stays pending and keeps
    // its own way back.
    auto s = Table(path, "S");
    s->Open();
    auto c = Clone(*s, "C");
    c->Open();
    SetN(*c, "a", 10);
    SetN(*s, "b", 20, false);
    c->CommitChanges();
    EXPECT_EQ(c->ChangeCount(), 0);
    EXPECT_EQ(s->ChangeCount(), 1);
    EXPECT_EQ(s->State(), dsEdit);
    s->Post();
    c->CancelChanges();
    for (TTallyTable* t : {s.get(), c.get()}) {
        EXPECT_EQ(Column(*t, "N"), (Strings{"10", "2", "3"})) << t->Name();
        EXPECT_EQ(t->ChangeCount(), 0) << t->Name();
    }
    // What the clone posted is saved by the source, which made no change of its own.
    SetN(*c, "c", 30);
    EXPECT_EQ(s->ChangeCount(), 0);
    s->SaveChanges();
    EXPECT_EQ(c->ChangeCount(), 0);
    EXPECT_EQ(FileColumn(path, "N"), (Strings{"10", "2", "30"})) << "the store as it stands";
}

// Whatever the order of refreshes, reopening and edits, a clone shares its source's store and no save
// loses what another saved or posted.
TEST_F(EditSequence, ClonesFollowTheirSourceThroughRefresh) {
    using Step = std::function<void(TTallyTable & s, TTallyTable & c)>;
    struct Case {
        const char* name;
        Step before;         // then the source sets a to 100 and saves, the clone sets b to 200 and saves
        const char* cloneAt; // the clone's record after the steps
        const char* c;       // N of record c in the end
    };
    const std::vector<Case> cases = {
        {"source refreshed", [](TTallyTable& s, TTallyTable&) { s.Refresh(); }, "b", "3"},
        {"clone refreshed", [](TTallyTable&, TTallyTable& c) { c.Refresh(); }, "b", "3"},
        {"both refreshed",
         [](TTallyTable& s, TTallyTable& c) {
             c.Refresh();
             s.Refresh();
         },
         "b", "3"},
        {"clone reopened, source refreshed",
         [](TTallyTable& s, TTallyTable& c) {
             c.Close();
             s.Refresh();
             c.Open();
         },
         "a", "3"},
        {"clone posted c, source refreshed",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(c, "c", 300);
             s.Refresh();
         },
         "c", "300"},
        {"clone editing c, source refreshed",
         [](TTallyTable& s, TTallyTable& c) {
             SetN(c, "c", 300, false);
             s.Refresh();
         },
         "c", "300"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        const std::string path = Write("r.dat", kKN, kKNRows);
        auto s = Table(path, "S");
        s->SetUniqueFieldNames("K");
        s->Open();
        auto c = Clone(*s, "C");
        c->SetUniqueFieldNames("K");
        c->Open();
        Goto(*c, "b");
        cs.before(*s, *c);
        EXPECT_EQ(c->Store(), s->Store());
        EXPECT_EQ(c->FieldByName("K").AsString(), cs.cloneAt)
            << "the clone keeps its record by its unique values";
        EXPECT_EQ(c->ChangeCount(), 0);
        SetN(*s, "a", 100);
        s->SaveChanges();
        SetN(*c, "b", 200);
        c->SaveChanges();
        const Strings want = {"100", "200", cs.c};
        EXPECT_EQ(FileColumn(path, "N"), want);
        EXPECT_EQ(Column(*s, "N"), want);
        EXPECT_EQ(Column(*c, "N"), want);
        c->Close();
    }

    // A refresh that cannot read the file again closes the clones with their source.
    const std::string path = Write("gone.dat", kKN, kKNRows);
    auto s = Table(path, "S");
    s->Open();
    auto c = Clone(*s, "C");
    c->Open();
    fs::remove(path);
    EXPECT_NE(ErrorOf([&] { s->Refresh(); }), "(no error)");
    EXPECT_FALSE(s->Active());
    EXPECT_FALSE(c->Active());
}

// What one dataset over a store posts or deletes shows at once in the views of the others, each in
// its own order and filter, each keeping its current record and its pending edit.
TEST_F(EditSequence, PostsAndDeletesShowInEveryViewOverTheStore) {
    const std::string path = Write("v.dat", kKN, kKNRows);
    auto s = Table(path, "S");
    s->Open();
    s->SetSortOptions(vsoDescendSort);
    s->SetIndexFieldNames("N");
    auto c = Clone(*s, "C");
    c->Open();
    c->SetFilter("N < 10");
    c->SetFiltered(true);
    Goto(*c, "b");

    s->Append();
    s->FieldByName("K").SetAsString("d");
    s->FieldByName("N").SetAsInteger(4);
    s->Post();
    EXPECT_EQ(Column(*c, "K"), (Strings{"a", "b", "c", "d"}));
    EXPECT_EQ(c->FieldByName("K").AsString(), "b");
    SetN(*s, "a", 50);
    EXPECT_EQ(Column(*c, "K"), (Strings{"b", "c", "d"})) << "a no longer passes the clone's filter";
    EXPECT_EQ(c->FieldByName("K").AsString(), "b");

    Goto(*s, "c");
    c->Delete(); // b
    EXPECT_EQ(Column(*s, "K"), (Strings{"a", "d", "c"}));
    EXPECT_EQ(s->FieldByName("K").AsString(), "c");

    SetN(*c, "c", 5, false);
    Goto(*s, "d");
    s->Delete();
    EXPECT_EQ(c->State(), dsEdit);
    EXPECT_EQ(c->FieldByName("N").AsInteger(), 5);
    c->Post();
    EXPECT_EQ(Column(*c, "K"), (Strings{"c"}));
    EXPECT_EQ(Column(*s, "N"), (Strings{"50", "5"}));
    EXPECT_EQ(s->ChangeCount() + c->ChangeCount(), 5);
    s->CancelChanges();
    EXPECT_EQ(Column(*s, "K"), (Strings{"c", "b", "a"}));
    EXPECT_EQ(Column(*c, "K"), (Strings{"a", "b", "c"}));
    c->Close();
}

// Plain views over one store (no filter, order or range) read the store's list itself: each must
// still keep its own record, rows and bookmarks while the other appends, deletes (an inserted record
// leaves the store's list at once), cancels, commits and refreshes.
TEST_F(EditSequence, PlainViewsOverOneStoreKeepTheirRecords) {
    const std::string path = Write("p.dat", kKN, kKNRows);
    auto s = Table(path, "S");
    s->SetUniqueFieldNames("K");
    s->Open();
    auto c = Clone(*s, "C");
    c->SetUniqueFieldNames("K");
    c->Open();
    auto append = [&](TTallyDataset& ds, const std::string& k) {
        ds.Append();
        ds.FieldByName("K").SetAsString(k);
        ds.Post();
    };
    append(*s, "d");
    EXPECT_EQ(s->FieldByName("K").AsString(), "d");
    EXPECT_EQ(s->RecNo(), 4);
    Goto(*c, "c");
    const TBookmark atC = c->GetBookmark();
    append(*c, "e");
    EXPECT_EQ(Column(*s, "K"), (Strings{"a", "b", "c", "d", "e"}));
    Goto(*s, "d");
    s->Delete(); // inserted: purged from the store's list
    EXPECT_EQ(c->FieldByName("K").AsString(), "e");
    EXPECT_EQ(c->RecNo(), 4);
    EXPECT_TRUE(c->BookmarkValid(atC));
    c->GotoBookmark(atC);
    EXPECT_EQ(c->RecNo(), 3);
    Goto(*s, "a");
    s->Delete(); // an old record: only marked
    EXPECT_EQ(Column(*c, "K"), (Strings{"b", "c", "e"}));
    EXPECT_EQ(Column(*s, "K"), (Strings{"b", "c", "e"}));
    Goto(*c, "c");
    s->CancelChanges();
    EXPECT_EQ(Column(*s, "K"), (Strings{"a", "b", "c"}));
    EXPECT_EQ(c->FieldByName("K").AsString(), "c");
    EXPECT_EQ(c->RecNo(), 3);

    Goto(*s, "b");
    s->Delete();
    append(*c, "f");
    c->CommitChanges();
    EXPECT_EQ(Column(*s, "K"), (Strings{"a", "c", "f"}));
    EXPECT_EQ(Column(*c, "K"), (Strings{"a", "c", "f"}));
    Goto(*c, "f");
    s->Refresh(); // committed is not saved: the file's records again
    EXPECT_EQ(Column(*c, "K"), (Strings{"a", "b", "c"}));
    Goto(*c, "c");
    append(*s, "g");
    s->SaveChanges();
    s->Refresh();
    EXPECT_EQ(c->FieldByName("K").AsString(), "c");
    EXPECT_EQ(FileColumn(path, "K"), (Strings{"a", "b", "c", "g"}));
    c->Close();
}

// Setting another password on an open table is a change: the next save writes the image with it, a
// cancel takes it back, and setting the old one again leaves nothing to save.
TEST_F(EditSequence, ANewPasswordIsAChangeToSave) {
    const std::string path = Write("p.dat", kKN, kKNRows);
    TTallySession& session = TTallySession::Instance();
    auto opens = [&](const std::string& password) {
        session.ClearPasswords();
        TTallyTable t("O");
        t.SetTableName(path);
        t.SetPassword(password);
        const bool ok = ErrorOf([&] { t.Open(); }) == "(no error)";
        t.SetPassword("");
        return ok;
    };
    {
        auto t = Table(path, "T");
        t->Open();
        t->SetPassword("new");
        EXPECT_EQ(t->ChangeCount(), 1);
        t->SetPassword("");
        EXPECT_EQ(t->ChangeCount(), 0) << "the old password again is no change";
        t->SetPassword("new");
        t->CancelChanges();
        EXPECT_EQ(t->ChangeCount(), 0);
        EXPECT_EQ(t->Password(), "");
        t->SaveChanges();
        EXPECT_TRUE(opens("")) << "a cancelled password is not written";

        t->SetPassword("new");
        t->SaveChanges();
        EXPECT_EQ(t->ChangeCount(), 0);
        EXPECT_FALSE(opens(""));
        EXPECT_FALSE(opens("old"));
        EXPECT_TRUE(opens("new"));
        t->Close();
    }
    // Protected to protected, through a clone's save as well.
    auto t = Table(path, "T");
    t->SetPassword("new");
    t->Open();
    auto c = Clone(*t, "C");
    c->Open();
    t->SetPassword("newer");
    c->SaveChanges();
    EXPECT_EQ(t->ChangeCount(), 0);
    EXPECT_FALSE(opens("new"));
    EXPECT_TRUE(opens("newer"));
    t->SetPassword("newer"); // the same again: nothing to save
    EXPECT_EQ(t->ChangeCount(), 0);
    c->Close();
    t->SetPassword("");
}

// A text longer than its field holds is refused when it is set and when it is posted, as import
// refuses the cell; a key value is still cut to the field, so it finds the record holding the cut text.
TEST_F(EditSequence, TextsLongerThanTheirFieldAreRefused) {
    const std::string path = Write("l.dat",
                                   {FieldDef("Code", '5'), FieldDef("Note", 's', 60),
                                    FieldDef("Big", 's', 10000), FieldDef("Memo", 'm')},
                                   {{"abcde", "note", "", ""}});
    auto t = Table(path, "T");
    t->Open();
    struct Case {
        const char* field;
        size_t length;
        std::string error; // empty: taken
    };
    const std::vector<Case> cases = {
        {"Code", 5, ""},
        {"Code", 6, "T: field Code: text of 6 characters is longer than the field's 5"},
        {"Note", 60, ""},
        {"Note", 61, "T: field Note: text of 61 characters is longer than the field's 60"},
        {"Big", 8191, ""},
        {"Big", 9000,
         "T: field Big: text of 9000 characters is longer than the field's 8191 (the most a string field "
         "holds)"},
        {"Memo", 100000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.length));
        const std::string before = t->FieldByName(c.field).AsString();
        t->Edit();
        const std::string text(c.length, 'x');
        EXPECT_EQ(ErrorOf([&] { t->FieldByName(c.field).SetAsString(text); }),
                  c.error.empty() ? "(no error)" : c.error);
        t->Post();
        EXPECT_EQ(t->FieldByName(c.field).AsString(), c.error.empty() ? text : before);
    }
    // A default too long for what a string holds is refused at Post, and nothing is stored.
    t->FieldByName("Big").DefaultExpression = std::string(9000, 'd');
    t->Append();
    EXPECT_EQ(ErrorOf([&] { t->Post(); }),
              "T: Error saving new record: field Big: text of 9000 characters is "
              "longer than the field's 8191 (the most a string field holds)");
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 1);
    t->SaveChanges();
    EXPECT_EQ(FileColumn(path, "Big"), (Strings{std::string(8191, 'x')}));
    // Keys are cut, not refused.
    EXPECT_TRUE(t->FindByFields("Code", "xxxxxyz", true));
}
