// Keeping the notes on the disk: "notes.dat" loaded at start, then saved a few seconds after the last
// change, when the Notes page is left and at close, always whole or not at all. A file that did not
// load whole is kept beside itself before the first save over it.
#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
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

    TNotesKeeper(TNotesEditor& editor, QString path, QObject* parent = nullptr);

    // Loads the file into the editor (a missing file gives an empty document, a damaged one what
    // could be read) and from then on watches the document for changes.
    void Load();
    // Saves the document now, whether it changed or not (the close). False with the file that could
    // not be written and why.
    bool Save(QString* failedPath = nullptr, QString* error = nullptr);
    // Saves if the document changed since the last save (the idle save, leaving the page). A failure
    // is announced once, until a save succeeds again; the next change tries again.
    void SaveChanges();

    bool Changed() const { return changed_; }
    // Where the original of a file that did not load whole was kept; empty while none was needed.
    const QString& BackupPath() const { return backupPath_; }
    QTimer& SaveTimer() { return timer_; }

  signals:
    // A line for the status bar: an idle save that failed.
    void SaveFailed(const QString& message);
    // A line for the Notes page's status: the file did not load whole and its original was kept.
    void BackupMade(const QString& message);

  private:
    void DocumentChanged();
    bool KeepOriginal(QString* failedPath, QString* error);

    TNotesEditor& editor_;
    QString path_;
    QTimer timer_;
    QElapsedTimer changedSince_;
    bool changed_ = false;
    bool loading_ = false;
    bool failureShown_ = false;
    bool incomplete_ = false; // the file did not load whole and has not been kept yet
    QString backupPath_;
};

} // namespace tellary::notes
