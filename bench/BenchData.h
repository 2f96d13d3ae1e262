// Benchmark data: ABA-shaped reference records, generated deterministically and written once per
// process as a table image and as an SQLite database with the same rows.
#pragma once
#include "engine/TallyCursor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally::bench {

// The seven text fields of the ABA table, in column order.
std::vector<TTallyFieldDef> AbaFields();
inline constexpr const char* kAbaColumns[] = {"ABANumber", "BankName", "BankAddress", "BankCity",
                                              "BankState", "BankZip",  "BankPhone"};
inline constexpr size_t kAbaRecords = 1000000;
// The records a run works on: TELLARY_BENCH_RECORDS when set (the scaling run), else kAbaRecords.
size_t BenchRecords();

// Defines the ABA fields in `store` and appends `count` records; the same seed gives the same rows.
void GenerateAba(TTallyCursor& store, size_t count, uint64_t seed = 20240601);

// Files holding `count` generated records, made on first request in a temporary directory that is
// removed when the process ends. The SQLite database has one table `aba` with the field names as
// columns, all TEXT, in the same row order as the image.
struct AbaFiles {
    std::string image;
    std::string sqlite;
    size_t imageBytes = 0;
};
const AbaFiles& AbaFilesFor(size_t count = kAbaRecords);

// The whole content of a file.
std::vector<uint8_t> ReadWholeFile(const std::string& path);

} // namespace tally::bench
