// Keeping the notes on the disk: "notes.dat" loaded at start, then saved a few seconds after the last
// change, when the Notes page is left and at close, always whole or not at all. A file that did not
// load whole is kept beside itself (a copy of its own) before the first save over it; a file that
// someone else changed since this copy read or wrote it is never saved over: this copy's notes then
// go to a file of their own.
#pragma once
#include "notes/NotesRescue.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace tellary::notes {

class TNotesEditor;

class TNotesKeeper : public QObject {
    Q_OBJECT
  public:
    // Idle time after the last change before the notes are saved, and the longest a change waits
    // while the typing goes on.
    static constexpr int kSaveDelayMs = 3000;
    static constexpr int kLongestWaitMs = 30000;

    // `rescueFolders` (empty: RescueFolders of `path`) are where unsaved notes may go.
    TNotesKeeper(TNotesEditor& editor, QString path, QObject* parent = nullptr,
                 QStringList rescueFolders = {});

    // Loads the file into the editor (a missing file gives an empty document, a damaged one what
    // could be read) and from then on watches the document for changes. A file that did not load
    // whole is kept at once, and unsaved notes left by an earlier run are told (Notice).
    void Load();
    // Saves the document now, whether it changed or not (the close). False with the file that could
    // not be written and why. True also when the notes went to a file of their own (DivertedPath).
    bool Save(QString* failedPath = nullptr, QString* error = nullptr);
    // Saves if the document changed since the last save (the idle save, leaving the page). A failure
    // is announced once, until a save succeeds again; the next change tries again.
    void SaveChanges();
    // The notes as they are now, into a new unsaved-notes file wherever one can be written (an end
    // that cannot wait for "notes.dat"). Its path, or empty with why.
    QString Rescue(QString* error = nullptr);

    bool Changed() const { return changed_; }
    // Where the original of a file that did not load whole was kept; empty while none was needed.
    const QString& BackupPath() const { return backupPath_; }
    // Where this copy's notes go since "notes.dat" changed under it; empty while they go there.
    const QString& DivertedPath() const { return divertedPath_; }
    // What the start had to say (a file not read whole, unsaved notes left earlier), line by line.
    const QStringList& StartNotices() const { return startNotices_; }
    QTimer& SaveTimer() { return timer_; }

  signals:
    // A line for the status bar: an idle save that failed.
    void SaveFailed(const QString& message);
    // A line for the Notes page: the original of a file that did not load whole was kept, or this
    // copy's notes went to a file of their own.
    void BackupMade(const QString& message);

  private:
    void DocumentChanged();
    bool KeepOriginal(QString* failedPath, QString* error);
    bool Write(const QByteArray& bytes, QString* failedPath, QString* error);

    TNotesEditor& editor_;
    QString path_;
    QStringList rescueFolders_;
    QTimer timer_;
    QElapsedTimer changedSince_;
    bool changed_ = false;
    bool loading_ = false;
    bool failureShown_ = false;
    bool incomplete_ = false; // the file did not load whole and has not been kept yet
    QByteArray original_;     // its bytes, as read
    QString backupPath_;
    QString divertedPath_;
    TDiskMark mark_; // "notes.dat" as this copy last read or wrote it
    QStringList startNotices_;
};

} // namespace tellary::notes
