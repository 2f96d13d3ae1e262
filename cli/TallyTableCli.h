// The tally-table command line, runnable in-process so tests can drive it.
#pragma once
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tallytable {

// Runs one command (args without the program name). Returns the exit code: 0 success, 1 failure
// (one line on `err`), 2 usage error (the problem and the usage on `err`).
int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// The same with the standard input for --password-stdin; `askTerminal` lets a protected table's
// password be asked at the terminal when no option gives it.
int RunTallyTable(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  std::istream& in, bool askTerminal);

// Every command's usage, with the notes on passwords and on the CSV header.
std::string UsageText();
// One command's usage and the notes that concern it; empty for a name that is no command.
std::string CommandHelpText(std::string_view command);

} // namespace tallytable
