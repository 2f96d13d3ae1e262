// The Notes page: the editor widget, the page that holds it, and the document and its file.
#include "notes/NotesEditor.h"
#include "notes/NotesFind.h"

#include "notes/NotesDocument.h"
#include "notes/NotesNotice.h"
#include "notes/URLForm.h"
#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace tellary::notes {

// ---------------------------------------------------------------------------------------------------
// The editor widget

TNotesTextEdit::TNotesTextEdit(TNotesEditor& owner, QWidget* parent) : QTextEdit(parent), owner_(owner) {
    setObjectName(QStringLiteral("teRichTextEdit1"));
    setAcceptRichText(true);
    setTabChangesFocus(false);
    viewport()->setMouseTracking(true);
}

QMimeData* TNotesTextEdit::createMimeDataFromSelection() const {
    return owner_.MimeOfSelection();
}

bool TNotesTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasFormat(QLatin1String(kNotesMimeType)) || QTextEdit::canInsertFromMimeData(source);
}

void TNotesTextEdit::insertFromMimeData(const QMimeData* source) {
    if (source->hasFormat(QLatin1String(kNotesMimeType)) || source->hasHtml())
        owner_.InsertMime(source);
    else
        QTextEdit::insertFromMimeData(source);
}

void TNotesTextEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Space:
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        owner_.DetectUrlBeforeCaret();
        owner_.EndHyperlinkAtCaret();
        break;
    default:
        break;
    }
    QTextEdit::keyPressEvent(e);
}

void TNotesTextEdit::mousePressEvent(QMouseEvent* e) {
    QString target;
    if (e->button() == Qt::LeftButton && (e->modifiers() & Qt::ControlModifier) &&
        owner_.LinkAt(e->position().toPoint(), &target)) {
        owner_.FollowLink(target);
        e->accept();
        return;
    }
    QTextEdit::mousePressEvent(e);
}

void TNotesTextEdit::mouseMoveEvent(QMouseEvent* e) {
    QTextEdit::mouseMoveEvent(e);
    QString target;
    const bool link = owner_.LinkAt(e->position().toPoint(), &target);
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
    owner_.HoverLink(link, target, e->globalPosition().toPoint());
}

void TNotesTextEdit::leaveEvent(QEvent* e) {
    owner_.HoverLink(false, QString(), QPoint());
    QTextEdit::leaveEvent(e);
}

void TNotesTextEdit::contextMenuEvent(QContextMenuEvent* e) {
    owner_.items_[static_cast<size_t>(TNotesItem::Undo)]->setEnabled(document()->isUndoAvailable());
    owner_.items_[static_cast<size_t>(TNotesItem::Redo)]->setEnabled(document()->isRedoAvailable());
    owner_.items_[static_cast<size_t>(TNotesItem::Paste)]->setEnabled(canPaste());
    owner_.contextMenu_->exec(e->globalPos());
}

// ---------------------------------------------------------------------------------------------------
// Colours shown readable

namespace {

double Luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `text` mixed toward white or black, whichever stands out more on `back`, until it reads (4.5:1).
QColor ReadableOn(const QColor& text, const QColor& back) {
    if (Contrast(text, back) >= 4.5) return text;
    const QColor to =
        Contrast(Qt::white, back) >= Contrast(Qt::black, back) ? QColor(Qt::white) : QColor(Qt::black);
    for (int step = 1; step <= 10; ++step) {
        const double t = step / 10.0;
        const QColor c(int(std::lround(text.red() + (to.red() - text.red()) * t)),
                       int(std::lround(text.green() + (to.green() - text.green()) * t)),
                       int(std::lround(text.blue() + (to.blue() - text.blue()) * t)));
        if (Contrast(c, back) >= 4.5) return c;
    }
    return to;
}

// Beyond this many characters the document keeps its own colours on a dark skin too.
constexpr int kReadableColoursMaxChars = 1 << 20;

} // namespace

// On a dark skin, the document's own colours (blue links, navy and maroon styles) would vanish: they are
// drawn lighter where they do not read on what is behind them. The document keeps its colours; only
// their look on the screen changes.
class TReadableColours : public QSyntaxHighlighter {
  public:
    using QSyntaxHighlighter::QSyntaxHighlighter;
    QColor Base, Text;

  protected:
    void highlightBlock(const QString&) override {
        const QTextBlock b = currentBlock();
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            const QTextCharFormat cf = f.charFormat();
            const QColor back = cf.background().style() != Qt::NoBrush ? cf.background().color() : Base;
            const QColor fore = cf.foreground().style() != Qt::NoBrush ? cf.foreground().color() : Text;
            const QColor shown = ReadableOn(fore, back);
            if (shown == fore) continue;
            QTextCharFormat over;
            over.setForeground(shown);
            setFormat(f.position() - b.position(), f.length(), over);
        }
    }
};

void TNotesEditor::ShowColoursReadable() {
    const QPalette p = palette(); // the editor takes it too, but may hear of the change after this page
    const QColor base = p.color(QPalette::Base);
    // On a light box the colours are the ones the notes were written in; nothing to look after. Nor on
    // a long document: laid out with colours of their own on most of its lines, it takes minutes.
    if (base.lightnessF() >= 0.5 || edit_->document()->characterCount() > kReadableColoursMaxChars) {
        if (readable_) readable_->setDocument(nullptr);
        return;
    }
    if (!readable_) readable_ = new TReadableColours(static_cast<QObject*>(this));
    readable_->Base = base;
    readable_->Text = p.color(QPalette::Text);
    // Gone over at once, with the layout off meanwhile: a change of the whole document that the layout
    // sees only as a new page size is laid out in steps from the message loop; seen as an edit, all of
    // it would be laid out on the spot, in a time that grows faster than the document (minutes at a
    // few megabytes).
    QTextDocument* doc = edit_->document();
    const QSizeF page = doc->pageSize();
    doc->setPageSize(QSizeF(0, 0));
    if (readable_->document() != doc) {
        readable_->setDocument(doc);
        QCoreApplication::removePostedEvents(readable_, QEvent::MetaCall); // its own later pass
    }
    readable_->rehighlight();
    doc->setPageSize(page);
}

// ---------------------------------------------------------------------------------------------------
// The page

TNotesEditor::TNotesEditor(QWidget* parent) : QWidget(parent), urlForm_(std::make_unique<TURLForm>()) {
    setObjectName(QStringLiteral("NotesEditor"));
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    edit_ = new TNotesTextEdit(*this, this);
    edit_->setDocument(new TSelfContainedDocument(edit_)); // rich text pasted in loads nothing itself
    edit_->setAccessibleName(QStringLiteral("Notes"));
    edit_->document()->setIndentWidth(24);
    BuildToolBar();
    BuildMenus();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    notice_ = new TNotesNotice(this);
    layout->addWidget(notice_);
    layout->addWidget(edit_, 1);
    findBar_ = new TNotesFindBar(edit_, this);
    layout->addWidget(findBar_);

    connect(edit_, &QTextEdit::currentCharFormatChanged, this, [this] { CurTextStyleChanged(); });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] {
        CurParaStyleChanged();
        CaretMove();
    });
    connect(edit_->document(), &QTextDocument::contentsChange, this, &TNotesEditor::NoteContentsChange);
    connect(edit_, &QTextEdit::selectionChanged, this, [this] {
        const bool selected = edit_->textCursor().hasSelection();
        Item(TNotesItem::MakeHyperlink)->setEnabled(selected);
        Item(TNotesItem::RemoveHyperlink)->setEnabled(selected);
    });
    urlForm_->OnOk = [this](const QString& url) {
        QTextCursor c = edit_->textCursor();
        c.beginEditBlock();
        ApplyTextStyle(tsJump1);
        SetTargetOnSelection(TargetOfTyped(url));
        c.endEditBlock();
    };
    // However the dialog went, typing goes on in the notes (not in the page tabs, which took the focus
    // while the main window was disabled).
    connect(urlForm_.get(), &QDialog::finished, this, [this] {
        if (QWidget* w = window(); w && w != this) w->activateWindow();
        edit_->setFocus(Qt::OtherFocusReason);
    });

    SetData(TNotesData{});
}

TNotesEditor::~TNotesEditor() = default;

void TNotesEditor::SetMainWindow(QWidget* mainWindow) {
    urlForm_->SetMainWindow(mainWindow);
}

// ---------------------------------------------------------------------------------------------------
// Document and file

TNotesData TNotesEditor::Data() const {
    TStyleSheet sheet = sheet_;
    TNotesData d = DataOf(*edit_->document(), sheet);
    d.Properties = properties_;
    return d;
}

void TNotesEditor::SetData(const TNotesData& data) {
    sheet_ = data.Sheet;
    properties_ = data.Properties;
    QTextDocument* doc = edit_->document();
    doc->setUndoRedoEnabled(false);
    // Text with no size or font of its own shows in the normal style, as the toolbar says and as it is
    // saved, not in the program's font.
    const TTextStyle& normal = sheet_.Text(tsNormal);
    QFont shown = doc->defaultFont();
    if (!normal.FontName.isEmpty()) shown.setFamilies({normal.FontName});
    shown.setPointSize(normal.Size);
    doc->setDefaultFont(shown);
    // The readable colours would go over the new document as it is built, laying it all out at once:
    // off while it is, then over it in one pass.
    const bool readable = readable_ && readable_->document();
    if (readable) readable_->setDocument(nullptr);
    SetDocument(*doc, data);
    doc->setUndoRedoEnabled(true);
    if (readable) ShowColoursReadable();
    QTextCursor c(doc);
    c.movePosition(QTextCursor::Start);
    edit_->setTextCursor(c);
    // The toolbar shows the style at the caret (the size box its size instead of its design text).
    CurTextStyleChanged();
    CurParaStyleChanged();
}

bool TNotesEditor::LoadFile(const QString& path) {
    QString why;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxOwnFileBytes, &why);
    if (!bytes && !why.isEmpty())
        qWarning().noquote() << QStringLiteral("%1 not read (%2); the notes start empty.")
                                    .arg(QDir::toNativeSeparators(path), why);
    bool whole = true;
    SetData(bytes ? ReadNotes(*bytes, &whole) : TNotesData{});
    return bytes ? whole : !QFileInfo::exists(path);
}

bool SaveNotesFile(const QString& path, const QByteArray& bytes, QString* error) {
    return WriteFileSafely(path, bytes, error);
}

bool TNotesEditor::SaveFile(const QString& path, QString* error) const {
    TNotesData d = Data();
    DeleteUnusedStyles(d);
    return SaveNotesFile(path, WriteNotes(d), error);
}

} // namespace tellary::notes
