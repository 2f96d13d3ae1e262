// The notes document as plain data, and "notes.dat": its reader and its writer. Qt Core only, so the
// reader can be fuzzed without a display (the save itself lives with the editor).
#pragma once
#include "notes/NotesStyles.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace tellary::notes {

struct TRun {
    int Style = 0;
    QString Tag; // a link's target; empty elsewhere
    QString Text;
    bool operator==(const TRun&) const = default;
};

struct TParagraph {
    int Style = 0;
    int List = -1;   // list style index, -1 outside lists
    int ListId = -1; // paragraphs with the same id belong to one list (numbering runs on)
    int Level = 0;
    std::vector<TRun> Runs;
    bool operator==(const TParagraph&) const = default;
};

struct TNotesData {
    TStyleSheet Sheet = TStyleSheet::Design();
    std::vector<TParagraph> Paragraphs;
    uint32_t Background = kNoColor;
    std::vector<std::pair<QString, QString>> Properties; // document properties, kept as read
};

// The bytes of "notes.dat" for the document.
QByteArray WriteNotes(const TNotesData& data);

// Reads as much of `bytes` as is sound; `complete` (when given) tells whether all of it was. The result
// is always usable: the design-time styles are there and every index points at a style that exists.
TNotesData ReadNotes(const QByteArray& bytes, bool* complete = nullptr);

// Deletes the run-time styles (not the design-time ones) that no run, paragraph or list uses, and
// renumbers the uses of the styles after them.
void DeleteUnusedStyles(TNotesData& data);

// Writes the bytes as the file `path` through the program's safe write (every byte, the flush and the
// fsync checked before the rename); on failure the old file is untouched and `error` holds the reason.
// Defined with the editor, which links the safe write.
bool SaveNotesFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

} // namespace tellary::notes
