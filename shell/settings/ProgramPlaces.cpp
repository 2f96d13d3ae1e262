// The one place that decides where the program's own files live.
#include "shell/settings/ProgramPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifndef TELLARY_TABLE_DIR
#define TELLARY_TABLE_DIR "/usr/local/share/vorn-tellary"
#endif
#ifndef TELLARY_INSTALL_BIN_DIR
#define TELLARY_INSTALL_BIN_DIR "/usr/local/bin"
#endif

namespace tellary {
namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

// A folder's one name: links resolved when it exists ("/bin" is "/usr/bin" on most systems).
QString FolderIdentity(const QString& dir) {
    const QFileInfo info(dir);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

TProgramPlaces ChoosePlaces(const QString& programDir, bool portable, const QString& userDataDir,
                            const QString& installedTablesDir) {
    TProgramPlaces places;
    places.ProgramDir = WithSlash(programDir);
    if (portable) {
        places.DataDir = places.ProgramDir;
        places.ThemesDir = places.ProgramDir + QStringLiteral("Themes/");
    } else {
        places.DataDir = WithSlash(userDataDir);
        places.ThemesDir = WithSlash(installedTablesDir) + QStringLiteral("Themes/");
    }
    return places;
}

bool IsWritableFolder(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return false;
    QTemporaryFile probe(WithSlash(dir) + QStringLiteral(".tellary-probe-XXXXXX"));
    return probe.open(); // removed again when the probe goes
}

QString InstalledProgramDir() {
    return QStringLiteral(TELLARY_INSTALL_BIN_DIR);
}

bool IsPortableFolder(const QString& dir, const QString& installedDir) {
    if (QFileInfo(QDir(dir).filePath(QLatin1String(kPortableMarker))).isFile()) return true;
    return FolderIdentity(dir) != FolderIdentity(installedDir) && IsWritableFolder(dir);
}

TProgramPlaces ProgramPlaces(const QString& programDir) {
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    const bool portable = IsPortableFolder(dir, InstalledProgramDir());
    QString userData;
    if (!portable) {
        userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(userData);
    }
    TProgramPlaces places = ChoosePlaces(dir, portable, userData, QStringLiteral(TELLARY_TABLE_DIR));
    // The same folder `tally-table lookup` reads: the data folder's "tables", made when an import writes.
    places.UserTablesDir = WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                     QStringLiteral("/tables"));
    return places;
}

} // namespace tellary
