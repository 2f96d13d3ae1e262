// The notes on the disk: the idle save, the save when the page is left and at close, the copy of a
// file that did not load whole, and this copy's notes kept apart when someone else wrote the file.
#include "notes/NotesKeeper.h"

#include "engine/TallySafeFile.h"
#include "notes/NotesEditor.h"
#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTextDocument>

namespace tellary::notes {

TNotesKeeper::TNotesKeeper(TNotesEditor& editor, QString path, QObject* parent, QStringList rescueFolders)
    : QObject(parent), editor_(editor), path_(std::move(path)), rescueFolders_(std::move(rescueFolders)) {
    if (rescueFolders_.isEmpty()) rescueFolders_ = RescueFolders(path_);
    timer_.setSingleShot(true);
    timer_.setInterval(kSaveDelayMs);
    connect(&timer_, &QTimer::timeout, this, &TNotesKeeper::SaveChanges);
    connect(editor_.Editor()->document(), &QTextDocument::contentsChanged, this,
            &TNotesKeeper::DocumentChanged);
}

void TNotesKeeper::Load() {
    // Half-written notes from a save that a crash cut short are of no use: they go.
    tally::RemoveWriteLeftovers(QFile::encodeName(path_).toStdString());
    startNotices_.clear();
    QString why;
    const std::optional<QByteArray> bytes = ReadRegularFile(path_, kMaxOwnFileBytes, &why);
    const QString name = QDir::toNativeSeparators(path_);
    if (!bytes && !why.isEmpty())
        qWarning().noquote() << QStringLiteral("%1 not read (%2); the notes start empty.").arg(name, why);
    bool whole = true;
    loading_ = true;
    editor_.SetData(bytes ? ReadNotes(*bytes, &whole) : TNotesData{});
    loading_ = false;
    changed_ = false;
    timer_.stop();
    mark_ = bytes ? TDiskMark::Of(path_, *bytes) : TDiskMark::StatOf(path_);
    original_ = bytes.value_or(QByteArray());
    // An empty file holds nothing to lose.
    incomplete_ = bytes ? !whole && !bytes->isEmpty() : !why.isEmpty();
    // Kept at once, so the page can say so from the start; failing that, before the first save.
    if (incomplete_) {
        const QSignalBlocker quiet(this); // told once, through the start's notices
        if (bytes && KeepOriginal(nullptr, nullptr)) {
            incomplete_ = false;
            startNotices_ << QStringLiteral("%1 was not read whole: its original is kept as %2.")
                                 .arg(name, QDir::toNativeSeparators(backupPath_));
        } else {
            startNotices_ << QStringLiteral("%1 was not read%2: nothing is saved over it until a copy of it "
                                            "has been kept.")
                                 .arg(name, why.isEmpty() ? QStringLiteral(" whole")
                                                          : QStringLiteral(" (%1)").arg(why));
        }
    }
    for (const QString& unsaved : FindUnsavedNotes(rescueFolders_))
        startNotices_ << QStringLiteral("Notes that could not be saved in %1 earlier are kept in %2.")
                             .arg(QFileInfo(path_).fileName(), QDir::toNativeSeparators(unsaved));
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

bool TNotesKeeper::KeepOriginal(QString* failedPath, QString* error) {
    // The bytes as read at start; a file that could not be read then is tried again. Always a copy:
    // a second name would follow the file (or, for a link, be a second link to it) into the next save.
    if (original_.isEmpty()) {
        QString why;
        const std::optional<QByteArray> bytes = ReadRegularFile(path_, kMaxOwnFileBytes, &why);
        if (!bytes) {
            if (why.isEmpty()) return true; // gone: nothing left to keep
            if (failedPath) *failedPath = path_ + QStringLiteral(".bak");
            if (error) *error = QStringLiteral("the notes file cannot be read (%1)").arg(why);
            return false;
        }
        original_ = *bytes;
        if (original_.isEmpty()) return true;
    }
    for (int n = 1; n <= 100; ++n) {
        const QString candidate = path_ + QStringLiteral(".bak") + (n > 1 ? QString::number(n) : QString());
        const QFileInfo info(candidate);
        if (info.exists() || info.isSymLink()) {
            // An older backup stays; one of our own that already holds these very bytes will do.
            if (!info.isSymLink() && ReadRegularFile(candidate) == original_) {
                backupPath_ = candidate;
                return true;
            }
            continue;
        }
        QString why;
        if (!WriteFileSafely(candidate, original_, &why, false)) {
            if (QFileInfo::exists(candidate)) continue; // made meanwhile
            if (failedPath) *failedPath = candidate;
            if (error) *error = why;
            return false;
        }
        backupPath_ = candidate;
        emit BackupMade(
            QStringLiteral("Notes not read whole: original kept as %1").arg(QFileInfo(candidate).fileName()));
        return true;
    }
    if (failedPath) *failedPath = path_ + QStringLiteral(".bak");
    if (error) *error = QStringLiteral("too many backups of the notes file");
    return false;
}

bool TNotesKeeper::Write(const QByteArray& bytes, QString* failedPath, QString* error) {
    QString why;
    if (divertedPath_.isEmpty() && ChangedOnDisk(path_, mark_)) {
        // Someone else's words are in the file now: they stay, and ours go beside them.
        divertedPath_ = WriteUnsavedNotes(rescueFolders_, bytes, &why);
        if (divertedPath_.isEmpty()) {
            if (failedPath) *failedPath = path_;
            if (error)
                *error = QStringLiteral("another program changed it since it was read, and the notes could "
                                        "not be kept elsewhere either (%1)")
                             .arg(why);
            return false;
        }
        emit BackupMade(
            QStringLiteral("%1 was changed by another program since this one read it, so it is left "
                           "as it is: these notes are kept in %2")
                .arg(QDir::toNativeSeparators(path_), QDir::toNativeSeparators(divertedPath_)));
        return true;
    }
    const QString target = divertedPath_.isEmpty() ? path_ : divertedPath_;
    if (!SaveNotesFile(target, bytes, &why)) {
        if (failedPath) *failedPath = target;
        if (error) *error = why;
        return false;
    }
    if (target == path_) mark_ = TDiskMark::Of(path_, bytes);
    return true;
}

bool TNotesKeeper::Save(QString* failedPath, QString* error) {
    timer_.stop();
    if (incomplete_) {
        if (!KeepOriginal(failedPath, error)) return false;
        incomplete_ = false;
    }
    TNotesData d = editor_.Data();
    DeleteUnusedStyles(d);
    if (!Write(WriteNotes(d), failedPath, error)) return false;
    changed_ = false;
    failureShown_ = false;
    return true;
}

QString TNotesKeeper::Rescue(QString* error) {
    TNotesData d = editor_.Data();
    DeleteUnusedStyles(d);
    return WriteUnsavedNotes(rescueFolders_, WriteNotes(d), error);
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
