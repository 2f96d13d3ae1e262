// The notes on the disk: the idle save, the save when the page is left and at close, and the copy of
// a file that did not load whole, made before anything is saved over it.
#include "notes/NotesKeeper.h"

#include "engine/TallySafeFile.h"
#include "notes/NotesEditor.h"
#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tellary::notes {

TNotesKeeper::TNotesKeeper(TNotesEditor& editor, QString path, QObject* parent)
    : QObject(parent), editor_(editor), path_(std::move(path)) {
    timer_.setSingleShot(true);
    timer_.setInterval(kSaveDelayMs);
    connect(&timer_, &QTimer::timeout, this, &TNotesKeeper::SaveChanges);
    connect(editor_.Editor()->document(), &QTextDocument::contentsChanged, this,
            &TNotesKeeper::DocumentChanged);
}

void TNotesKeeper::Load() {
    // Half-written notes from a save that a crash cut short are of no use: they go.
    tally::RemoveWriteLeftovers(QFile::encodeName(path_).toStdString());
    loading_ = true;
    const bool whole = editor_.LoadFile(path_);
    loading_ = false;
    changed_ = false;
    timer_.stop();
    // An empty file holds nothing to lose.
    incomplete_ = !whole && QFileInfo(path_).size() > 0;
}

void TNotesKeeper::DocumentChanged() {
    if (loading_) return;
    if (!changed_) {
        changed_ = true;
        changedSince_.start();
    }
    // Each change puts the save off again, but not for ever while the typing goes on.
    if (!timer_.isActive() || changedSince_.elapsed() < kLongestWaitMs) timer_.start();
}

namespace {

bool SameBytes(const QString& a, const QString& b) {
    const std::optional<QByteArray> x = ReadRegularFile(a), y = ReadRegularFile(b);
    return x && y && *x == *y;
}

} // namespace

bool TNotesKeeper::KeepOriginal(QString* failedPath, QString* error) {
    const QByteArray from = QFile::encodeName(path_);
    for (int n = 1; n <= 100; ++n) {
        const QString candidate = path_ + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        const QByteArray to = QFile::encodeName(candidate);
        // A second name for the file itself: no room needed, and an existing name is never replaced.
        int err = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
        if (err == ENOENT && !QFile::exists(path_)) return true; // gone: nothing left to keep
        if (err != 0 && err != EEXIST) {
            // A file system without links gets a copy, written only where no file is.
            const std::optional<QByteArray> bytes = ReadRegularFile(path_);
            QString why;
            if (bytes && WriteFileSafely(candidate, *bytes, &why, false))
                err = 0;
            else if (QFile::exists(candidate))
                err = EEXIST;
            else {
                if (failedPath) *failedPath = candidate;
                if (error) *error = bytes ? why : QStringLiteral("the notes file cannot be read");
                return false;
            }
        }
        // An older backup stays; one that already holds this very file will do.
        if (err == EEXIST && !SameBytes(path_, candidate)) continue;
        backupPath_ = candidate;
        emit BackupMade(
            QStringLiteral("Notes not read whole: original kept as %1").arg(QFileInfo(candidate).fileName()));
        return true;
    }
    if (failedPath) *failedPath = path_ + QStringLiteral(".bak");
    if (error) *error = QStringLiteral("too many backups of the notes file");
    return false;
}

bool TNotesKeeper::Save(QString* failedPath, QString* error) {
    timer_.stop();
    if (incomplete_) {
        if (!KeepOriginal(failedPath, error)) return false;
        incomplete_ = false;
    }
    QString why;
    if (!editor_.SaveFile(path_, &why)) {
        if (failedPath) *failedPath = path_;
        if (error) *error = why;
        return false;
    }
    changed_ = false;
    failureShown_ = false;
    return true;
}

void TNotesKeeper::SaveChanges() {
    if (!changed_) return;
    QString failedPath, error;
    if (Save(&failedPath, &error) || failureShown_) return;
    failureShown_ = true;
    emit SaveFailed(
        QStringLiteral("Unable to write to %1: %2").arg(QDir::toNativeSeparators(failedPath), error));
}

} // namespace tellary::notes
