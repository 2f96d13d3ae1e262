// Whole processes side by side: the table tool's export (a filter, a sort, a find), the open of the whole
// table and import against the sqlite3 command line doing the same on the same rows. Each figure is one child
// process from start to exit; the time reported is its CPU time (user and system), so other work on the
// machine shows as spread rather than as a difference; wall time and peak memory are counters. Output
// goes to /dev/null. After the benchmarks, a table of ratios: each path's tool and sqlite3 runs
// alternated, their medians compared.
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
    // The tool's notes ("... records written") would mix with the report; a failure shows as its status.
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    TChild r;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (spawned != 0) return r;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The waited process's own figures include the child it waited for, to the microsecond; time's own
    // share is a millisecond or so.
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // The last line of the figures: wall seconds, user and system seconds, peak in KiB.
    std::ifstream in(figures);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    double wall = 0, user = 0, sys = 0, peakKiB = 0;
    if (std::sscanf(last.c_str(), "%lf %lf %lf %lf", &wall, &user, &sys, &peakKiB) == 4) {
        r.WallSeconds = wall;
        r.CpuSeconds = cpu > 0 ? cpu : user + sys;
        r.PeakBytes = peakKiB * 1024;
    }
    return r;
}

bool HaveSqliteCli() {
    static const bool have = Run({"sqlite3", "-version"}).Status == 0;
    return have;
}

// The files of this run: the image and database of BenchData, a database with an index on BankName,
// the CSV the tool writes for the whole table (the import's input for both sides), and a tables folder
// whose aba.dat is the image, with an ABA number it holds, for lookup.
struct TFiles {
    const AbaFiles& base = AbaFilesFor(BenchRecords());
    std::string indexed, csv, dir, tables, abaNumber;
    TFiles() {
        dir = std::filesystem::path(base.image).parent_path().string();
        indexed = dir + "/indexed.sqlite";
        std::filesystem::copy_file(base.sqlite, indexed, std::filesystem::copy_options::overwrite_existing);
        Run({"sqlite3", indexed, "CREATE INDEX aba_name ON aba(BankName)"});
        csv = dir + "/aba.csv";
        Run({TELLARY_TOOL, "export", base.image}, csv);
        tables = dir + "/tables";
        std::filesystem::create_directories(tables);
        std::filesystem::create_symlink(base.image, tables + "/aba.dat");
        // The first record's number: the header's line, then the record's first cell.
        std::ifstream in(csv);
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        abaNumber = line.substr(0, line.find(','));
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
// The whole table opened and searched once for a value no record holds: the open as the program does
// it (bench_open_table), with nothing to write; and the tool's export of the same find, which keeps
// only what the find reaches as it reads. sqlite3 reads every row for the same answer.
const char* const kNoPhone = "000-000-0000";
const char* const kNoPhoneSql = "SELECT * FROM aba WHERE BankPhone = '000-000-0000'";

// Ignoring case: the tool's --ignore-case against sqlite3's NOCASE collation on the same columns.
const char* const kCityEqual = "BankCity = 'new york'";
const char* const kCityEqualSql = "SELECT * FROM aba WHERE BankCity = 'new york' COLLATE NOCASE";
const char* const kCityRange = "BankCity >= 'new' and BankCity < 'newz'";
const char* const kCityRangeSql =
    "SELECT * FROM aba WHERE BankCity >= 'new' COLLATE NOCASE AND BankCity < 'newz' COLLATE NOCASE";

// lookup of an ABA number the table holds: sqlite3 reads every row for the record with that number.
std::string AbaNumberSql() {
    return "SELECT * FROM aba WHERE ABANumber = '" + Files().abaNumber + "'";
}

// The command lines of one path, the tool's and sqlite3's; `cleanUp` is removed before each run.
struct TPath {
    const char* Name;
    std::vector<std::string> Tool, Sqlite3;
    std::string CleanUp;
};
std::vector<TPath> Paths() {
    const TFiles& f = Files();
    const std::string imported = f.dir + "/imported";
    return {
        {"export --filter",
         {TELLARY_TOOL, "export", f.base.image, "--filter", kFilter},
         {"sqlite3", "-csv", "-header", f.base.sqlite, kFilterSql},
         {}},
        {"export --sort BankName",
         {TELLARY_TOOL, "export", f.base.image, "--sort", "BankName"},
         {"sqlite3", "-csv", "-header", f.base.sqlite, "SELECT * FROM aba ORDER BY BankName"},
         {}},
        {"export --sort Name -i",
         {TELLARY_TOOL, "export", f.base.image, "--sort", "BankName", "--ignore-case"},
         {"sqlite3", "-csv", "-header", f.base.sqlite, "SELECT * FROM aba ORDER BY BankName COLLATE NOCASE"},
         {}},
        {"export --sort City;Name -i",
         {TELLARY_TOOL, "export", f.base.image, "--sort", "BankCity;BankName", "--ignore-case"},
         {"sqlite3", "-csv", "-header", f.base.sqlite,
          "SELECT * FROM aba ORDER BY BankCity COLLATE NOCASE, BankName COLLATE NOCASE"},
         {}},
        {"export --filter = -i",
         {TELLARY_TOOL, "export", f.base.image, "--filter", kCityEqual, "--ignore-case"},
         {"sqlite3", "-csv", "-header", f.base.sqlite, kCityEqualSql},
         {}},
        {"export --filter range -i",
         {TELLARY_TOOL, "export", f.base.image, "--filter", kCityRange, "--ignore-case"},
         {"sqlite3", "-csv", "-header", f.base.sqlite, kCityRangeSql},
         {}},
        {"open (find, no hit)",
         {TELLARY_OPEN, f.base.image, "BankPhone", kNoPhone},
         {"sqlite3", "-csv", "-header", f.base.sqlite, kNoPhoneSql},
         {}},
        {"export --find (no hit)",
         {TELLARY_TOOL, "export", f.base.image, "--find", "BankPhone", kNoPhone},
         {"sqlite3", "-csv", "-header", f.base.sqlite, kNoPhoneSql},
         {}},
        {"lookup (ABA number)",
         {TELLARY_TOOL, "lookup", f.abaNumber, "--tables", f.tables},
         {"sqlite3", "-csv", "-header", f.base.sqlite, AbaNumberSql()},
         {}},
        {"import",
         {TELLARY_TOOL, "import", f.csv, imported},
         {"sqlite3", "-csv", imported, ".import " + f.csv + " aba"},
         imported},
    };
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs each path's two sides in turn, `rounds` times (TELLARY_BENCH_ROUNDS, 5 unless set), and prints
// the medians and their ratios: below 1 the tool is the faster. TELLARY_BENCH_PATHS, when set, keeps
// only the paths whose names hold it (a long run at 10M rows of the paths in question).
void PrintRatios() {
    if (!HaveSqliteCli()) {
        std::printf("\nno sqlite3 command line: no ratios (apt-get install sqlite3)\n");
        return;
    }
    const char* env = std::getenv("TELLARY_BENCH_ROUNDS");
    const int rounds = env && *env ? std::max(1, std::atoi(env)) : 5;
    const double fileBytes = double(Files().base.imageBytes);
    std::printf("\n%zu records, %.0f MB table file, %d alternating rounds; CPU = user + system, medians\n",
                BenchRecords(), fileBytes / 1e6, rounds);
    std::printf("%-26s %10s %10s %9s %9s %10s %11s\n", "path", "tool ms", "sqlite3 ms", "CPU ratio",
                "wall ratio", "tool peak", "tool spread");
    const char* only = std::getenv("TELLARY_BENCH_PATHS");
    for (const TPath& path : Paths()) {
        if (only && *only && std::string(path.Name).find(only) == std::string::npos) continue;
        std::vector<double> toolCpu, sqlCpu, toolWall, sqlWall;
        double peak = 0;
        bool failed = false;
        for (int r = 0; r < rounds && !failed; ++r) {
            for (int side = 0; side < 2 && !failed; ++side) {
                if (!path.CleanUp.empty()) std::filesystem::remove(path.CleanUp);
                const TChild c = Run(side == 0 ? path.Tool : path.Sqlite3);
                failed = c.Status != 0;
                (side == 0 ? toolCpu : sqlCpu).push_back(c.CpuSeconds);
                (side == 0 ? toolWall : sqlWall).push_back(c.WallSeconds);
                if (side == 0) peak = std::max(peak, c.PeakBytes);
            }
        }
        if (!path.CleanUp.empty()) std::filesystem::remove(path.CleanUp);
        if (failed) {
            std::printf("%-26s failed\n", path.Name);
            continue;
        }
        const double tool = Median(toolCpu), sql = Median(sqlCpu);
        const double spread = *std::max_element(toolCpu.begin(), toolCpu.end()) /
                              std::max(1e-6, *std::min_element(toolCpu.begin(), toolCpu.end()));
        std::printf("%-26s %10.1f %10.1f %9.2f %9.2f %8.2fxF %10.2fx\n", path.Name, 1000 * tool, 1000 * sql,
                    tool / sql, Median(toolWall) / Median(sqlWall), peak / fileBytes, spread);
    }
    std::printf("CPU ratio: the tool's CPU time over sqlite3's for the same result (0.5: twice as fast).\n"
                "tool peak: the tool's peak resident memory over the table file's size (xF).\n"
                "tool spread: the slowest of the tool's runs over the fastest.\n");
}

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
void BM_Tool_OpenFindNoHit(benchmark::State& state) {
    Measure(state, {TELLARY_OPEN, Files().base.image, "BankPhone", kNoPhone});
}
void BM_Tool_ExportFindNoHit(benchmark::State& state) {
    Measure(state, {TELLARY_TOOL, "export", Files().base.image, "--find", "BankPhone", kNoPhone});
}
void BM_Sqlite3_ScanNoHit(benchmark::State& state) {
    Measure(state, {"sqlite3", "-csv", "-header", Files().base.sqlite, kNoPhoneSql});
}
void BM_Tool_LookupAbaNumber(benchmark::State& state) {
    Measure(state, {TELLARY_TOOL, "lookup", Files().abaNumber, "--tables", Files().tables});
}
void BM_Sqlite3_AbaNumber(benchmark::State& state) {
    Measure(state, {"sqlite3", "-csv", "-header", Files().base.sqlite, AbaNumberSql()});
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
BENCHMARK(BM_Tool_OpenFindNoHit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool_ExportFindNoHit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3_ScanNoHit)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool_LookupAbaNumber)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sqlite3_AbaNumber)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tool_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_Sqlite3_Import)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintRatios();
    return 0;
}
