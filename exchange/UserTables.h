// The user's own tables folder: a table file there takes the place of the bundled table of the same
// name, for the program and the tool alike. Without Qt: the program hands its folder in.
#pragma once
#include <string>
#include <string_view>

namespace exchange {

// The folder's default place: $XDG_DATA_HOME (or ~/.local/share when that is not set) followed by
// "/Vorn Software/Tellary/tables", which is the program's application data folder plus "/tables".
std::string DefaultUserTablesDir();

// The file to open for the table `fileName` (a bare name such as "aba.dat"): the user's copy in
// `userDir` when that is a regular file (or a link to one), else the bundled table in `bundledDir`.
// An empty `bundledDir` gives the bare name, which opens against the current directory; an empty
// `userDir` means the user has no folder of tables.
std::string TablePath(std::string_view bundledDir, std::string_view userDir, std::string_view fileName);

// Whether a table's comment marks the bundled sample rows that stand in for a table the user builds
// from a directory of their own.
bool IsSampleComment(std::string_view comment);

} // namespace exchange
