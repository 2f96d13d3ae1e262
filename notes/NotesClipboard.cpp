// The Notes page's clipboard: our own rich format with its styles, HTML and plain text.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

namespace tellary::notes {
namespace {

// Searches depth-first in the order of childFrames(), testing each child before the frames inside
// it, so an outer table is returned ahead of any table nested in its cells; a table inside a
// non-table frame is still found.
QTextTable* FirstTable(QTextFrame* frame) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) return table;
        if (QTextTable* table = FirstTable(child)) return table;
    }
    return nullptr;
}

// A piece of cell text with the character format it is inserted with once the table is gone.
struct TCellRun {
    QString Text;
    QTextCharFormat Format;
};

// The text of a cell in its own formats; its paragraphs (and those of a table inside it) joined by a
// space.
void AppendCellText(QTextFrame::iterator it, std::vector<TCellRun>& line, bool& first) {
    for (; !it.atEnd(); ++it) {
        // A table nested in the cell is a frame: its paragraphs are walked in place, and the
        // shared `first` puts one space between them and the rest of the cell.
        if (QTextFrame* inner = it.currentFrame()) {
            AppendCellText(inner->begin(), line, first);
            continue;
        }
        const QTextBlock b = it.currentBlock();
        if (!b.isValid()) continue;
        // The joining space takes the block's own character format.
        if (!first) line.push_back({QStringLiteral(" "), b.charFormat()});
        first = false;
        for (auto fi = b.begin(); !fi.atEnd(); ++fi)
            if (const QTextFragment f = fi.fragment(); f.isValid())
                line.push_back({f.text(), f.charFormat()});
    }
}

} // namespace

void FlattenTables(QTextDocument& doc) {
    // Each pass removes the first table left, so tables nested in it go with it after their text
    // has been taken; the loop ends when no table remains.
    while (QTextTable* table = FirstTable(doc.rootFrame())) {
        std::vector<std::vector<TCellRun>> rows;
        for (int r = 0; r < table->rows(); ++r) {
            std::vector<TCellRun> line;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                // A spanned cell is taken once, where it starts.
                if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
                // Cells of a row are parted by a tab, formatted as the start of the cell it
                // precedes.
                if (c > 0) line.push_back({QStringLiteral("\t"), cell.firstCursorPosition().charFormat()});
                bool first = true;
                AppendCellText(cell.begin(), line, first);
            }
            rows.push_back(std::move(line));
        }
        // The selection runs from one before the first cell position to one past the last, so the
        // table's frame goes whole and no empty table is left behind.
        const int at = table->firstPosition() - 1;
        QTextCursor c(&doc);
        c.setPosition(at);
        c.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        c.setPosition(at);
        // The rows stand in their own paragraphs, apart from the text before and after the table.
        if (c.positionInBlock() > 0) c.insertBlock();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0) c.insertBlock();
            for (const TCellRun& run : rows[i])
                c.insertText(run.Text, run.Format);
        }
        // block().length() counts the paragraph separator, so a result below length - 1 means text
        // followed the table on that paragraph; it is moved to a paragraph of its own.
        if (c.positionInBlock() < c.block().length() - 1) c.insertBlock();
    }
}

// ---------------------------------------------------------------------------------------------------
// Clipboard

QMimeData* TNotesEditor::MimeOfSelection() const {
    auto* mime = new QMimeData;
    // The selection is copied into a separate document so that DataOf reads only the selected
    // paragraphs.
    const QTextDocumentFragment fragment = edit_->textCursor().selection();
    mime->setText(fragment.toPlainText());
    mime->setHtml(fragment.toHtml());
    QTextDocument copy;
    QTextCursor(&copy).insertFragment(fragment);
    // DataOf may add styles to the sheet it is given; a copy keeps sheet_ unchanged in this const
    // method.
    TStyleSheet sheet = sheet_;
    mime->setData(QLatin1String(kNotesMimeType), WriteNotes(DataOf(copy, sheet)));
    return mime;
}

void TNotesEditor::InsertMime(const QMimeData* source) {
    std::vector<TParagraph> paragraphs;
    if (source->hasFormat(QLatin1String(kNotesMimeType))) {
        // Our own format is preferred: MapInto moves its styles over to sheet_, finding or adding
        // each one.
        paragraphs = MapInto(ReadNotes(source->data(QLatin1String(kNotesMimeType))), sheet_);
    } else {
        TSelfContainedDocument foreign;
        // The HTML is parsed in a document that loads nothing it names; tables become
        // tab-separated lines before DataOf reads it.
        foreign.setHtml(source->html());
        FlattenTables(foreign);
        paragraphs = DataOf(foreign, sheet_).Paragraphs;
    }
    QTextCursor c = edit_->textCursor();
    // One edit block makes removing the selection and inserting the paste a single undo step.
    c.beginEditBlock();
    c.removeSelectedText();
    InsertParagraphs(c, sheet_, paragraphs);
    c.endEditBlock();
    edit_->setTextCursor(c);
    edit_->ensureCursorVisible();
}

void TNotesEditor::CopySelection() {
    // QTextEdit's copy builds its data through createMimeDataFromSelection, which hands it to
    // MimeOfSelection.
    edit_->copy();
}

void TNotesEditor::CopyWholeDocument() {
    edit_->selectAll();
    edit_->copy();
}

} // namespace tellary::notes
