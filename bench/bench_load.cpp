// Opening a table file as the program and the tool do it (TTallyTable::Open on a fresh table object),
// plain and password-protected, against SQLite reading every row of the same data.
#include "bench/BenchData.h"
#include "engine/TallyTbl.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

using namespace tally;
using namespace tally::bench;

namespace {

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), in bytes.
size_t StatusBytes(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return size_t(std::stoull(line.substr(prefix.size()))) * 1024;
    return 0;
}

// Sets the peak resident size back to the current one, so the next peak belongs to what follows.
void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The same records as a password-protected image, written once beside the plain one (its directory goes
// when the process ends).
constexpr const char* kBenchPassword = "bench password";
const std::string& ProtectedImageFor(size_t count) {
    static std::string path;
    if (path.empty()) {
        const AbaFiles& files = AbaFilesFor(count);
        std::vector<uint8_t> bytes = ReadWholeFile(files.image);
        TTallyCursor store;
        std::string reason;
        if (!store.LoadFromBuffer(bytes.data(), bytes.size(), reason)) throw std::runtime_error(reason);
        store.SetPassword(kBenchPassword);
        path = files.image + ".protected";
        if (!store.SaveToFile(path, 0, false, {}, reason)) throw std::runtime_error(reason);
    }
    return path;
}

// Opens the plain image (protected = false) or the protected one with its password.
void OpenTable(benchmark::State& state, bool protect) {
    const AbaFiles& files = AbaFilesFor(size_t(state.range(0)));
    const std::string& image = protect ? ProtectedImageFor(size_t(state.range(0))) : files.image;
    size_t peak = 0, held = 0, records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TTallyTable>("Bench");
        table->SetTableName(image);
        if (protect) table->SetPassword(kBenchPassword);
        table->SetReadOnly(true);
        const size_t before = StatusBytes("VmRSS");
        ResetPeak();
        state.ResumeTiming();
        table->Open();
        state.PauseTiming();
        peak = std::max(peak, StatusBytes("VmHWM") - before);
        held = StatusBytes("VmRSS") - before;
        records = size_t(table->RecordCount());
        table.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = double(records);
    state.counters["file_MB"] = double(files.imageBytes) / 1e6;
    state.counters["peak_per_file"] = double(peak) / double(files.imageBytes);
    state.counters["held_per_file"] = double(held) / double(files.imageBytes);
}

void BM_OpenTable(benchmark::State& state) {
    OpenTable(state, false);
}

void BM_OpenProtectedTable(benchmark::State& state) {
    OpenTable(state, true);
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

BENCHMARK(BM_OpenTable)->Arg(BenchRecords())->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OpenProtectedTable)->Arg(BenchRecords())->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SqliteReadAll)->Arg(BenchRecords())->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_MAIN();
