// Editing under sequences of calls: details unlinked while their master shows nothing, and searches
// that post a pending edit.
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

    // A range of the caller's own goes with the key slots at close.
    detail->SetMasterSource(nullptr);
    detail->SetKeyRange("1", "1");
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
