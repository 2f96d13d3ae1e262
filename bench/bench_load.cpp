// Loading a whole table image against reading every row of the same data from SQLite.
#include "bench/BenchData.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

using namespace tally;
using namespace tally::bench;

namespace {

void BM_LoadImage(benchmark::State& state) {
    const AbaFiles& files = AbaFilesFor(size_t(state.range(0)));
    size_t memory = 0, records = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes = ReadWholeFile(files.image);
        TTallyCursor store;
        std::string reason;
        if (!store.LoadFromBuffer(bytes.data(), bytes.size(), reason)) {
            state.SkipWithError(reason.c_str());
            return;
        }
        memory = store.MemoryUsed();
        records = store.Records.size();
        benchmark::DoNotOptimize(store.Records.data());
    }
    state.counters["records"] = double(records);
    state.counters["file_MB"] = double(files.imageBytes) / 1e6;
    state.counters["memory_MB"] = double(memory) / 1e6;
    state.counters["memory_per_file"] = double(memory) / double(files.imageBytes);
}

void BM_SqliteReadAll(benchmark::State& state) {
    const AbaFiles& files = AbaFilesFor(size_t(state.range(0)));
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(files.sqlite.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        return;
    }
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw,
                           "SELECT ABANumber, BankName, BankAddress, BankCity, BankState, BankZip, BankPhone "
                           "FROM aba",
                           -1, &st, nullptr);
        uint64_t touched = 0;
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < 7; ++c) {
                const unsigned char* text = sqlite3_column_text(st, c);
                int n = sqlite3_column_bytes(st, c);
                touched += uint64_t(n) + (n > 0 ? text[0] : 0);
            }
            ++rows;
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(touched);
    }
    state.counters["records"] = double(rows);
}

} // namespace

BENCHMARK(BM_LoadImage)->Arg(kAbaRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadAll)->Arg(kAbaRecords)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
