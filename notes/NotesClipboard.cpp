// The Notes page's clipboard: our own rich format with its styles, HTML and plain text.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace tellary::notes {

// ---------------------------------------------------------------------------------------------------
// Clipboard

QMimeData* TNotesEditor::MimeOfSelection() const {
    auto* mime = new QMimeData;
    const QTextDocumentFragment fragment = edit_->textCursor().selection();
    mime->setText(fragment.toPlainText());
    mime->setHtml(fragment.toHtml());
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(fragment);
    TStyleSheet sheet = sheet_;
    mime->setData(QLatin1String(kNotesMimeType), WriteNotes(DataOf(copy, sheet)));
    return mime;
}

void TNotesEditor::InsertMime(const QMimeData* source) {
    std::vector<TParagraph> paragraphs;
    if (source->hasFormat(QLatin1String(kNotesMimeType))) {
        paragraphs = MapInto(ReadNotes(source->data(QLatin1String(kNotesMimeType))), sheet_);
    } else {
        TSelfContainedDocument foreign;
        foreign.setHtml(source->html());
        paragraphs = DataOf(foreign, sheet_).Paragraphs;
    }
    QTextCursor c = edit_->textCursor();
    c.beginEditBlock();
    c.removeSelectedText();
    InsertParagraphs(c, sheet_, paragraphs);
    c.endEditBlock();
    edit_->setTextCursor(c);
    edit_->ensureCursorVisible();
}

void TNotesEditor::CopySelection() {
    edit_->copy();
}

void TNotesEditor::CopyWholeDocument() {
    edit_->selectAll();
    edit_->copy();
}

} // namespace tellary::notes
