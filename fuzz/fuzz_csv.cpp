// Feeds arbitrary bytes to the CSV reader and the directory importers. The first byte picks the road:
// a CSV import (whatever it writes must export, import again and export the same), or a FedACH
// (ABA or routing layout) or Fedwire directory. Refusals are fine; crashes and sanitizer reports are not.
#include "engine/TallyError.h"
#include "exchange/CellValues.h"
#include "exchange/Csv.h"
#include "exchange/Importers.h"
#include "exchange/TableIo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace exchange;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// A folder of this process's own on a memory file system, for the files the importers write; it
// goes when the process ends.
struct TFolder {
    std::string Path;
    TFolder() {
        char name[] = "/dev/shm/fuzz_csv.XXXXXX";
        const char* made = ::mkdtemp(name);
        Check(made != nullptr);
        Path = made;
    }
    ~TFolder() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

const std::string& Folder() {
    static const TFolder folder;
    return folder.Path;
}

void ImportCsvRoundTrip(std::string_view csv) {
    // The whole-text parser and the streaming reader agree on every record.
    std::vector<TCsvRow> rows;
    std::string error;
    const bool parsed = ParseCsv(csv, rows, error);
    size_t at = 0;
    TCsvReader reader([&](char* buffer, size_t size) {
        const size_t n = std::min(size, csv.size() - at);
        std::copy_n(csv.data() + at, n, buffer);
        at += n;
        return n;
    });
    TCsvRow row;
    size_t count = 0;
    std::string readerError;
    while (reader.Next(row, readerError)) {
        if (parsed)
            Check(count < rows.size() && row.Cells == rows[count].Cells && row.Line == rows[count].Line);
        ++count;
    }
    if (parsed && readerError.empty()) Check(count == rows.size());

    const std::string table = Folder() + "/t.dat";
    try {
        ImportCsv(csv, table, {});
    } catch (const TToolError&) {
        return;
    }
    const std::string first = ExportCsv(table, {});
    ImportCsv(first, table, {});
    Check(ExportCsv(table, {}) == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::ostringstream log;
    const std::string out = Folder() + "/d.dat";
    try {
        switch (data[0] % 4) {
        case 0:
            ImportCsvRoundTrip(text);
            break;
        case 1:
            ImportFedAch(text, TAchLayout::Aba, out, "fuzz", log, "in.txt");
            break;
        case 2:
            ImportFedAch(text, TAchLayout::Routing, out, {}, log, "in.txt");
            break;
        default:
            ImportFedwire(text, out, {}, log, "in.txt");
            break;
        }
    } catch (const TToolError&) {
    } catch (const tally::ETallyError&) {
    }
    return 0;
}
