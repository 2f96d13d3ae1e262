// A whole process that opens a table file whole, as the program opens it, and searches it once for a
// value: bench_process's measure of the open, now that the tool's export reads only what its query
// keeps. Usage: bench_open_table FILE FIELDS VALUES; exit status 0 when the open and the search ran.
#include "engine/TallyTbl.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_open_table FILE FIELDS VALUES\n");
        return 2;
    }
    try {
        tally::TTallyTable table;
        table.SetTableName(argv[1]);
        table.SetLoadMode(tally::lmFile);
        table.SetReadOnly(true);
        table.SetKeepSortOrders(false);
        table.Open();
        const bool found = table.FindByFields(argv[2], argv[3], true);
        std::printf("%d records, %s\n", table.RecordCount(), found ? "found" : "not found");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
