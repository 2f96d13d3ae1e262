// The Notes page: toolbar, editor, conversions, context menu, links, clipboard and file.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"
#include "notes/NotesIcons.h"
#include "notes/URLForm.h"
#include "ui/FileRead.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyleOptionToolButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tellary::notes {
namespace {

// A colour button: its arrow says which colour the shared menu sets before the menu opens.
class TColorButton : public QToolButton {
  public:
    using QToolButton::QToolButton;
    std::function<void()> OnChevron;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        const QRect arrow =
            style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, this);
        if (arrow.contains(e->position().toPoint()) && OnChevron) OnChevron();
        QToolButton::mousePressEvent(e);
    }
};

// The fragment ("item") that the caret stands in or at the end of; invalid at a paragraph's start.
QTextFragment ItemBeforeCaret(const QTextCursor& c) {
    const int pos = c.position();
    for (auto it = c.block().begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.isValid() && f.position() < pos && pos <= f.position() + f.length()) return f;
    }
    return QTextFragment();
}

bool IsLeadingMark(QChar c) {
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == u'(' || u == u'<' || u == u'[' || u == u'{' || u == 0x2018 ||
           u == 0x2019 || u == 0x201C || u == 0x201D;
}

bool IsTrailingMark(QChar c) {
    const char16_t u = c.unicode();
    return u == u'"' || u == u'\'' || u == u')' || u == u',' || u == u':' || u == u';' || u == u'>' ||
           u == u']' || u == u'}' || u == 0x2018 || u == 0x2019 || u == 0x201C || u == 0x201D;
}

bool HasAddressPrefix(const QString& word) {
    static const char* const kPrefixes[] = {
        "http://", "ftp://",  "file://", "gopher://", "mailto:", "https://",
        "news:",   "telnet:", "wais:",   "www.",      "ftp."};
    const QString lower = word.toLower();
    for (const char* p : kPrefixes)
        if (lower.startsWith(QLatin1String(p))) return true;
    return false;
}

int StyleOfFormat(const QTextCharFormat& f) {
    return std::max(TextStyleOf(f), 0);
}

} // namespace

QUrl UrlOfTarget(const QString& target) {
    const QUrl url(target, QUrl::StrictMode);
    // A one-letter scheme would be a drive letter, not a scheme.
    if (url.isValid() && url.scheme().size() > 1) return url;
    return QUrl::fromUserInput(target);
}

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
    const bool link = owner_.LinkAt(e->position().toPoint(), nullptr);
    viewport()->setCursor(link ? Qt::PointingHandCursor : Qt::IBeamCursor);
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
    connect(edit_, &QTextEdit::selectionChanged, this, [this] {
        const bool selected = edit_->textCursor().hasSelection();
        Item(TNotesItem::MakeHyperlink)->setEnabled(selected);
        Item(TNotesItem::RemoveHyperlink)->setEnabled(selected);
    });
    urlForm_->OnOk = [this](const QString& url) {
        QTextCursor c = edit_->textCursor();
        c.beginEditBlock();
        ApplyTextStyle(tsJump1);
        SetTargetOnSelection(url);
        c.endEditBlock();
    };

    SetData(TNotesData{});
}

TNotesEditor::~TNotesEditor() = default;

void TNotesEditor::SetMainWindow(QWidget* mainWindow) {
    urlForm_->SetMainWindow(mainWindow);
}

void TNotesEditor::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("NotesToolBar"));
    toolBar_->setIconSize(QSize(20, 20));

    fontBox_ = new QFontComboBox(toolBar_);
    fontBox_->setObjectName(QStringLiteral("TeComboBox8"));
    fontBox_->setEditable(false);
    fontBox_->setMaxVisibleItems(10);
    fontBox_->setToolTip(QStringLiteral("Font Name"));
    fontBox_->setMinimumContentsLength(16);
    toolBar_->addWidget(fontBox_);
    connect(fontBox_, &QComboBox::currentIndexChanged, this, [this] { TextConversion(4); });

    sizeBox_ = new QComboBox(toolBar_);
    sizeBox_->setObjectName(QStringLiteral("TeComboBox9"));
    sizeBox_->setEditable(true);
    sizeBox_->setInsertPolicy(QComboBox::NoInsert);
    sizeBox_->setToolTip(QStringLiteral("Font Size"));
    for (const char* s :
         {"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        sizeBox_->addItem(QString::fromLatin1(s));
    sizeBox_->lineEdit()->setMaxLength(3);
    sizeBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), sizeBox_));
    sizeBox_->setEditText(QStringLiteral("8"));
    sizeBox_->setMinimumContentsLength(3);
    toolBar_->addWidget(sizeBox_);
    connect(sizeBox_, &QComboBox::editTextChanged, this, [this] { TextConversion(6); });
    toolBar_->addSeparator();

    struct Def {
        TNotesButton button;
        const char* hint;
        bool checkable;
        bool dividerAfter;
    };
    static constexpr Def kDefs[kNotesButtonCount] = {
        {TNotesButton::Bold, "Bold", true, false},
        {TNotesButton::Italic, "Italic", true, false},
        {TNotesButton::Underline, "Underlined", true, true},
        {TNotesButton::TextColor, "Font Color", false, false},
        {TNotesButton::BackColor, "Font Background Color", false, true},
        {TNotesButton::AlignLeft, "Align Left", true, false},
        {TNotesButton::AlignCenter, "Align Center", true, false},
        {TNotesButton::AlignRight, "Align Right", true, false},
        {TNotesButton::Justify, "Justify", true, true},
        {TNotesButton::DecreaseIndent, "Decrease Indent", false, false},
        {TNotesButton::IncreaseIndent, "Increase Indent", false, true},
        {TNotesButton::Bullets, "Bullets", true, false},
    };
    colorMenu_ = new QMenu(this);
    colorMenu_->setObjectName(QStringLiteral("ColorMenu"));
    for (const Def& s : kDefs) {
        const bool color = s.button == TNotesButton::TextColor || s.button == TNotesButton::BackColor;
        QToolButton* b = color ? new TColorButton(toolBar_) : new QToolButton(toolBar_);
        b->setIcon(NotesButtonIcon(s.button));
        b->setToolTip(QString::fromLatin1(s.hint));
        b->setCheckable(s.checkable);
        b->setAutoRaise(true);
        if (color) {
            const int target = s.button == TNotesButton::TextColor ? 1 : 2;
            b->setPopupMode(QToolButton::MenuButtonPopup);
            b->setMenu(colorMenu_);
            static_cast<TColorButton*>(b)->OnChevron = [this, target] { ColorChevronClick(target); };
        }
        toolBar_->addWidget(b);
        if (s.dividerAfter) toolBar_->addSeparator();
        buttons_[static_cast<size_t>(s.button)] = b;
    }
    Button(TNotesButton::AlignLeft)->setChecked(true);

    for (TNotesButton b : {TNotesButton::Bold, TNotesButton::Italic, TNotesButton::Underline}) {
        const int code = b == TNotesButton::Bold ? 1 : b == TNotesButton::Italic ? 2 : 3;
        connect(Button(b), &QToolButton::clicked, this, [this, code] { TextConversion(code); });
    }
    for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                           TNotesButton::Justify})
        connect(Button(b), &QToolButton::clicked, this, [this, b] { AlignClick(b); });
    connect(Button(TNotesButton::DecreaseIndent), &QToolButton::clicked, this, [this] { ParaConversion(3); });
    connect(Button(TNotesButton::IncreaseIndent), &QToolButton::clicked, this, [this] { ParaConversion(2); });
    connect(Button(TNotesButton::Bullets), &QToolButton::clicked, this, [this] { BulletsClick(); });

    for (const TColorItem& item : ColorMenuItems()) {
        QAction* a = colorMenu_->addAction(QIcon(ColorSwatch(item.Value)), QString::fromLatin1(item.Name));
        const int tag = item.Tag;
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { ColorItemClick(tag); });
    }
}

void TNotesEditor::BuildMenus() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("NotesContextMenu"));
    struct Def {
        TNotesItem item;
        const char* text;
        bool separatorBefore;
    };
    static constexpr Def kDefs[kNotesItemCount] = {
        {TNotesItem::Undo, "Undo", false},
        {TNotesItem::Redo, "Redo", false},
        {TNotesItem::Cut, "Cut", true},
        {TNotesItem::Copy, "Copy", false},
        {TNotesItem::Paste, "Paste", false},
        {TNotesItem::Delete, "Delete", false},
        {TNotesItem::SelectAll, "Select All", false},
        {TNotesItem::MakeHyperlink, "Make Hyperlink", true},
        {TNotesItem::RemoveHyperlink, "Remove Hyperlink", false},
    };
    for (const Def& s : kDefs) {
        if (s.separatorBefore) contextMenu_->addSeparator();
        items_[static_cast<size_t>(s.item)] = contextMenu_->addAction(QString::fromLatin1(s.text));
    }
    connect(Item(TNotesItem::Undo), &QAction::triggered, edit_, &QTextEdit::undo);
    connect(Item(TNotesItem::Redo), &QAction::triggered, edit_, &QTextEdit::redo);
    connect(Item(TNotesItem::Cut), &QAction::triggered, edit_, &QTextEdit::cut);
    connect(Item(TNotesItem::Copy), &QAction::triggered, edit_, &QTextEdit::copy);
    connect(Item(TNotesItem::Paste), &QAction::triggered, edit_, &QTextEdit::paste);
    connect(Item(TNotesItem::Delete), &QAction::triggered, this,
            [this] { edit_->textCursor().removeSelectedText(); });
    connect(Item(TNotesItem::SelectAll), &QAction::triggered, edit_, &QTextEdit::selectAll);
    connect(Item(TNotesItem::MakeHyperlink), &QAction::triggered, this, [this] { MakeHyperlinkClick(); });
    connect(Item(TNotesItem::RemoveHyperlink), &QAction::triggered, this, [this] { RemoveHyperlinkClick(); });
    Item(TNotesItem::MakeHyperlink)->setEnabled(false);
    Item(TNotesItem::RemoveHyperlink)->setEnabled(false);
}

// ---------------------------------------------------------------------------------------------------
// Toolbar state

int TNotesEditor::CaretTextStyle() const {
    return StyleOfFormat(edit_->currentCharFormat());
}

TToolbarState TNotesEditor::State() const {
    TToolbarState t;
    t.Bold = Button(TNotesButton::Bold)->isChecked();
    t.Italic = Button(TNotesButton::Italic)->isChecked();
    t.Underline = Button(TNotesButton::Underline)->isChecked();
    t.FontName = fontBox_->currentText();
    t.SizeText = sizeBox_->currentText();
    t.CurrentTextColor = currentTextColor_;
    t.CurrentBackColor = currentBackColor_;
    t.AlignDown = {Button(TNotesButton::AlignLeft)->isChecked(),
                   Button(TNotesButton::AlignCenter)->isChecked(),
                   Button(TNotesButton::AlignRight)->isChecked(), Button(TNotesButton::Justify)->isChecked()};
    return t;
}

void TNotesEditor::CurTextStyleChanged() {
    // A conversion just made the style from the controls: they already show it.
    if (converting_) return;
    const TTextStyle& s = sheet_.Text(CaretTextStyle());
    updatingToolbar_ = true;
    fontBox_->setCurrentIndex(fontBox_->findText(s.FontName));
    sizeBox_->setEditText(QString::number(s.Size));
    Button(TNotesButton::Bold)->setChecked(s.Bold);
    Button(TNotesButton::Italic)->setChecked(s.Italic);
    Button(TNotesButton::Underline)->setChecked(s.Underline);
    updatingToolbar_ = false;
}

void TNotesEditor::CurParaStyleChanged() {
    const Qt::Alignment a = edit_->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    TNotesButton down = TNotesButton::AlignLeft;
    if (a & Qt::AlignHCenter)
        down = TNotesButton::AlignCenter;
    else if (a & Qt::AlignRight)
        down = TNotesButton::AlignRight;
    else if (a & Qt::AlignJustify)
        down = TNotesButton::Justify;
    for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                           TNotesButton::Justify})
        Button(b)->setChecked(b == down);
}

void TNotesEditor::CaretMove() {
    if (!active_) return;
    const QTextCursor c = edit_->textCursor();
    bool bullets = false;
    if (const QTextList* list = c.block().textList()) {
        const QTextListFormat lf = list->format();
        const int style = lf.hasProperty(kListStyleProperty) ? lf.intProperty(kListStyleProperty) : -1;
        bullets = sheet_.ValidList(style) ? !sheet_.ListStyles[static_cast<size_t>(style)].HasNumberedLevel()
                                          : lf.style() < 0 && lf.style() >= QTextListFormat::ListSquare;
    }
    Button(TNotesButton::Bullets)->setChecked(bullets);
    ShowCaretStatus();
}

void TNotesEditor::ShowCaretStatus() {
    if (!OnCaretStatus) return;
    QTextDocument* doc = edit_->document();
    doc->documentLayout()->documentSize(); // lays the document out, so its lines are known
    auto linesOf = [](const QTextBlock& b) {
        const QTextLayout* l = b.layout();
        return l && l->lineCount() > 0 ? l->lineCount() : 1;
    };
    const QTextCursor c = edit_->textCursor();
    const QTextBlock caretBlock = c.block();
    int line = 0, total = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        if (b.blockNumber() < caretBlock.blockNumber()) line += linesOf(b);
        total += linesOf(b);
    }
    int column = c.positionInBlock();
    int lineInBlock = 0;
    if (const QTextLayout* l = caretBlock.layout(); l && l->lineCount() > 0) {
        const QTextLine tl = l->lineForTextPosition(column);
        if (tl.isValid()) {
            lineInBlock = tl.lineNumber();
            column -= tl.textStart();
        }
    }
    OnCaretStatus(QStringLiteral("Line: %1 of %2").arg(line + lineInBlock + 1).arg(total),
                  QStringLiteral("Column: %1").arg(column + 1));
}

// ---------------------------------------------------------------------------------------------------
// Conversions

void TNotesEditor::ConvertSelection(const std::function<int(int)>& convert, const QString* tag) {
    const QTextCursor sel = edit_->textCursor();
    const int from = sel.selectionStart(), to = sel.selectionEnd();
    struct Part {
        int start, end, style;
        QString tag;
    };
    std::vector<Part> parts;
    QTextDocument* doc = edit_->document();
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            const int start = std::max(f.position(), from), end = std::min(f.position() + f.length(), to);
            if (start >= end) continue;
            parts.push_back({start, end, StyleOfFormat(f.charFormat()), TagOf(f.charFormat())});
        }
    }
    QTextCursor c(doc);
    c.beginEditBlock();
    for (const Part& p : parts) {
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        c.setCharFormat(CharFormatOf(sheet_, convert(p.style), tag ? *tag : p.tag));
    }
    c.endEditBlock();
}

void TNotesEditor::TextConversion(int code) {
    if (updatingToolbar_) return;
    const TToolbarState t = State();
    auto convert = [this, code, &t](int style) {
        return sheet_.FindOrAddText(ConvertText(sheet_.Text(style), code, t));
    };
    converting_ = true;
    if (edit_->textCursor().hasSelection()) {
        ConvertSelection(convert);
    } else {
        const QTextCharFormat typing = edit_->currentCharFormat();
        edit_->setCurrentCharFormat(CharFormatOf(sheet_, convert(StyleOfFormat(typing)), TagOf(typing)));
    }
    converting_ = false;
}

void TNotesEditor::ParaConversion(int code) {
    const TToolbarState t = State();
    const QTextCursor sel = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    const QTextBlock last = doc->findBlock(sel.selectionEnd());
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
        const QTextBlockFormat old = b.blockFormat();
        const int style = old.hasProperty(kParaStyleProperty) ? old.intProperty(kParaStyleProperty) : 0;
        const int converted = sheet_.FindOrAddPara(ConvertPara(sheet_.Para(style), code, t));
        QTextBlockFormat f = BlockFormatOf(sheet_, converted);
        if (old.hasProperty(QTextFormat::ObjectIndex)) f.setObjectIndex(old.objectIndex()); // its list
        c.setPosition(b.position());
        c.setBlockFormat(f);
        if (b == last) break;
    }
    c.endEditBlock();
    CurParaStyleChanged();
}

void TNotesEditor::AlignClick(TNotesButton button) {
    // A group that may be all up: pressing one releases the others; pressing the one down releases it.
    if (Button(button)->isChecked())
        for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                               TNotesButton::Justify})
            if (b != button) Button(b)->setChecked(false);
    ParaConversion(1);
}

void TNotesEditor::BulletsClick() {
    const QTextCursor sel = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    QTextCursor c = sel;
    c.beginEditBlock();
    if (Button(TNotesButton::Bullets)->isChecked()) {
        const int list = sheet_.FindOrAddList(BulletListStyle());
        c.createList(ListFormatOf(sheet_, list, 0));
    } else {
        const QTextBlock last = doc->findBlock(sel.selectionEnd());
        QTextCursor at(doc);
        for (QTextBlock b = doc->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
            if (b.textList()) {
                const QTextBlockFormat old = b.blockFormat();
                at.setPosition(b.position());
                at.setBlockFormat(BlockFormatOf(sheet_, old.intProperty(kParaStyleProperty)));
            }
            if (b == last) break;
        }
    }
    c.endEditBlock();
}

void TNotesEditor::ColorChevronClick(int target) {
    colorTarget_ = target;
}

void TNotesEditor::ColorItemClick(int tag) {
    if (updatingToolbar_) return;
    if (colorTarget_ == 1) {
        currentTextColor_ = ColorOfTag(tag);
        TextConversion(7);
    } else {
        currentBackColor_ = ColorOfTag(tag);
        TextConversion(8);
    }
}

void TNotesEditor::ApplyTextStyle(int style) {
    if (edit_->textCursor().hasSelection())
        ConvertSelection([style](int) { return style; });
    else
        edit_->setCurrentCharFormat(CharFormatOf(sheet_, style));
}

// ---------------------------------------------------------------------------------------------------
// Links

void TNotesEditor::SetTargetOnSelection(const QString& target) {
    // Only the parts inside the selection change, so a selection that starts at an item's end or ends
    // at an item's start leaves that item alone; one edit block makes it one Undo.
    ConvertSelection([](int style) { return style; }, &target);
}

void TNotesEditor::ClearTargetOnSelection() {
    SetTargetOnSelection(QString());
}

void TNotesEditor::MakeHyperlinkClick() {
    urlForm_->ShowFor(edit_->textCursor().selection().toPlainText());
}

void TNotesEditor::RemoveHyperlinkClick() {
    QTextCursor c = edit_->textCursor();
    c.beginEditBlock();
    ApplyTextStyle(tsNormal);
    ClearTargetOnSelection();
    c.endEditBlock();
}

bool TNotesEditor::DetectUrlBeforeCaret() {
    QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) return false;
    const QTextFragment item = ItemBeforeCaret(c);
    if (!item.isValid()) return false;
    const int itemStyle = StyleOfFormat(item.charFormat());
    if (sheet_.Text(itemStyle).Hypertext) return false;

    const QString before = item.text().left(c.position() - item.position());
    int start = static_cast<int>(before.lastIndexOf(QLatin1Char(' '))) + 1;
    QString word = before.mid(start);
    if (!word.isEmpty() && IsLeadingMark(word.front())) {
        word.remove(0, 1);
        ++start;
    }
    bool dropped = false;
    if (!word.isEmpty() && IsTrailingMark(word.back())) {
        word.chop(1);
        dropped = true;
    }
    const bool address = HasAddressPrefix(word);
    const qsizetype at = word.indexOf(QLatin1Char('@'));
    const bool email = at >= 0 && word.lastIndexOf(QLatin1Char('.')) > at;
    if (!address && !email) return false;

    const QTextCharFormat typing = edit_->currentCharFormat();
    const int linkStart = item.position() + start;
    const int linkEnd = linkStart + static_cast<int>(word.size());
    const QString target = address ? word : QStringLiteral("mailto:") + word;
    QTextCursor link(edit_->document());
    link.setPosition(linkStart);
    link.setPosition(linkEnd, QTextCursor::KeepAnchor);
    link.setCharFormat(CharFormatOf(sheet_, sheet_.HypertextTwin(itemStyle, true), target));

    c.setPosition(linkEnd + (dropped ? 1 : 0));
    edit_->setTextCursor(c);
    edit_->setCurrentCharFormat(typing);
    return true;
}

void TNotesEditor::EndHyperlinkAtCaret() {
    const QTextCursor c = edit_->textCursor();
    if (c.hasSelection()) return;
    const QTextFragment item = ItemBeforeCaret(c);
    if (!item.isValid() || c.position() != item.position() + item.length()) return;
    const int style = TextStyleOf(item.charFormat());
    if (style < 0 || CaretTextStyle() != style || !sheet_.Text(style).Hypertext) return;
    edit_->setCurrentCharFormat(CharFormatOf(sheet_, sheet_.HypertextTwin(style, false)));
}

bool TNotesEditor::LinkAt(const QPoint& viewportPos, QString* target) const {
    const QPointF docPos(viewportPos.x() + edit_->horizontalScrollBar()->value(),
                         viewportPos.y() + edit_->verticalScrollBar()->value());
    const QTextCharFormat f = edit_->document()->documentLayout()->formatAt(docPos).toCharFormat();
    const int style = TextStyleOf(f);
    if (style < 0 || !sheet_.Text(style).Hypertext) return false;
    if (target) *target = TagOf(f);
    return true;
}

void TNotesEditor::FollowLink(const QString& target) {
    // Handed to the desktop as a URL, never to a shell.
    if (OpenUrl) OpenUrl(UrlOfTarget(target));
}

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
        QTextDocument foreign;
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

void TNotesEditor::LoadFile(const QString& path) {
    const std::optional<QByteArray> bytes = ReadRegularFile(path);
    SetData(bytes ? ReadNotes(*bytes) : TNotesData{});
}

bool TNotesEditor::SaveFile(const QString& path, QString* error) const {
    TNotesData d = Data();
    DeleteUnusedStyles(d);
    return SaveNotesFile(path, WriteNotes(d), error);
}

} // namespace tellary::notes
