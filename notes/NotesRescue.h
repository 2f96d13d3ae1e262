// Where the notes go when "notes.dat" may not take them: a file of their own ("unsaved notes"), beside
// "notes.dat", else in the user's data folder, else in the temporary folder; and finding such files
// again at the next start. Also the mark of what this copy of the program last read or wrote, so a
// change made on the disk by anyone else is noticed before it is saved over.
#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace tellary::notes {

// The folders an unsaved-notes file may go to, in order: the notes file's own, the user's data
// folder, the temporary folder.
QStringList RescueFolders(const QString& notesPath);

// Writes `bytes` as a new unsaved-notes file (never over an existing one) in the first of the folders
// that takes it. The file's path, or empty with why the last folder refused in `error`.
QString WriteUnsavedNotes(const QStringList& folders, const QByteArray& bytes, QString* error = nullptr);

// The unsaved-notes files in the folders, oldest first: regular files of this user only, no links.
QStringList FindUnsavedNotes(const QStringList& folders);

// What this copy knows of the file on the disk: its identity and times, and a hash of its bytes.
struct TDiskMark {
    bool Exists = false;
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, Modified = 0, Changed = 0; // times in nanoseconds
    QByteArray Hash;

    // The mark of `path` (the file a link names) as it is now, holding `bytes` (already read).
    static TDiskMark Of(const QString& path, const QByteArray& bytes);
    // The identity and times only, without reading a byte.
    static TDiskMark StatOf(const QString& path);
    bool SameFile(const TDiskMark& o) const {
        return Exists == o.Exists && Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified == o.Modified && Changed == o.Changed;
    }
};

// Whether the file at `path` holds something other than what `mark` saw: a file that is gone or is
// the same file untouched has not; one whose times changed but whose bytes are the same has not
// either (`mark` then takes the new times).
bool ChangedOnDisk(const QString& path, TDiskMark& mark);

} // namespace tellary::notes
