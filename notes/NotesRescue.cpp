// Unsaved-notes files: written where there is room, found again at start; and the disk mark that
// tells a file someone else wrote from the one this copy left.
#include "notes/NotesRescue.h"

#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace tellary::notes {
namespace {

// One name for them everywhere, so the temporary folder's are told from other programs' files.
constexpr char kPrefix[] = "tellary-unsaved-notes-";

QByteArray HashOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

QStringList RescueFolders(const QString& notesPath) {
    QStringList folders{QFileInfo(notesPath).absolutePath()};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (!data.isEmpty()) folders << data;
    folders << QDir::tempPath();
    folders.removeDuplicates();
    return folders;
}

QString WriteUnsavedNotes(const QStringList& folders, const QByteArray& bytes, QString* error) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString why = QStringLiteral("no folder to write to");
    for (const QString& folder : folders) {
        QDir().mkpath(folder);
        for (int n = 1; n <= 50; ++n) {
            const QString name = QLatin1String(kPrefix) + stamp +
                                 (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".dat");
            const QString path = QDir(folder).filePath(name);
            if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) continue;
            if (WriteFileSafely(path, bytes, &why, false)) return path;
            if (!QFileInfo(path).exists()) break; // this folder refuses: try the next
        }
    }
    if (error) *error = why;
    return {};
}

QStringList FindUnsavedNotes(const QStringList& folders) {
    QFileInfoList found;
    for (const QString& folder : folders)
        found << QDir(folder).entryInfoList({QLatin1String(kPrefix) + QStringLiteral("*.dat")}, QDir::Files,
                                            QDir::Time | QDir::Reversed);
    // Only files this user wrote are offered: in a shared temporary folder anyone may leave a file of
    // that name, or a link to one, and have it taken for the user's own notes.
    QStringList paths;
    for (const QFileInfo& f : found) {
        struct stat st {};
        if (::lstat(QFile::encodeName(f.absoluteFilePath()).constData(), &st) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) paths << f.absoluteFilePath();
    }
    paths.removeDuplicates();
    return paths;
}

TDiskMark TDiskMark::StatOf(const QString& path) {
    TDiskMark m;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return m;
    m.Exists = true;
    m.Device = st.st_dev;
    m.Inode = st.st_ino;
    m.Size = st.st_size;
    m.Modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    m.Changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return m;
}

TDiskMark TDiskMark::Of(const QString& path, const QByteArray& bytes) {
    TDiskMark m = StatOf(path);
    if (m.Exists) m.Hash = HashOf(bytes);
    return m;
}

bool ChangedOnDisk(const QString& path, TDiskMark& mark) {
    const TDiskMark now = TDiskMark::StatOf(path);
    if (!now.Exists || now.SameFile(mark)) return false;
    // Only notes someone could have written count: a folder or a device in the file's place, or a file
    // that cannot be read, is left to the write to refuse with its own reason.
    const std::optional<QByteArray> bytes = ReadRegularFile(path);
    if (!bytes || (!mark.Exists && bytes->isEmpty())) return false;
    // Touched, or written with the very bytes it held: nothing of anyone's is lost by saving over it.
    if (mark.Exists && HashOf(*bytes) == mark.Hash) {
        const QByteArray hash = mark.Hash;
        mark = now;
        mark.Hash = hash;
        return false;
    }
    return true;
}

} // namespace tellary::notes
