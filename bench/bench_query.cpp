// Queries over 1,000,000 generated records: the engine's filter, sort and find against SQLite running
// the same query on the same rows, in one run so the figures sit side by side.
//
// The SQLite side works on an in-memory copy of the generated database (no disk in the way), with
// prepared statements whose rows are fully stepped. It selects the rowid only: the engine's answer
// is a view of record references, so SQLite gets the cheapest equivalent. No index is used, except
// by the benchmarks named "Indexed": the find has one on (BankState, BankCity) to face the engine's
// search by halves over a sorted view (the unindexed find keeps SQLite off it with unary +), the sort
// one on BankName to face the engine's kept and first sorts.
// Every SQLite query must give as many rows as the engine (and the finds the same record); a mismatch
// aborts the run.
#include "bench/BenchData.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

using namespace tally;
using namespace tally::bench;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_query: %s\n", what.c_str());
    std::abort();
}

void Expect(bool ok, const std::string& what) {
    if (!ok) Fail(what);
}

// A prepared statement that finalizes itself.
struct Stmt {
    sqlite3_stmt* st = nullptr;
    Stmt(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            Fail(sql + ": " + sqlite3_errmsg(db));
    }
    ~Stmt() { sqlite3_finalize(st); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Steps every row; the row count. The first column is read so the row is really produced.
    size_t StepAll() {
        size_t rows = 0;
        int64_t sum = 0;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            sum += sqlite3_column_int64(st, 0);
            ++rows;
        }
        if (rc != SQLITE_DONE) Fail("step failed");
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
        return rows;
    }
};

constexpr size_t kNumbers = kAbaRecords;

// The data both sides query, made once per process.
struct Env {
    std::unique_ptr<TTallyTable> aba;
    TTallyStream numImage;
    std::unique_ptr<TTallyTable> nums; // one integer field "Amount"
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db{nullptr, &sqlite3_close};
    // Find keys: the state and city pair whose first record lies furthest into the table, and a pair
    // that no record holds (the whole table is scanned).
    std::string lateState, lateCity;
    size_t lateFirst = 0;

    Env() {
        const AbaFiles& files = AbaFilesFor(BenchRecords());
        aba = std::make_unique<TTallyTable>("Aba");
        aba->SetTableName(files.image);
        aba->SetReadOnly(true);
        aba->Open();
        Expect(aba->RecordCount() == int(BenchRecords()), "the ABA table did not load whole");

        sqlite3* raw = nullptr;
        if (sqlite3_open(":memory:", &raw) != SQLITE_OK) Fail("cannot open an in-memory database");
        db.reset(raw);
        sqlite3* file = nullptr;
        if (sqlite3_open_v2(files.sqlite.c_str(), &file, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            Fail("cannot open " + files.sqlite);
        sqlite3_backup* copy = sqlite3_backup_init(raw, "main", file, "main");
        if (!copy || sqlite3_backup_step(copy, -1) != SQLITE_DONE) Fail("cannot copy the database");
        sqlite3_backup_finish(copy);
        sqlite3_close(file);
        Exec("CREATE INDEX aba_state_city ON aba(BankState, BankCity)");
        Exec("CREATE INDEX aba_name ON aba(BankName)");

        MakeNumbers();
        FindLateKey();
    }

    void Exec(const std::string& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "?";
            sqlite3_free(err);
            Fail(sql + ": " + why);
        }
    }

    // The same pseudo-random integers as a one-field table image and as an SQLite table.
    void MakeNumbers() {
        TTallyCursor store;
        store.DefineFields({FieldDef("Amount", 'i')});
        store.ReserveRecords(kNumbers);
        Exec("CREATE TABLE nums(Amount INTEGER); BEGIN");
        Stmt insert(db.get(), "INSERT INTO nums VALUES(?)");
        uint64_t s = 77;
        for (size_t i = 0; i < kNumbers; ++i) {
            uint64_t z = (s += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            const auto v = static_cast<int32_t>(static_cast<uint32_t>(z ^ (z >> 31)));
            store.StoreNumber<int32_t>(*store.AppendRecord(), 0, v);
            sqlite3_bind_int(insert.st, 1, v);
            if (sqlite3_step(insert.st) != SQLITE_DONE) Fail("insert failed");
            sqlite3_reset(insert.st);
        }
        Exec("COMMIT");
        store.SaveToStream(numImage);
        numImage.Position = 0;
        nums = std::make_unique<TTallyTable>("Nums");
        nums->SetLoadMode(lmStream);
        nums->SetLoadStream(&numImage);
        nums->SetReadOnly(true);
        nums->Open();
        Expect(nums->RecordCount() == int(kNumbers), "the number table did not load whole");
    }

    void FindLateKey() {
        const TTallyDataField& state = aba->FieldByName("BankState");
        const TTallyDataField& city = aba->FieldByName("BankCity");
        std::unordered_map<std::string, size_t> first;
        for (int i = 0; i < aba->RecordCount(); ++i) {
            const uint8_t* slot = aba->ViewRecord(i)->Data;
            std::string key = state.TextOf(slot, false) + '\t' + city.TextOf(slot, false);
            first.emplace(std::move(key), size_t(i));
        }
        for (const auto& [key, at] : first)
            if (at >= lateFirst) {
                lateFirst = at;
                lateState = key.substr(0, key.find('\t'));
                lateCity = key.substr(key.find('\t') + 1);
            }
    }
};

Env& E() {
    static Env env;
    return env;
}

// Puts the ABA table back to a plain view: no filter, store order.
void ResetAba(TTallyTable& t) {
    t.SetFiltered(false);
    t.SetFilter("");
    t.SetIndexFieldNames("");
}

size_t SqliteCount(const std::string& sql) {
    Stmt st(E().db.get(), sql);
    return st.StepAll();
}

// ---------------------------------------------------------------- two-field prefix filter

const char* const kPrefixFilter = "ABANumber like '021*' and BankName like 'FIRST*'";
const char* const kPrefixSql = "SELECT rowid FROM aba WHERE ABANumber LIKE '021%' AND BankName LIKE 'FIRST%'";

// One rebuild: the filter text is set, switching the filter on rebuilds the view from it.
void BM_Engine_PrefixFilter(benchmark::State& state) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    t.SetFilter(kPrefixFilter);
    for (auto _ : state) {
        state.PauseTiming();
        t.SetFiltered(false);
        state.ResumeTiming();
        t.SetFiltered(true);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.counters["rows"] = t.RecordCount();
    Expect(size_t(t.RecordCount()) == SqliteCount(kPrefixSql), "prefix filter: row counts differ");
    ResetAba(t);
}

// What a Filter click costs when another filter is on: setting the text rebuilds the view, and switching
// the filter on again finds the view already built from the same inputs.
void BM_Engine_PrefixFilterSetAndSwitch(benchmark::State& state) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    t.SetFilter(kPrefixFilter);
    t.SetFiltered(true);
    for (auto _ : state) {
        state.PauseTiming();
        t.SetFilter("");
        state.ResumeTiming();
        t.SetFilter(kPrefixFilter);
        t.SetFiltered(true);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.counters["rows"] = t.RecordCount();
    ResetAba(t);
}

void BM_Sqlite_PrefixFilter(benchmark::State& state) {
    Stmt st(E().db.get(), kPrefixSql);
    size_t rows = 0;
    for (auto _ : state)
        rows = st.StepAll();
    state.counters["rows"] = double(rows);
}

// ---------------------------------------------------------------- one character more

const char* const kShortFilter = "BankName like 'FIRST*'";
const char* const kLongFilter = "BankName like 'FIRST N*'";
const char* const kLongSql = "SELECT rowid FROM aba WHERE BankName LIKE 'FIRST N%'";

// Typing one more character with the filter on: the longer text replaces the shorter one.
void BM_Engine_FilterOneMoreChar(benchmark::State& state) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    t.SetFiltered(true);
    for (auto _ : state) {
        state.PauseTiming();
        t.SetFilter(kShortFilter);
        state.ResumeTiming();
        t.SetFilter(kLongFilter);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.counters["rows"] = t.RecordCount();
    Expect(size_t(t.RecordCount()) == SqliteCount(kLongSql), "longer filter: row counts differ");
    ResetAba(t);
}

void BM_Sqlite_FilterOneMoreChar(benchmark::State& state) {
    Stmt st(E().db.get(), kLongSql);
    size_t rows = 0;
    for (auto _ : state)
        rows = st.StepAll();
    state.counters["rows"] = double(rows);
}

// ---------------------------------------------------------------- sorts

// The engine's order must be SQLite's, value by value (equal keys may sit in any order on both sides).
void ExpectSameOrder(TTallyTable& t, const char* field, const std::string& sql) {
    Stmt st(E().db.get(), sql);
    const TTallyDataField& f = t.FieldByName(field);
    int i = 0;
    while (sqlite3_step(st.st) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st.st, 0));
        Expect(i < t.RecordCount(), std::string("sort by ") + field + ": SQLite gave more rows");
        Expect(f.TextOf(t.ViewRecord(i)->Data, false) == (text ? text : ""),
               std::string("sort by ") + field + ": order differs at row " + std::to_string(i));
        ++i;
    }
    Expect(i == t.RecordCount(), std::string("sort by ") + field + ": row counts differ");
}

// A first sort: no order of this key is kept from an earlier one.
void EngineSort(benchmark::State& state, TTallyTable& t, const char* field) {
    t.SetIndexFieldNames("");
    for (auto _ : state) {
        t.ForgetSortOrders();
        t.SetIndexFieldNames(field);
        benchmark::DoNotOptimize(t.RecordCount());
        state.PauseTiming();
        t.SetIndexFieldNames("");
        state.ResumeTiming();
    }
    state.counters["rows"] = t.RecordCount();
}

void BM_Engine_SortText(benchmark::State& state) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    EngineSort(state, t, "BankName");
    t.SetIndexFieldNames("BankName");
    ExpectSameOrder(t, "BankName", "SELECT BankName FROM aba ORDER BY BankName");
    ResetAba(t);
}

// The second click on the title: the other direction of the key just sorted by.
void BM_Engine_SortTextAgain(benchmark::State& state) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    t.SetSortOptions(0);
    t.SetIndexFieldNames("BankName");
    unsigned options = 0;
    for (auto _ : state) {
        options ^= vsoDescendSort;
        t.SetSortOptions(options);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.counters["rows"] = t.RecordCount();
    t.SetSortOptions(0);
    ExpectSameOrder(t, "BankName", "SELECT BankName FROM aba ORDER BY BankName");
    ResetAba(t);
}

// SQLite walking an index on the column.
void BM_Sqlite_SortTextIndexed(benchmark::State& state) {
    Stmt st(E().db.get(), "SELECT rowid FROM aba INDEXED BY aba_name ORDER BY BankName");
    size_t rows = 0;
    for (auto _ : state)
        rows = st.StepAll();
    state.counters["rows"] = double(rows);
}

void BM_Sqlite_SortText(benchmark::State& state) {
    Stmt st(E().db.get(), "SELECT rowid FROM aba NOT INDEXED ORDER BY BankName");
    size_t rows = 0;
    for (auto _ : state)
        rows = st.StepAll();
    state.counters["rows"] = double(rows);
}

void BM_Engine_SortInteger(benchmark::State& state) {
    TTallyTable& t = *E().nums;
    EngineSort(state, t, "Amount");
    t.SetIndexFieldNames("Amount");
    ExpectSameOrder(t, "Amount", "SELECT Amount FROM nums ORDER BY Amount");
    t.SetIndexFieldNames("");
}

void BM_Sqlite_SortInteger(benchmark::State& state) {
    Stmt st(E().db.get(), "SELECT rowid FROM nums ORDER BY Amount");
    size_t rows = 0;
    for (auto _ : state)
        rows = st.StepAll();
    state.counters["rows"] = double(rows);
}

// ---------------------------------------------------------------- exact two-field find

// Arg 0: the pair whose first record lies latest in store order; arg 1: a pair no record holds.
void FindKey(int which, std::string& st, std::string& city) {
    if (which == 0) {
        st = E().lateState;
        city = E().lateCity;
    } else {
        st = "NY";
        city = "ATLANTIS";
    }
}

// The rowid of the first SQLite row holding the pair (0 when none).
int64_t SqliteFind(Stmt& q, const std::string& st, const std::string& city) {
    sqlite3_bind_text(q.st, 1, st.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q.st, 2, city.c_str(), -1, SQLITE_STATIC);
    int64_t rowid = 0;
    if (sqlite3_step(q.st) == SQLITE_ROW) rowid = sqlite3_column_int64(q.st, 0);
    sqlite3_reset(q.st);
    return rowid;
}

const char* const kFindSql = "SELECT rowid FROM aba WHERE +BankState=?1 AND +BankCity=?2 LIMIT 1";
const char* const kFindIndexedSql = "SELECT rowid FROM aba WHERE BankState=?1 AND BankCity=?2 LIMIT 1";

void EngineFind(benchmark::State& state, bool sorted) {
    TTallyTable& t = *E().aba;
    ResetAba(t);
    if (sorted) t.SetIndexFieldNames("BankState;BankCity");
    std::string st, city;
    FindKey(int(state.range(0)), st, city);
    const std::string values = st + '\t' + city;
    bool found = false;
    for (auto _ : state) {
        found = t.FindByFields("BankState;BankCity", values, true);
        benchmark::DoNotOptimize(found);
    }
    Stmt q(E().db.get(), kFindSql);
    const int64_t rowid = SqliteFind(q, st, city);
    Expect(found == (rowid != 0), "find: engine and SQLite disagree on a hit");
    if (found) {
        // Both answers must be the first record of the pair in store order.
        Expect(t.GetBookmark() == E().aba->Store()->Records()[size_t(rowid - 1)], "find: a different record");
        state.counters["found_at"] = double(rowid);
    }
    ResetAba(t);
}

void BM_Engine_FindLinear(benchmark::State& state) {
    EngineFind(state, false);
}
void BM_Engine_FindBinary(benchmark::State& state) {
    EngineFind(state, true);
}

void SqliteFindBench(benchmark::State& state, const char* sql) {
    Stmt q(E().db.get(), sql);
    std::string st, city;
    FindKey(int(state.range(0)), st, city);
    int64_t rowid = 0;
    for (auto _ : state) {
        rowid = SqliteFind(q, st, city);
        benchmark::DoNotOptimize(rowid);
    }
    if (rowid) state.counters["found_at"] = double(rowid);
}

void BM_Sqlite_Find(benchmark::State& state) {
    SqliteFindBench(state, kFindSql);
}
void BM_Sqlite_FindIndexed(benchmark::State& state) {
    SqliteFindBench(state, kFindIndexedSql);
}

} // namespace

BENCHMARK(BM_Engine_PrefixFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_PrefixFilterSetAndSwitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_PrefixFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FilterOneMoreChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_FilterOneMoreChar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SortTextAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SortText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SortTextIndexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_SortInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite_SortInteger)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_FindLinear)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Engine_FindBinary)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_Find)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite_FindIndexed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
