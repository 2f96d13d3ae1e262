// Where the program's own files live: the settings file "Tellary.ini", the notes file "notes.dat" and
// the "Themes" folder that the skin browser starts in. Everything that needs one of them asks here.
#pragma once
#include <QString>

namespace tellary {

struct TProgramPlaces {
    QString ProgramDir; // the running program's folder
    QString DataDir;    // where "Tellary.ini" and "notes.dat" are read and written
    QString ThemesDir;  // the skin browser's start folder
    // The user's own tables folder, wherever the program is: a table file there takes the place of the
    // bundled one of the same name, and the program's imports write there.
    QString UserTablesDir;
    // Every folder above ends with '/'.

    QString IniFile() const { return DataDir + QStringLiteral("Tellary.ini"); }
    QString NotesFile() const { return DataDir + QStringLiteral("notes.dat"); }
};

// The rule. A program whose own folder is writable (a build folder, a portable copy) keeps its files
// there, "Themes" included. An installed program's folder belongs to the system: its user's files then
// live in `userDataDir`, and "Themes" is the folder beside the installed tables.
TProgramPlaces ChoosePlaces(const QString& programDir, bool programDirWritable, const QString& userDataDir,
                            const QString& installedTablesDir);

// Whether a file can be created in `dir` (tried for real: permissions, read-only mounts and missing
// folders all answer no).
bool IsWritableFolder(const QString& dir);

// The rule applied to `programDir` (empty: the running program's folder), with the user's data folder
// of the application (created when it is chosen) and the tables' install folder of this build.
TProgramPlaces ProgramPlaces(const QString& programDir = {});

} // namespace tellary
