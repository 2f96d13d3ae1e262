// Which file a table opens from, for the program and the tool alike: the user's own tables folder,
// whose files take the place of the bundled tables of the same names, and the folders the bundled
// tables are looked for in. Without Qt: the program hands its folders in.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// The folder's default place: $XDG_DATA_HOME (or ~/.local/share when that is not set) followed by
// "/Vorn Software/Tellary/tables", which is the program's application data folder plus "/tables".
std::string DefaultUserTablesDir();

// The file to open for the table `fileName` (a bare name such as "aba.dat"): the user's copy in
// `userDir` when that is a regular file (or a link to one), else the bundled table in `bundledDir`.
// An empty `bundledDir` gives the bare name, which opens against the current directory; an empty
// `userDir` means the user has no folder of tables.
std::string TablePath(std::string_view bundledDir, std::string_view userDir, std::string_view fileName);

// The folder this build installs the bundled tables into (the data folder's "vorn-tellary").
std::string InstalledTablesDir();
// The running program's folder, from the system's link to its file; empty when that cannot be read.
std::string RunningProgramDir();

// Where the bundled tables are looked for, in this order: the working folder (given as ""), then
// `programDir` (the running program's folder; empty: RunningProgramDir()), then `installedDir`. A
// folder that comes again is left out. A program started from a terminal anywhere, or from its desktop
// entry, finds the same tables.
std::vector<std::string> BundledTableDirs(std::string_view programDir = {},
                                          std::string_view installedDir = InstalledTablesDir());

// The file to open for the table `fileName`: the user's copy in `userDir` (as TablePath), else the
// first folder of `bundledDirs` that holds the file, else the bare name, which fails against the
// working folder as a missing table always has.
std::string FindTablePath(const std::vector<std::string>& bundledDirs, std::string_view userDir,
                          std::string_view fileName);

// Whether a table's comment marks the bundled sample rows that stand in for a table the user builds
// from a directory of their own.
bool IsSampleComment(std::string_view comment);

} // namespace exchange
