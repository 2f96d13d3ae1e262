// tally-table: inspect, import and export table files from the command line.
#include "cli/TallyTableCli.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    int rc = tallytable::RunTallyTable(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tally-table: error writing standard output\n";
        return 1;
    }
    return rc;
}
