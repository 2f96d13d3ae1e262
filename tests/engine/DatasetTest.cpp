// The dataset: opening in every mode, fields and their null rules, navigation, bookmarks, refusals.
#include "engine/TallyConst.h"
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tally;
using tally::test::Column;
using tally::test::ErrorOf;
using tally::test::OpenTable;

namespace {

const std::vector<TTallyFieldDef> kBankDefs = {
    FieldDef("ABANumber", '9'), FieldDef("BankName", 's', 100), FieldDef("BankState", '2'),
    FieldDef("Staff", 'i'),     FieldDef("Rate", 'f'),          FieldDef("Opened", 'd'),
    FieldDef("Flag", 'b'),      FieldDef("Big", 'e'),           FieldDef("At", 'v'),
};
const std::vector<std::vector<std::string>> kBankRows = {
    {"021000021", "FIRST BANK", "NY", "10", "2.5", "2001-02-03", "true", "5", "09:30:00"},
    {"011000015", "Second Bank", "MA", "0", "3", "", "false", "0", ""},
    {"121000248", "", "", "-7", "1234567.1234567", "", "", ""},
};

// The position, flags and state one observer saw.
struct Seen {
    int RecNo;
    bool Bof, Eof;
    TDataSetState State;
    bool operator==(const Seen&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
        return os << "RecNo " << s.RecNo << " Bof " << s.Bof << " Eof " << s.Eof << " State " << s.State;
    }
};

} // namespace

TEST(Dataset, MissingFileNamesComponentAndFileAndStaysClosed) {
    const auto dir = std::filesystem::temp_directory_path() / "tellary-ds-missing";
    std::filesystem::create_directories(dir);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    TTallyTable t("TallyTable1");
    t.SetTableName("aba.dat");
    EXPECT_EQ(t.LoadMode(), lmFile);
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "TallyTable1: Error opening file aba.dat");
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
    std::filesystem::current_path(old);
}

TEST(Dataset, DamagedFileReportsReasonWithPrefix) {
    const auto file = std::filesystem::temp_directory_path() / "tellary-ds-damaged.dat";
    {
        std::ofstream out(file, std::ios::binary);
        out.write("\x05\0\0\0X", 5); // a marker that is neither S, P nor E (<< would stop at the NUL)
    }
    TTallyTable t("TallyTable2");
    t.SetTableName(file.string());
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "TallyTable2: Error opening table: Buffer structure corruption!");
    EXPECT_FALSE(t.Active());
    std::filesystem::remove(file);
}

#ifndef _WIN32 // named pipes
// A named pipe would block the open forever, waiting for a writer.
TEST(Dataset, APipeInPlaceOfATableIsRefusedByName) {
    const auto fifo = std::filesystem::temp_directory_path() / "tellary-ds-pipe.dat";
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TTallyTable t("TallyTable1");
    t.SetTableName(fifo.string());
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "TallyTable1: " + fifo.string() + " is not a regular file");
    EXPECT_FALSE(t.Active());
    std::filesystem::remove(fifo);
}
#endif

// Currency text is never cut short, however large the value.
TEST(Dataset, HugeCurrencyValuesShowWhole) {
    OpenTable t({FieldDef("Fee", 'c')}, {{"1e61"}, {"-1.5e300"}});
    t->Open();
    for (int row = 0; row < 2; ++row) {
        t->SetRecNo(row + 1);
        const std::string text = t->FieldByName("Fee").DisplayText();
        EXPECT_EQ(text.substr(text.size() - 3), ".00") << text;
        EXPECT_EQ(std::stod(text), t->FieldByName("Fee").AsFloat()) << text;
    }
}

// A table file of memo values of the given sizes, each filled with a byte that names its record.
static std::string WriteMemoTable(const std::string& name, const std::vector<size_t>& sizes,
                                  const std::string& password = {}) {
    const auto file = std::filesystem::temp_directory_path() / name;
    TTallyCursor store;
    store.DefineFields({FieldDef("Id", 'i'), FieldDef("Body", 'm')});
    store.SetPassword(password);
    for (size_t k = 0; k < sizes.size(); ++k) {
        TTallyRecord* rec = store.AppendRecord();
        store.StoreNumber<int32_t>(*rec, 0, int32_t(k));
        const std::string body(sizes[k], char('a' + k % 26));
        store.StoreBlob(*rec, 1, body.data(), uint32_t(body.size()));
    }
    std::string reason;
    EXPECT_TRUE(store.SaveToFile(file.string(), 0, false, {}, reason)) << reason;
    return file.string();
}

// The file is read through a window of half a megabyte: values smaller and far larger than it,
// and records across its edges, come back whole, plain or deciphered in the window.
TEST(Dataset, ValuesOfAnySizeReadBackFromTheFile) {
    const std::vector<size_t> sizes = {0, 100, 3 << 20, 9 << 20, 1, (4 << 20) - 7, 5000, 0, 12345};
    for (const std::string password : {"", "window key"}) {
        SCOPED_TRACE(password);
        const std::string file = WriteMemoTable("tellary-ds-sizes.dat", sizes, password);
        TTallyTable t("TallyTable1");
        t.SetTableName(file);
        t.SetPassword(password);
        t.Open();
        EXPECT_EQ(t.Store()->Protected, !password.empty());
        ASSERT_EQ(t.RecordCount(), int(sizes.size()));
        for (size_t k = 0; k < sizes.size(); ++k) {
            t.SetRecNo(int(k) + 1);
            EXPECT_EQ(t.FieldByName("Id").AsInteger(), int(k));
            const std::string body = t.FieldByName("Body").AsString();
            EXPECT_EQ(body, std::string(sizes[k], char('a' + k % 26))) << "record " << k;
        }
        t.Close();
        std::filesystem::remove(file);
    }
}

// Another program shortening the file during the open: a clean refusal naming the file, not a
// fault on the vanished pages.
TEST(Dataset, AFileShortenedWhileItIsReadIsRefused) {
    const std::string file = WriteMemoTable("tellary-ds-shortened.dat", std::vector<size_t>(24, 1 << 20));
    TTallyTable t("TallyTable1");
    t.SetTableName(file);
    t.OnCallback = [&](TTallyDataset&, int) { std::filesystem::resize_file(file, 1 << 20); };
    EXPECT_EQ(ErrorOf([&] { t.Open(); }),
              "TallyTable1: Error opening table: " + file +
                  " changed while it was being read (it is shorter than when it was opened)");
    EXPECT_FALSE(t.Active());
    std::filesystem::remove(file);
}

#ifndef _WIN32 // an address-space limit on the process
// Opens `file` with room for the reserve the file is read into but not for the store built from it
// too; prints what the open said and ends the process (0 when the table stayed closed).
[[noreturn]] static void OpenShortOfMemory(const std::string& file) {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    statm >> pages;
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(60) << 20);
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    TTallyTable t("TallyTable1");
    t.SetTableName(file);
    std::fprintf(stderr, "%s\n", ErrorOf([&] { t.Open(); }).c_str());
    std::exit(t.Active() ? 1 : 0);
}

// Too little memory for the store: the open says so with the file's size instead of failing with
// an allocator's exception.
TEST(DatasetDeathTest, RunningOutOfMemoryOnOpenSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's allocator maps redzones and a quarantine of its own and ends the process when
    // an address-space limit stops it, so the limit cannot reach the store's allocation there.
    GTEST_SKIP() << "an address-space limit does not hold under AddressSanitizer";
#endif
    const std::string file = WriteMemoTable("tellary-ds-memory.dat", std::vector<size_t>(40, 1 << 20));
    EXPECT_EXIT(OpenShortOfMemory(file), ::testing::ExitedWithCode(0),
                "TallyTable1: not enough memory to open .*tellary-ds-memory.dat \\(42 MB\\)");
    std::filesystem::remove(file);
}
#endif

TEST(Dataset, LoadModeErrors) {
    TTallyTable clear("T");
    EXPECT_EQ(ErrorOf([&] { clear.Open(); }), "T: Error creating table (no field descriptions)");
    TTallyTable stream("T");
    stream.SetLoadMode(lmStream);
    EXPECT_EQ(ErrorOf([&] { stream.Open(); }), "T: Loading stream is not assigned");
    TTallyTable source("S"), clone("C");
    clone.SetLoadMode(lmClone);
    clone.SetCloneSource(&source);
    EXPECT_EQ(ErrorOf([&] { clone.Open(); }), "C: Cloned table is not active!");
}

TEST(Dataset, ClearModeBuildsAnEmptyTableAndCloneSharesTheStore) {
    TTallyTable t("T");
    t.FieldDefs() = {FieldDef("Name", 's', 40), FieldDef("Code", '5')};
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_EQ(t.Fields().size(), 2u);
    EXPECT_TRUE(t.FieldByName("code").IsNull());

    OpenTable src(kBankDefs, kBankRows);
    src->Open();
    TTallyTable clone("C");
    clone.SetLoadMode(lmClone);
    clone.SetCloneSource(src.table.get());
    clone.Open();
    EXPECT_EQ(clone.RecordCount(), 3);
    EXPECT_EQ(clone.Store(), src->Store());
    EXPECT_EQ(ErrorOf([&] { src->Close(); }),
              "TallyTable1: Cloned tables are not closed before source dataset is closed!");
    clone.Close();
    // A clone whose open fails after joining its source leaves it again.
    TTallyTable broken("B");
    broken.SetLoadMode(lmClone);
    broken.SetCloneSource(src.table.get());
    broken.SetIndexFieldNames("Nope");
    EXPECT_EQ(ErrorOf([&] { broken.Open(); }), "B: Field 'Nope' not found");
    EXPECT_FALSE(broken.Active());
    src->Close();
    EXPECT_FALSE(src->Active());
}

TEST(Dataset, FieldTextsAndNullRules) {
    OpenTable t(kBankDefs, kBankRows);
    t->Open();
    auto& ds = *t;
    EXPECT_EQ(ds.Version(), "TallyDB Engine v5.9");
    EXPECT_EQ(ds.FieldByName("bankname").AsString(), "FIRST BANK");
    EXPECT_EQ(ds.FieldByName("Rate").DisplayText(), "2.5");
    EXPECT_EQ(ds.FieldByName("Opened").DisplayText(), "2001-02-03");
    EXPECT_TRUE(ds.FieldByName("Flag").AsBoolean());
    EXPECT_EQ(ds.FieldByName("At").DisplayText(), "09:30:00");
    ds.Next();
    // Zero values: numbers and booleans are values, short strings, dates and large integers are null.
    EXPECT_EQ(ds.FieldByName("Staff").AsString(), "0");
    EXPECT_FALSE(ds.FieldByName("Staff").IsNull());
    EXPECT_EQ(ds.FieldByName("Rate").DisplayText(), "3");
    EXPECT_FALSE(ds.FieldByName("Flag").IsNull());
    EXPECT_FALSE(ds.FieldByName("Flag").AsBoolean());
    EXPECT_TRUE(ds.FieldByName("Opened").IsNull());
    EXPECT_TRUE(ds.FieldByName("Big").IsNull());
    EXPECT_FALSE(ds.FieldByName("At").IsNull());
    EXPECT_EQ(ds.FieldByName("At").AsString(), "00:00:00"); // midnight is a time, not an empty text
    ds.Next();
    EXPECT_TRUE(ds.FieldByName("BankName").IsNull());
    EXPECT_TRUE(ds.FieldByName("BankState").IsNull());
    EXPECT_EQ(ds.FieldByName("Rate").DisplayText(), "1234567.123457");
    EXPECT_EQ(ds.FieldByName("Staff").AsInteger(), -7);
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("Nope"); }), "TallyTable1: Field 'Nope' not found");
}

TEST(Dataset, EmptyTableReadsNullEverywhere) {
    OpenTable t(kBankDefs, {});
    t->Open();
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->RecNo(), 0);
    EXPECT_TRUE(t->Bof());
    EXPECT_TRUE(t->Eof());
    for (const auto& f : t->Fields())
        EXPECT_TRUE(f->IsNull()) << f->FieldName();
    t->Next();
    t->Last();
    EXPECT_EQ(t->RecNo(), 0);
}

TEST(Dataset, NavigationAndRecNo) {
    OpenTable t(kBankDefs, kBankRows);
    auto& ds = *t;
    EXPECT_EQ(ds.RecordCount(), 0); // closed: no error, no records
    EXPECT_THROW(ds.RecNo(), ETallyError);
    ds.Open();
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(ds.Bof());
    ds.Prior();
    EXPECT_EQ(ds.RecNo(), 1);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_TRUE(ds.Eof());
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3);
    ds.First();
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_FALSE(ds.Bof() || ds.Eof());
    ds.SetRecNo(0);
    EXPECT_EQ(ds.RecNo(), 1);
    ds.SetRecNo(99);
    EXPECT_EQ(ds.RecNo(), 3);
    ds.SetRecNo(-5);
    EXPECT_EQ(ds.RecNo(), 1);
}

TEST(Dataset, ScrollEventsAndDataSourceNotifications) {
    OpenTable t(kBankDefs, kBankRows);
    TTallyDataSource src(t.table.get());
    std::vector<TDataEvent> events;
    int changes = 0, before = 0, after = 0;
    src.OnDataEvent = [&](const TDataChange& c) { events.push_back(c.Event); };
    src.OnDataChange = [&] { ++changes; };
    t->BeforeScroll = [&](TTallyDataset&) { ++before; };
    t->AfterScroll = [&](TTallyDataset&) { ++after; };
    t->Open();
    t->Next();
    t->SetRecNo(2); // same record: nothing happens
    t->Close();
    EXPECT_EQ(events,
              (std::vector<TDataEvent>{TDataEvent::Opened, TDataEvent::Scrolled, TDataEvent::Closed}));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

// What observers and AfterScroll see must be what the caller sees once the move returns: the flags
// are set before anyone is told, and no search leaves its filtering state showing.
TEST(Dataset, EveryMoveSetsItsFlagsBeforeTellingAnyone) {
    OpenTable t(kBankDefs, kBankRows);
    auto& ds = *t;
    auto now = [&] { return Seen{ds.RecNo(), ds.Bof(), ds.Eof(), ds.State()}; };
    std::vector<Seen> byObserver, byHandler;
    TTallyDataSource src(&ds);
    src.OnDataEvent = [&](const TDataChange& c) {
        if (c.Event == TDataEvent::Scrolled || c.Event == TDataEvent::ViewChanged)
            byObserver.push_back(now());
    };
    ds.AfterScroll = [&](TTallyDataset&) { byHandler.push_back(now()); };
    ds.Open();
    ds.Next();

    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"Last", [&] { ds.Last(); }},
        {"First", [&] { ds.First(); }},
        {"Next", [&] { ds.Next(); }},
        {"Prior", [&] { ds.Prior(); }},
        {"SetRecNo", [&] { ds.SetRecNo(3); }},
        {"GotoBookmark", [&] { ds.GotoBookmark(ds.ViewRecord(1)); }},
        {"FindByFields", [&] { ds.FindByFields("BankState", "NY", true); }},
        {"LocateByKey", [&] { ds.LocateByKey("Staff", TVariant(int64_t{-7}), 0); }},
        {"LocateByKey partial", [&] { ds.LocateByKey("BankName", TVariant(std::string("sec")), 3); }},
        {"FindLast", [&] { ds.SetFilter("Staff >= 0"), ds.FindLast(); }},
        {"FindPrior", [&] { ds.FindPrior(); }},
        {"SetFiltered", [&] { ds.Last(), ds.SetFiltered(true); }},
        {"FindLast filtered", [&] { ds.FindLast(); }},
        {"FindFirst filtered", [&] { ds.FindFirst(); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        byObserver.clear();
        byHandler.clear();
        move();
        ASSERT_FALSE(byHandler.empty());
        EXPECT_EQ(byObserver.back(), now());
        EXPECT_EQ(byHandler.back(), now());
        EXPECT_EQ(now().State, dsBrowse);
    }
}

TEST(Dataset, BookmarksSurviveAFilterAndCompareByIdentity) {
    OpenTable t(kBankDefs, kBankRows);
    auto& ds = *t;
    ds.Open();
    ds.Last();
    const TBookmark third = ds.GetBookmark();
    ds.First();
    const TBookmark first = ds.GetBookmark();
    EXPECT_EQ(TTallyDataset::CompareBookmarks(first, third), -1);
    EXPECT_EQ(TTallyDataset::CompareBookmarks(third, first), 1);
    EXPECT_EQ(TTallyDataset::CompareBookmarks(nullptr, first), -1);
    EXPECT_EQ(TTallyDataset::CompareBookmarks(nullptr, nullptr), 0);
    EXPECT_EQ(TTallyDataset::CompareBookmarks(first, first), 0);

    ds.SetFilter("BankState = 'MA'");
    ds.SetFiltered(true);
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_FALSE(ds.BookmarkValid(third));
    ds.GotoBookmark(third); // filtered out: the position stays
    EXPECT_EQ(ds.FieldByName("BankState").AsString(), "MA");
    ds.SetFiltered(false);
    ds.GotoBookmark(third);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.FieldByName("ABANumber").AsString(), "121000248");
}

TEST(Dataset, ReadOnlyRefusalsLeaveTheStoreAlone) {
    OpenTable t(kBankDefs, kBankRows);
    auto& ds = *t;
    ds.Open();
    EXPECT_EQ(ErrorOf([&] { ds.Edit(); }), "TallyTable1: Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds.Insert(); }), "TallyTable1: Cannot modify a read-only dataset");
    EXPECT_EQ(ErrorOf([&] { ds.Delete(); }), "TallyTable1: Read-only record cannot be deleted");
    EXPECT_EQ(ErrorOf([&] { ds.CheckBeforeEdit(); }), "TallyTable1: Read-only record cannot be changed");
    EXPECT_EQ(ErrorOf([&] { ds.CheckBeforeInsert(); }),
              "TallyTable1: You have read only access, you can not add records!");
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("BankName").SetAsString("X"); }),
              "TallyTable1: Table is not in edit or insert mode");
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(ds.FieldByName("BankName").AsString(), "FIRST BANK");
}

TEST(Dataset, DisplayTextAtReadsAnyRowWithoutMoving) {
    OpenTable t(kBankDefs, kBankRows);
    t->Open();
    t->Next();
    EXPECT_EQ(Column(*t, "ABANumber"), (std::vector<std::string>{"021000021", "011000015", "121000248"}));
    EXPECT_EQ(t->RecNo(), 2);
    EXPECT_EQ(t->DisplayTextAt(99, 0), "");
    EXPECT_EQ(t->DisplayTextAt(0, 99), "");
}
