// The one place that decides where the program's own files live.
#include "shell/settings/ProgramPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

#ifndef TELLARY_TABLE_DIR
#define TELLARY_TABLE_DIR "/usr/local/share/vorn-tellary"
#endif

namespace tellary {
namespace {

QString WithSlash(QString dir) {
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

} // namespace

TProgramPlaces ChoosePlaces(const QString& programDir, bool programDirWritable, const QString& userDataDir,
                            const QString& installedTablesDir) {
    TProgramPlaces places;
    places.ProgramDir = WithSlash(programDir);
    if (programDirWritable) {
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

TProgramPlaces ProgramPlaces(const QString& programDir) {
    const QString dir = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;
    const bool writable = IsWritableFolder(dir);
    QString userData;
    if (!writable) {
        userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(userData);
    }
    TProgramPlaces places = ChoosePlaces(dir, writable, userData, QStringLiteral(TELLARY_TABLE_DIR));
    // The same folder `tally-table lookup` reads: the data folder's "tables", made when an import writes.
    places.UserTablesDir = WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                     QStringLiteral("/tables"));
    return places;
}

} // namespace tellary
