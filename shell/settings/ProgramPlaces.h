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

// The rule. A portable program (a build folder, a portable copy) keeps its files in its own folder,
// "Themes" included. An installed program's folder belongs to the system: its user's files then live
// in `userDataDir`, and "Themes" is the folder beside the installed tables.
TProgramPlaces ChoosePlaces(const QString& programDir, bool portable, const QString& userDataDir,
                            const QString& installedTablesDir);

// The file whose presence in the program's folder marks a portable copy, wherever that folder is.
inline constexpr char kPortableMarker[] = "Tellary.portable";

// The folder this build installs the program into (its configured binary folder).
QString InstalledProgramDir();

// Whether the program in `dir` is a portable copy: its folder holds the marker file, or it is not
// `installedDir` and a file can be created in it. Never merely because it can be written: root may
// write the installed program's folder, and its files do not belong there.
bool IsPortableFolder(const QString& dir, const QString& installedDir);

// Whether a file can be created in `dir` (tried for real: permissions, read-only mounts and missing
// folders all answer no).
bool IsWritableFolder(const QString& dir);

// The rule applied to `programDir` (empty: the running program's folder) and this build's install
// folders, with the user's data folder of the application (created when it is chosen).
TProgramPlaces ProgramPlaces(const QString& programDir = {});

} // namespace tellary
