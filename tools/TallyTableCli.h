// The tally-table command line, runnable in-process so tests can drive it.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace tabletool {

// Runs one command (args without the program name). Returns the exit code: 0 success, 1 failure
// (one line on `err`), 2 usage error (the problem and the usage on `err`).
int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

const char* UsageText();

} // namespace tabletool
