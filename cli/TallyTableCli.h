// The tally-table command line, runnable in-process so tests can drive it.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace tallytable {

// Runs one command (args without the program name). Returns the exit code: 0 success, 1 failure
// (one line on `err`), 2 usage error (the problem and the usage on `err`).
int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with the standard input for --password-stdin; `askTerminal` lets a protected table's
// password be asked at the terminal when no option gives it.
int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::istream& in, bool askTerminal);

const char* UsageText();

} // namespace tallytable
