// tally-table: inspect, import and export table files from the command line.
#include "cli/TallyTableCli.h"
#include "platform/Platform.h"

#include <iostream>

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    tally::platform::BinaryStandardStreams();
    const std::vector<std::string> args = tally::platform::Arguments(argc, argv);
    int rc = tallytable::RunTallyTable(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "tally-table: error writing standard output\n";
        return 1;
    }
    return rc;
}
