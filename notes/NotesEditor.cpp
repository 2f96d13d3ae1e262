// The Notes page: the editor widget, the page that holds it, and the document and its file.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"
#include "notes/URLForm.h"
#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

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
    layout->addWidget(edit_, 1);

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
    SetDocument(*doc, data);
    doc->setUndoRedoEnabled(true);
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
