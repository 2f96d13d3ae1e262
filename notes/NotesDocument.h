// The notes document on a QTextDocument: each run's format carries its text style index and its tag,
// each paragraph its paragraph style, each list its list style. Conversion between the document and
// the plain data of the notes file, and the import of foreign rich text into the style sheet.
#pragma once
#include "notes/NotesFile.h"

#include <QColor>
#include <QTextDocument>
#include <QTextFormat>

class QTextCursor;

namespace tellary::notes {

// A document that loads nothing from the disk or the network. Pasted HTML may name a style sheet or a
// picture anywhere (a named pipe, a device, a server), and a plain document would open it while
// parsing or drawing: a pipe would hold the program, a device fill its memory. Only what the text
// carries itself (data: addresses) is taken.
class TSelfContainedDocument : public QTextDocument {
  public:
    using QTextDocument::QTextDocument;

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

inline constexpr int kTextStyleProperty = QTextFormat::UserProperty + 1;
inline constexpr int kParaStyleProperty = QTextFormat::UserProperty + 2;
inline constexpr int kListStyleProperty = QTextFormat::UserProperty + 3;

QColor ColorOf(uint32_t bgr);
uint32_t BgrOf(const QColor& c);

// The Qt formats of a style (a tag turns the run into an anchor, so HTML carries it as <a href>).
QTextCharFormat CharFormatOf(const TStyleSheet& sheet, int style, const QString& tag = QString());
QTextBlockFormat BlockFormatOf(const TStyleSheet& sheet, int style);
QTextListFormat ListFormatOf(const TStyleSheet& sheet, int list, int level);

// The text style index a run format carries (-1: none) and its tag.
int TextStyleOf(const QTextCharFormat& f);
// The text style a format shows, the default style where it has none.
int StyleOfFormat(const QTextCharFormat& f);
QString TagOf(const QTextCharFormat& f);

// The document as data with indices into `sheet`. Runs, paragraphs and lists that carry no style of
// ours (rich text from elsewhere) get one found or added in `sheet` from their look; a link becomes a
// hypertext style whose tag is the link's target.
TNotesData DataOf(const QTextDocument& doc, TStyleSheet& sheet);

// Replaces the document's content by `data` (whose indices point into data.Sheet).
void SetDocument(QTextDocument& doc, const TNotesData& data);

// Inserts paragraphs at the cursor: the first one's runs join the cursor's paragraph, each further one
// starts a paragraph of its own. Indices point into `sheet`.
void InsertParagraphs(QTextCursor& cursor, const TStyleSheet& sheet,
                      const std::vector<TParagraph>& paragraphs);

// Moves data made against its own style sheet over to `sheet`, finding or adding each style it uses.
std::vector<TParagraph> MapInto(const TNotesData& data, TStyleSheet& sheet);

} // namespace tellary::notes
