// Whole processes side by side: the table tool's export (a filter, a sort) and import against the sqlite3
// command line doing the same on the same rows. Each figure is one child process from start to exit;
// the time reported is its CPU time (user and system, 10 ms steps), so other work on the machine shows
// as spread rather than as a difference; wall time and peak memory are counters. Output goes to
// /dev/null.
#include "bench/BenchData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tally::bench;

namespace {

struct TChild {
    double CpuSeconds = 0, WallSeconds = 0;
    double PeakBytes = 0;
    int Status = -1;
};

// Runs argv under /usr/bin/time with stdin from /dev/null and stdout to `out`. The child's figures come
// from time, which forks it afresh: a child spawned straight from this large process would inherit its
// peak memory figure.
TChild Run(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
    static const std::string figures =
        (std::filesystem::temp_directory_path() / ("bench_process_" + std::to_string(getpid()))).string();
    std::vector<std::string> full = {"/usr/bin/time", "-f", "%e %U %S %M", "-o", figures};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (const std::string& a : full)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    TChild r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return r;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The last line of the figures: wall seconds, user and system seconds, peak in KiB.
    std::ifstream in(figures);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    double wall = 0, user = 0, sys = 0, peakKiB = 0;
    if (std::sscanf(last.c_str(), "%lf %lf %lf %lf", &wall, &user, &sys, &peakKiB) == 4) {
        r.WallSeconds = wall;
        r.CpuSeconds = user + sys;
        r.PeakBytes = peakKiB * 1024;
    }
    return r;
}

bool HaveSqliteCli() {
    static const bool have = Run({"sqlite3", "-version"}).Status == 0;
    return have;
}

// The files of this run: the image and database of BenchData, a database with an index on BankName,
// and the CSV the tool writes for the whole table (the import's input for both sides).
struct TFiles {
    const AbaFiles& base = AbaFilesFor(BenchRecords());
    std::string indexed, csv, dir;
    TFiles() {
        dir = std::filesystem::path(base.image).parent_path().string();
        indexed = dir + "/indexed.sqlite";
        std::filesystem::copy_file(base.sqlite, indexed, std::filesystem::copy_options::overwrite_existing);
        Run({"sqlite3", indexed, "CREATE INDEX aba_name ON aba(BankName)"});
        csv = dir + "/aba.csv";
        Run({TELLARY_TOOL, "export", base.image}, csv);
    }
};

const TFiles& Files() {
    static TFiles f;
    return f;
}

void Measure(benchmark::State& state, const std::vector<std::string>& argv,
             const std::string& cleanUp = std::string()) {
    if (argv[0] == "sqlite3" && !HaveSqliteCli()) {
        state.SkipWithError("no sqlite3 command line (apt-get install sqlite3)");
        return;
    }
    double wall = 0, peak = 0;
    for (auto _ : state) {
        if (!cleanUp.empty()) std::filesystem::remove(cleanUp);
        TChild c = Run(argv);
        if (c.Status != 0) {
            state.SkipWithError(("failed: " + argv[0] + " " + argv[1]).c_str());
            return;
        }
        state.SetIterationTime(c.CpuSeconds);
        wall += c.WallSeconds;
        peak = std::max(peak, c.PeakBytes);
    }
    state.counters["wall_ms"] = 1000 * wall / double(state.iterations());
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_file"] = peak / double(Files().base.imageBytes);
}

const char* const kFilter = "ABANumber like '021*' and BankName like 'FIRST*'";
const char* const kFilterSql = "SELECT * FROM aba WHERE ABANumber LIKE '021%' AND BankName LIKE 'FIRST%'";

void BM_Tool_ExportFilter(benchmark::State& state) {
    Measure(state, {TELLARY_TOOL, "export", Files().base.image, "--filter", kFilter});
}
void BM_Sqlite3_ExportFilter(benchmark::State& state) {
    Measure(state, {"sqlite3", "-csv", "-header", Files().base.sqlite, kFilterSql});
}
void BM_Tool_ExportSortBankName(benchmark::State& state) {
    Measure(state, {TELLARY_TOOL, "export", Files().base.image, "--sort", "BankName"});
}
void BM_Sqlite3_ExportSortBankName(benchmark::State& state) {
    Measure(state,
            {"sqlite3", "-csv", "-header", Files().base.sqlite, "SELECT * FROM aba ORDER BY BankName"});
}
void BM_Sqlite3Indexed_ExportSortBankName(benchmark::State& state) {
    Measure(state, {"sqlite3", "-csv", "-header", Files().indexed, "SELECT * FROM aba ORDER BY BankName"});
}
void BM_Tool_Import(benchmark::State& state) {
    const std::string out = Files().dir + "/imported.dat";
    Measure(state, {TELLARY_TOOL, "import", Files().csv, out}, out);
}
void BM_Sqlite3_Import(benchmark::State& state) {
    const std::string out = Files().dir + "/imported.sqlite";
    Measure(state, {"sqlite3", "-csv", out, ".import " + Files().csv + " aba"}, out);
}

} // namespace

BENCHMARK(BM_Tool_ExportFilter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3_ExportFilter)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool_ExportSortBankName)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3_ExportSortBankName)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3Indexed_ExportSortBankName)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite3_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_MAIN();
