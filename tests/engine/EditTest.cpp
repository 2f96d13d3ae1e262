// Editing tables: edit, cancel and post with their backups, inserting with the auto-increment counter,
// deleting, key violations, default values, the change count, saving to a file (and failing to),
// BLOB streams, refresh, databases, master-detail links and clones.
#include "engine/TallyConst.h"
#include "engine/TallyDates.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#ifndef _WIN32
#include <sys/resource.h>
#endif

using namespace tally;
using tally::test::Column;
using tally::test::ErrorOf;
using tally::test::MakeImage;
namespace fs = std::filesystem;

namespace {

// Reads a whole file into bytes, so a file can be compared byte for byte before and after a save.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test works on table files of its own in a fresh folder.
class Edit : public ::testing::Test {
  protected:
    // The folder is named after the running test, and anything left from an earlier run is removed
    // first, so each test starts in an empty folder of its own.
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("tellary-edit-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes a table file and returns a table component for it (not yet open).
    std::unique_ptr<TTallyTable> Table(const std::string& file, const std::vector<TTallyFieldDef>& defs,
                                       const std::vector<std::vector<std::string>>& rows,
                                       const std::string& name = "T") {
        // Builds the table image in memory with MakeImage and writes its bytes as the file; the
        // component only gets the path, so opening is left to the test.
        TTallyStream s = MakeImage(defs, rows);
        std::ofstream(dir_ / file, std::ios::binary)
            .write(reinterpret_cast<const char*>(s.Bytes.data()), std::streamsize(s.Bytes.size()));
        auto t = std::make_unique<TTallyTable>(name);
        t->SetTableName((dir_ / file).string());
        return t;
    }
    fs::path dir_;
};

// Four fields used by most tests: a '5' text, a 60-character 's' text, an 'm' memo and an 'i'
// integer. The rows leave every memo empty and the third note empty.
const std::vector<TTallyFieldDef> kPeople = {FieldDef("Code", '5'), FieldDef("Note", 's', 60),
                                             FieldDef("Memo", 'm'), FieldDef("N", 'i')};
const std::vector<std::vector<std::string>> kPeopleRows = {
    {"a", "first note", "", "1"}, {"b", "second note", "", "2"}, {"c", "", "", "3"}};

} // namespace

TEST_F(Edit, CancelRestoresHeapTextsAndCancelChangesUndoesAPost) {
    auto t = Table("p.dat", kPeople, kPeopleRows);
    std::vector<bool> told;
    // Records each flag the dataset reports, so the order of the reports can be checked at the
    // end.
    t->OnNeedToSaveChange = [&](TTallyDataset&, bool need) { told.push_back(need); };
    t->Open();
    t->Next();
    t->Edit();
    EXPECT_EQ(t->State(), dsEdit);
    t->FieldByName("Note").SetAsString("changed");
    t->FieldByName("Memo").SetAsString("memo text");
    t->FieldByName("N").SetAsInteger(20);
    EXPECT_EQ(t->FieldByName("Note").AsString(), "changed");
    EXPECT_EQ(t->DisplayTextAt(1, 1), "second note") << "the store is untouched until Post";
    t->Cancel();
    EXPECT_EQ(t->FieldByName("Note").AsString(), "second note");
    EXPECT_TRUE(t->FieldByName("Memo").IsNull());
    // A cancelled edit counts as no change.
    EXPECT_EQ(t->ChangeCount(), 0);

    t->Edit();
    t->FieldByName("Note").SetAsString("posted note");
    t->FieldByName("Memo").SetAsString("memo");
    t->Post();
    // The bookmark is the record pointer itself, kept so its status can be checked again after
    // CancelChanges.
    const TTallyRecord* rec = t->GetBookmark();
    EXPECT_EQ(rec->Status, rsModified);
    // The record is "b": the 11 is the length of "posted note", and the terms add up to 32 bytes.
    EXPECT_EQ(t->Store()->StoredSizeOf(*rec), 4u + 1 + 4 + 11 + 4 + 4 + 4) << "map, code, note, memo, N";
    EXPECT_EQ(t->FieldByName("Note").AsString(), "posted note");
    EXPECT_EQ(t->ChangeCount(), 1);

    // Unlike Cancel, which only dropped a pending edit, CancelChanges takes back what was already
    // posted.
    t->CancelChanges();
    EXPECT_EQ(t->ChangeCount(), 0);
    EXPECT_EQ(Column(*t, "Note"), (std::vector<std::string>{"first note", "second note", ""}));
    EXPECT_EQ(t->FieldByName("Memo").AsString(), "");
    EXPECT_EQ(rec->Status, rsUnchanged);
    // One true and one false for each round: first the cancelled edit, then the posted edit taken
    // back by CancelChanges.
    EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
}

TEST_F(Edit, InsertTakesTheNextCounterAndADeletedInsertLeavesNoTrace) {
    auto t = Table("a.dat", {FieldDef("Id", 'a'), FieldDef("Name", '9')}, {{"7", "x"}, {"3", "y"}});
    t->Open();
    // The file holds 7 before 3, yet the view lists Id 3 first.
    EXPECT_EQ(Column(*t, "Id"), (std::vector<std::string>{"3", "7"}));
    t->Append();
    EXPECT_EQ(t->State(), dsInsert);
    EXPECT_TRUE(t->FieldByName("Name").IsNull());
    t->FieldByName("Name").SetAsString("new");
    t->Post();
    EXPECT_EQ(t->RecNo(), 3);
    // The counter continues from the highest Id in the file, 7, so the appended record gets 8 and
    // stands third.
    EXPECT_EQ(t->FieldByName("Id").AsInteger(), 8);
    EXPECT_EQ(t->GetBookmark()->Status, rsInserted);
    // An Insert cancelled before its post leaves the count at three.
    t->Insert();
    t->Cancel();
    EXPECT_EQ(t->RecordCount(), 3);

    t->Delete(); // the inserted record is purged at once
    EXPECT_EQ(t->Store()->Records().size(), 2u);
    t->First();
    t->Delete(); // an old one is only marked
    EXPECT_EQ(t->Store()->Records().size(), 2u);
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->ChangeCount(), 3); // append, insert then cancel, two deletes
    t->CommitChanges();
    // The commit purges the record that was only marked and drops the backups, so only "x"
    // remains, unchanged and with no backup.
    EXPECT_EQ(t->Store()->Records().size(), 1u);
    EXPECT_EQ(Column(*t, "Name"), (std::vector<std::string>{"x"}));
    EXPECT_EQ(t->Store()->Records()[0]->Status, rsUnchanged);
    EXPECT_EQ(t->Store()->Backup(*t->Store()->Records()[0]), nullptr);
}

TEST_F(Edit, KeyViolationsAndRefusals) {
    auto t = Table("k.dat", kPeople, kPeopleRows);
    // Duplicate Code values are refused at Post because key checks are on and Code is named as the
    // unique field.
    t->SetCheckKeyViolation(true);
    t->SetUniqueFieldNames("Code");
    t->Open();
    t->Insert();
    t->FieldByName("Code").SetAsString("b");
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "T: Error saving new record: Key violation");
    EXPECT_EQ(t->State(), dsInsert) << "a refused post stays in insert";
    t->Cancel();
    t->Edit(); // record "a"
    t->FieldByName("Code").SetAsString("c");
    EXPECT_EQ(ErrorOf([&] { t->Post(); }), "T: Error saving record: Key violation");
    t->Cancel();
    t->Last();
    t->Delete(); // "c" is gone, so its value is free again
    t->First();
    t->Edit();
    t->FieldByName("Code").SetAsString("c");
    t->Post();
    // Record "a" now holds "c", so the column reads c then b.
    EXPECT_EQ(Column(*t, "Code"), (std::vector<std::string>{"c", "b"}));

    // Setting a field outside Edit or Insert throws.
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("Code").SetAsString("z"); }),
              "T: Table is not in edit or insert mode");
    // ReadOnly is a plain flag on the field; it is checked when a value is set, not at Edit.
    t->FieldByName("N").ReadOnly = true;
    t->Edit();
    EXPECT_EQ(ErrorOf([&] { t->FieldByName("N").SetAsInteger(1); }), "T: Field 'N' is read only!");
    t->Cancel();
    // No Code equals 'nothing', so turning the filter on leaves the view empty, and Delete then
    // refuses.
    t->SetFiltered(false);
    t->SetFilter("Code = 'nothing'");
    t->SetFiltered(true);
    EXPECT_EQ(ErrorOf([&] { t->Delete(); }), "T: Cannot perform this operation on an empty dataset");
}

TEST_F(Edit, NewRecordsGetTheirDefaults) {
    // TODAY and NOW go to the date and time fields and UNICOD to both 'F' fields; the last two
    // defaults are literal text and a number.
    std::vector<TTallyFieldDef> defs = {FieldDef("Day", 'd'),  FieldDef("At", 't'),    FieldDef("Clock", 'v'),
                                        FieldDef("Code", 'F'), FieldDef("Other", 'F'), FieldDef("Plain", '9'),
                                        FieldDef("N", 'i')};
    defs[0].DefaultValue = "TODAY";
    defs[1].DefaultValue = "NOW";
    defs[2].DefaultValue = "NOW";
    defs[3].DefaultValue = "UNICOD";
    defs[4].DefaultValue = "UNICOD";
    defs[5].DefaultValue = "plain";
    defs[6].DefaultValue = "12";
    auto t = Table("d.dat", defs, {});
    t->Open();
    t->FieldByName("Plain").ReadOnly = true;      // defaults are the table's own values
    t->FieldByName("N").DefaultExpression = "34"; // the field's own default comes first
    const std::time_t now = std::time(nullptr);
    // Today's date in local time, to compare with what TODAY and NOW gave.
    const std::tm tm = *std::localtime(&now);
    t->Append();
    EXPECT_EQ(t->FieldByName("Day").AsInteger(), EncodeDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday));
    // At divided by 86400000, the milliseconds in a day, must be within one day of today's day
    // number, so only the date part is checked.
    EXPECT_NEAR(t->FieldByName("At").AsFloat() / 86400000.0,
                double(EncodeDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday)), 1.0);
    EXPECT_FALSE(t->FieldByName("Clock").IsNull());
    const std::string code = t->FieldByName("Code").AsString();
    EXPECT_FALSE(code.empty());
    EXPECT_NE(t->FieldByName("Other").AsString(), code) << "codes are unique within the process";
    EXPECT_EQ(t->FieldByName("Plain").AsString(), "plain");
    EXPECT_EQ(t->FieldByName("N").AsInteger(), 34);
    t->Post();
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST_F(Edit, SavedTablesReopenWithWhatWasPosted) {
    auto t = Table("s.dat", kPeople, kPeopleRows);
    // With savAutoBackup the save keeps the previous file beside the new one as s.~d, compared
    // below with the bytes read before opening.
    t->SetSaveOptions(savAutoBackup);
    const auto before = ReadAll(dir_ / "s.dat");
    t->Open();
    t->Edit();
    t->FieldByName("Memo").SetAsString("a memo");
    // Exactly 60 characters fills Note, the longest text it takes.
    t->FieldByName("Note").SetAsString(std::string(60, 'n'));
    t->Post();
    t->Next();
    t->Delete();
    // The appended record is never posted, yet reopening shows "d" with N of -4 after SaveChanges.
    t->Append();
    t->FieldByName("Code").SetAsString("d");
    t->FieldByName("N").SetAsInteger(-4);
    t->SaveChanges();
    EXPECT_EQ(t->ChangeCount(), 0);
    EXPECT_EQ(ReadAll(dir_ / "s.~d"), before);

    TTallyTable again("U");
    again.SetTableName((dir_ / "s.dat").string());
    again.Open();
    // "b" was deleted, so a, c and the appended d remain.
    EXPECT_EQ(Column(again, "Code"), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(again.FieldByName("Memo").AsString(), "a memo");
    EXPECT_EQ(again.FieldByName("Note").AsString(), std::string(60, 'n'));
    again.Last();
    EXPECT_EQ(again.FieldByName("N").AsInteger(), -4);
}

#ifndef _WIN32 // a limit on the size of the files the process writes
TEST_F(Edit, FailedSaveLeavesTheOldFileAndTheChanges) {
    std::vector<std::vector<std::string>> rows(50, {"k", "a note long enough to fill the file", "", "1"});
    auto t = Table("f.dat", kPeople, rows);
    t->SetSaveOptions(savAutoBackup);
    t->Open();
    const auto before = ReadAll(dir_ / "f.dat");
    t->Edit();
    t->FieldByName("Memo").SetAsString(std::string(4000, 'm'));
    t->Post();
    // A file size limit stands in for a full disk (root writes into read-only folders anyway).
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // The limit allows only 100 bytes more than the old file, while the new image carries a
    // 4000-character memo, so the write cannot finish.
    small.rlim_cur = before.size() + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string error = ErrorOf([&] { t->SaveChanges(); });
    // The old limit returns before any check, so a failing check cannot leave later writes
    // limited.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(error.find("T: Cannot write file " + (dir_ / "f.dat").string()), std::string::npos) << error;
    // Both the file and its backup still hold the old bytes after the failed save.
    EXPECT_EQ(ReadAll(dir_ / "f.dat"), before);
    EXPECT_EQ(ReadAll(dir_ / "f.~d"), before);
    EXPECT_GT(t->ChangeCount(), 0);
    // Only f.dat and its backup f.~d may remain in the folder.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
        ++files;
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
    t->SaveChanges(); // once there is room again, the same changes are written
    EXPECT_EQ(t->ChangeCount(), 0);
}
#endif

TEST_F(Edit, ProtectedTableSavesAndReopensWithItsPassword) {
    auto t = Table("pw.dat", kPeople, kPeopleRows);
    t->Open();
    // The password is set on the open table before the edit, so the save writes a protected image.
    t->SetPassword("s3cret");
    t->Edit();
    t->FieldByName("Note").SetAsString("hidden");
    t->Post();
    t->SaveChanges();
    const auto bytes = ReadAll(dir_ / "pw.dat");
    // The saved image is checked at offset 4 and searched for the note text, which must not appear
    // in plain form.
    EXPECT_EQ(bytes[4], 'P');
    // One is taken off the end of the literal so its terminating zero is not part of the search.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("hidden"), std::end("hidden") - 1),
              bytes.end());
    t->SetPassword("");
    // Clearing the component's password and the session's passwords makes each later open supply
    // its own.
    TTallySession::Instance().ClearPasswords();

    TTallyTable wrong("W");
    wrong.SetTableName((dir_ / "pw.dat").string());
    wrong.SetPassword("nope");
    EXPECT_EQ(ErrorOf([&] { wrong.Open(); }),
              "W: Error opening table: Invalid password. Table cannot be open");
    wrong.SetPassword("s3cret");
    wrong.Open();
    EXPECT_EQ(wrong.FieldByName("Note").AsString(), "hidden");
    wrong.SetPassword("");
}

TEST_F(Edit, BlobStreams) {
    auto t = Table("b.dat", kPeople, kPeopleRows);
    t->Open();
    TTallyDataField& memo = t->FieldByName("Memo");
    EXPECT_EQ(ErrorOf([&] { t->CreateBlobStream(memo, bmWrite); }), "T: Table is not in edit or insert mode");
    t->Edit();
    {
        // Each stream lives in its own block, and the checks after a block see what that stream
        // wrote.
        auto w = t->CreateBlobStream(memo, bmWrite);
        w->Write("hello ", 6);
        w->Write("world", 5);
    }
    EXPECT_EQ(memo.AsString(), "hello world");
    {
        // The stream holds all 11 bytes; seeking to 5 and truncating leaves "hello".
        auto rw = t->CreateBlobStream(memo, bmReadWrite);
        EXPECT_EQ(rw->Size(), 11u);
        rw->Seek(5);
        rw->Truncate();
    }
    t->Post();
    // A read stream needs no edit mode and reads the posted value.
    auto r = t->CreateBlobStream(memo, bmRead);
    // The buffer starts zeroed, so the five bytes read form a terminated string for EXPECT_STREQ.
    char buf[16] = {};
    EXPECT_EQ(r->Read(buf, sizeof buf), 5u);
    EXPECT_STREQ(buf, "hello");
    // ReadOnly refuses a write stream even in edit mode.
    memo.ReadOnly = true;
    t->Edit();
    EXPECT_EQ(ErrorOf([&] { t->CreateBlobStream(memo, bmWrite); }), "T: Field 'Memo' is read only!");
    t->Cancel();
}

TEST_F(Edit, RefreshReadsTheFileAgainAndKeepsTheRecordByItsUniqueValues) {
    auto t = Table("r.dat", kPeople, kPeopleRows);
    // Code is the unique field by which Refresh finds the current record again.
    t->SetUniqueFieldNames("Code");
    t->Open();
    t->Next(); // "b"
    t->Edit();
    t->FieldByName("N").SetAsInteger(22);
    t->Next(); // a move posts the pending edit first
    EXPECT_EQ(t->State(), dsBrowse);
    EXPECT_EQ(Column(*t, "N"), (std::vector<std::string>{"1", "22", "3"}));
    t->Prior();
    // Saved with the current record back on "b".
    t->SaveChanges();
    {
        // A second reader deletes "a" in the file itself, which t sees only after Refresh.
        TTallyTable other("O");
        other.SetTableName((dir_ / "r.dat").string());
        other.Open();
        other.First();
        other.Delete();
        other.SaveChanges();
    }
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_EQ(t->FieldByName("Code").AsString(), "b");
    EXPECT_EQ(t->FieldByName("N").AsInteger(), 22);
    // "b" is found again by its Code, and with "a" gone it is now first.
    EXPECT_EQ(t->RecNo(), 1);
}

TEST_F(Edit, DatabasesKeepTheirTablesAndLists) {
    // Only the file is wanted here; the returned component is dropped.
    Table("x.dat", kPeople, kPeopleRows);
    auto db = std::make_unique<TTallyDatabase>("DB");
    db->SetDatabasePath(dir_.string());
    // The path is kept with a trailing separator.
    EXPECT_EQ(db->DatabasePath(), dir_.string() + "/");
    TTallyTable t("T");
    // This folder is replaced by the database's, leaving only the file name.
    t.SetTableName("/elsewhere/x.dat");
    t.SetDatabase(db.get());
    EXPECT_EQ(t.TableName(), "x.dat") << "the database says where the file is";
    EXPECT_EQ(fs::path(t.FullTableName()), dir_ / "x.dat"); // by either separator on Windows
    t.Open();
    // The database lists the table while it is open, and among the changed ones while its edit is
    // pending.
    EXPECT_EQ(db->OpenDatasets(), (std::vector<TTallyDataset*>{&t}));
    t.Edit();
    EXPECT_EQ(db->ChangedDatasets(), (std::vector<TTallyDataset*>{&t}));
    t.Cancel();
    EXPECT_TRUE(db->ChangedDatasets().empty());

    // Changing the driver closes the database's tables and fills Params, checked here by its first
    // and last entries.
    db->SetDriverName(vdnCustom);
    EXPECT_FALSE(t.Active()) << "a driver change closes the database's tables";
    EXPECT_EQ(db->Params.back(), "Library=");
    EXPECT_EQ(db->Params.front(), "Server=");
    db->SetDriverName(vdnTally);
    t.Open();
    // A source held open by a clone outside the database cannot close; the database goes all the same.
    TTallyTable clone("C");
    clone.SetLoadMode(lmClone);
    clone.SetCloneSource(&t);
    clone.Open();
    // Destroying the database leaves t open, held by its clone, and unlinks t from it.
    db.reset();
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.Database(), nullptr);
    clone.Close();
}

TEST_F(Edit, MasterDetailFollowsTheMasterAndRefusesCircles) {
    auto master = Table("m.dat", {FieldDef("Id", 'i'), FieldDef("Name", '9')},
                        {{"1", "one"}, {"2", "two"}, {"3", "three"}}, "M");
    auto detail = Table("d.dat", {FieldDef("MasterId", 'i'), FieldDef("Item", '9')},
                        {{"1", "a"}, {"2", "b"}, {"1", "c"}, {"2", "d"}, {"2", "e"}}, "D");
    // Each data source wraps one dataset; linking the detail to its own source, or the master to
    // the detail's source, makes a circle and throws.
    TTallyDataSource ms(master.get());
    TTallyDataSource ds(detail.get());
    EXPECT_EQ(ErrorOf([&] { detail->SetMasterSource(&ds); }), "D: Circular data link");
    // MasterId is the detail's range field, matched against the master's Id.
    detail->SetRangeFieldNames("MasterId");
    detail->SetMasterSource(&ms);
    detail->SetMasterFields("Id");
    EXPECT_EQ(ErrorOf([&] { master->SetMasterSource(&ds); }), "M: Circular data link");
    master->Open();
    detail->Open();
    EXPECT_EQ(Column(*detail, "Item"), (std::vector<std::string>{"a", "c"}));
    master->Next();
    EXPECT_EQ(Column(*detail, "Item"), (std::vector<std::string>{"b", "d", "e"}));
    // Master Id 3 has no details, so the detail is empty.
    master->Next();
    EXPECT_EQ(detail->RecordCount(), 0);
    master->Close();
    EXPECT_EQ(detail->RecordCount(), 0) << "no master record, no details";
    master->Open();
    EXPECT_EQ(Column(*detail, "Item"), (std::vector<std::string>{"a", "c"}));
    // With the link gone the detail shows all five records.
    detail->SetMasterSource(nullptr);
    EXPECT_EQ(detail->RecordCount(), 5);
}

TEST_F(Edit, ClonesShareTheStoreAndHoldTheirSourceOpen) {
    auto src = Table("c.dat", kPeople, kPeopleRows, "S");
    src->Open();
    auto clone = std::make_unique<TTallyTable>("C");
    clone->SetLoadMode(lmClone);
    clone->SetCloneSource(src.get());
    clone->Open();
    // The clone opens on the source's store itself, so a post through one shows in the other.
    EXPECT_EQ(clone->Store(), src->Store());
    clone->Edit();
    clone->FieldByName("Code").SetAsString("z");
    clone->Post();
    EXPECT_EQ(src->FieldByName("Code").AsString(), "z");
    // The source cannot close while a clone over it is open.
    EXPECT_EQ(ErrorOf([&] { src->Close(); }),
              "S: Cloned tables are not closed before source dataset is closed!");
    clone->SaveChanges(); // into the source's file
    TTallyTable check("K");
    check.SetTableName((dir_ / "c.dat").string());
    check.Open();
    EXPECT_EQ(check.FieldByName("Code").AsString(), "z");

    src.reset(); // destroying the source closes its clone instead of leaving it dangling
    EXPECT_FALSE(clone->Active());
    // A clone cannot open again once its source is gone.
    EXPECT_EQ(ErrorOf([&] { clone->Open(); }), "C: Cloned table is not active!");
}
