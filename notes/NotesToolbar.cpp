// The Notes page's formatting toolbar: its buttons and menus, the state it shows at the caret, and
// the style conversions its commands apply to the selection.
#include "notes/NotesEditor.h"

#include "notes/NotesDocument.h"
#include "notes/NotesIcons.h"
#include "ui/ActionButton.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QFontComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QStyleOptionToolButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QToolBar>
#include <QToolButton>

namespace tellary::notes {

namespace {

// A colour button: its arrow says which colour the shared menu sets before the menu opens.
class TColorButton : public TActionButton {
  public:
    using TActionButton::TActionButton;
    // Set by BuildToolBar to record whether the shared colour menu sets the text colour or the
    // background. It is called before the base class handles the key or press, so the target is
    // already set when the menu opens.
    std::function<void()> OnChevron;

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The keys that open the menu say first which colour it sets, as the arrow does.
        const bool opens = (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier)) ||
                           (e->key() == Qt::Key_F4 && e->modifiers() == Qt::NoModifier);
        if (opens && OnChevron) OnChevron();
        TActionButton::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override {
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        // Only a press inside the arrow part of the split button changes the target; a press on
        // the main part leaves it as it was.
        const QRect arrow =
            style()->subControlRect(QStyle::CC_ToolButton, &opt, QStyle::SC_ToolButtonMenu, this);
        if (arrow.contains(e->position().toPoint()) && OnChevron) OnChevron();
        QToolButton::mousePressEvent(e);
    }
};

} // namespace

// Builds the controls in toolbar order and wires each one to a conversion. The font and size boxes
// go to TextConversion codes 4 and 6, and the style buttons to codes 1 to 3. The alignment buttons
// reach ParaConversion through AlignClick, the indent buttons use ParaConversion codes 3 and 2,
// and both colours go through one shared menu.
void TNotesEditor::BuildToolBar() {
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("NotesToolBar"));
    toolBar_->setIconSize(QSize(20, 20));
    NameOverflowButton(*toolBar_);

    fontBox_ = new QFontComboBox(toolBar_);
    fontBox_->setObjectName(QStringLiteral("TeComboBox8"));
    fontBox_->setEditable(false);
    fontBox_->setMaxVisibleItems(10);
    fontBox_->setToolTip(QStringLiteral("Font Name"));
    fontBox_->setAccessibleName(fontBox_->toolTip());
    fontBox_->setMinimumContentsLength(16);
    toolBar_->addWidget(fontBox_);
    // Any index change, the user's or CurTextStyleChanged's, calls TextConversion; the
    // updatingToolbar_ flag keeps the second kind from converting.
    connect(fontBox_, &QComboBox::currentIndexChanged, this, [this] { TextConversion(4); });

    sizeBox_ = new QComboBox(toolBar_);
    sizeBox_->setObjectName(QStringLiteral("TeComboBox9"));
    sizeBox_->setEditable(true);
    // No completion: "1" stays 1 and "7" stays 7 instead of growing into a listed size.
    sizeBox_->setCompleter(nullptr);
    sizeBox_->setInsertPolicy(QComboBox::NoInsert);
    sizeBox_->setToolTip(QStringLiteral("Font Size"));
    sizeBox_->setAccessibleName(sizeBox_->toolTip());
    sizeBox_->lineEdit()->setAccessibleName(sizeBox_->toolTip());
    for (const char* s :
         {"6", "8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        sizeBox_->addItem(QString::fromLatin1(s));
    sizeBox_->lineEdit()->setMaxLength(3);
    // The validator allows zero to three digits, so an empty box is accepted; SizeFromText turns
    // it into 10, and "0" into 1.
    sizeBox_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), sizeBox_));
    // Set before the connection below is made, so this first value converts nothing.
    sizeBox_->setEditText(QStringLiteral("8"));
    sizeBox_->setMinimumContentsLength(3);
    toolBar_->addWidget(sizeBox_);
    // Fires on every keystroke, so typing "14" first converts to size 1 and then to 14.
    connect(sizeBox_, &QComboBox::editTextChanged, this, [this] { TextConversion(6); });
    toolBar_->addSeparator();

    struct Def {
        TNotesButton button;
        const char* hint;
        bool checkable;
        bool dividerAfter;
    };
    // One entry per button, in toolbar order. buttons_ is indexed by the enum value, so every
    // TNotesButton needs an entry here for Button() to find it.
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
    // A single menu serves both colour buttons. Which colour it sets is held in colorTarget_,
    // which ColorChevronClick sets.
    colorMenu_ = new QMenu(this);
    colorMenu_->setObjectName(QStringLiteral("ColorMenu"));
    for (const Def& s : kDefs) {
        const bool color = s.button == TNotesButton::TextColor || s.button == TNotesButton::BackColor;
        QToolButton* b = color ? new TColorButton(toolBar_) : new TActionButton(toolBar_);
        b->setIcon(NotesButtonIcon(s.button, palette().color(QPalette::WindowText)));
        b->setToolTip(QString::fromLatin1(s.hint));
        b->setAccessibleName(b->toolTip()); // the buttons show pictures only
        b->setCheckable(s.checkable);
        b->setAutoRaise(true);
        if (color) {
            // 1 for the text colour and 2 for the background, the values ColorItemClick tests.
            const int target = s.button == TNotesButton::TextColor ? 1 : 2;
            b->setPopupMode(QToolButton::MenuButtonPopup);
            b->setMenu(colorMenu_);
            static_cast<TColorButton*>(b)->OnChevron = [this, target] { ColorChevronClick(target); };
        }
        toolBar_->addWidget(b);
        if (s.dividerAfter) toolBar_->addSeparator();
        buttons_[static_cast<size_t>(s.button)] = b;
    }
    // Matches AlignDown's default in TToolbarState, where only left is down.
    Button(TNotesButton::AlignLeft)->setChecked(true);
    // Tab is text in the editor: Escape is the way out, to the toolbar, where Tab goes on as anywhere.
    auto* out = new QShortcut(QKeySequence(Qt::Key_Escape), edit_, nullptr, nullptr, Qt::WidgetShortcut);
    // The font box is the toolbar's first control, so focus lands at the toolbar's start.
    connect(out, &QShortcut::activated, this, [this] { fontBox_->setFocus(Qt::ShortcutFocusReason); });
    edit_->setAccessibleDescription(QStringLiteral("Esc leaves the text for its toolbar"));

    // The usual keys of the three text styles, while the editor has the focus; the hints name them.
    const std::pair<TNotesButton, QKeySequence::StandardKey> kStyleKeys[] = {
        {TNotesButton::Bold, QKeySequence::Bold},
        {TNotesButton::Italic, QKeySequence::Italic},
        {TNotesButton::Underline, QKeySequence::Underline},
    };
    for (const auto& [button, key] : kStyleKeys) {
        QToolButton* b = Button(button);
        const QKeySequence keys(key);
        // The tooltip gets the key in the platform's own text, for example "Bold" followed by the
        // key in brackets.
        b->setToolTip(b->toolTip() + QStringLiteral(" (%1)").arg(keys.toString(QKeySequence::NativeText)));
        // With WidgetWithChildrenShortcut the keys work only while the editor or one of its
        // children has focus. click() toggles the button and emits clicked, so a key runs the same
        // conversion as a mouse press.
        auto* shortcut = new QShortcut(keys, edit_, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
    }

    for (TNotesButton b : {TNotesButton::Bold, TNotesButton::Italic, TNotesButton::Underline}) {
        // Codes 1 to 3 are ConvertText's bold, italic and underline; each copies that button's new
        // checked state into the style.
        const int code = b == TNotesButton::Bold ? 1 : b == TNotesButton::Italic ? 2 : 3;
        connect(Button(b), &QToolButton::clicked, this, [this, code] { TextConversion(code); });
    }
    for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                           TNotesButton::Justify})
        connect(Button(b), &QToolButton::clicked, this, [this, b] { AlignClick(b); });
    // Code 3 lowers the indent by kIndentStep and code 2 raises it, both clamped by ConvertPara.
    connect(Button(TNotesButton::DecreaseIndent), &QToolButton::clicked, this, [this] { ParaConversion(3); });
    connect(Button(TNotesButton::IncreaseIndent), &QToolButton::clicked, this, [this] { ParaConversion(2); });
    connect(Button(TNotesButton::Bullets), &QToolButton::clicked, this, [this] { BulletsClick(); });

    for (const TColorItem& item : ColorMenuItems()) {
        QAction* a = colorMenu_->addAction(QIcon(ColorSwatch(item.Value)), QString::fromLatin1(item.Name));
        const int tag = item.Tag;
        // The stored tag is the key ColorOfTag looks up; Auto's tag 16 gives kNoColor.
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] { ColorItemClick(tag); });
    }
}

// Context-menu actions are indexed by TNotesItem, as the buttons are, so kDefs needs an entry for
// each item.
void TNotesEditor::BuildMenus() {
    contextMenu_ = new QMenu(this);
    contextMenu_->setObjectName(QStringLiteral("NotesContextMenu"));
    struct Def {
        TNotesItem item;
        const char* text;
        bool separatorBefore;
        QKeySequence::StandardKey key; // the editor's own key for it, shown in the menu
    };
    static constexpr Def kDefs[kNotesItemCount] = {
        {TNotesItem::Undo, "Undo", false, QKeySequence::Undo},
        {TNotesItem::Redo, "Redo", false, QKeySequence::Redo},
        {TNotesItem::Cut, "Cut", true, QKeySequence::Cut},
        {TNotesItem::Copy, "Copy", false, QKeySequence::Copy},
        {TNotesItem::Paste, "Paste", false, QKeySequence::Paste},
        {TNotesItem::Delete, "Delete", false, QKeySequence::Delete},
        {TNotesItem::SelectAll, "Select All", false, QKeySequence::SelectAll},
        {TNotesItem::MakeHyperlink, "Make Hyperlink", true, QKeySequence::UnknownKey},
        {TNotesItem::RemoveHyperlink, "Remove Hyperlink", false, QKeySequence::UnknownKey},
    };
    for (const Def& s : kDefs) {
        if (s.separatorBefore) contextMenu_->addSeparator();
        QAction* a = contextMenu_->addAction(QString::fromLatin1(s.text));
        // A shortcut on a menu action is shown beside its text. These actions are not added to the
        // editor, which already handles the same keys itself, so each key acts only once.
        if (s.key != QKeySequence::UnknownKey) a->setShortcuts(s.key);
        items_[static_cast<size_t>(s.item)] = a;
    }
    // A link has a key of its own, in the editor (the others are the editor's keys already).
    QAction* link = Item(TNotesItem::MakeHyperlink);
    link->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // WidgetShortcut, with the action added to edit_, means Ctrl+K acts only while the editor
    // itself has focus.
    link->setShortcutContext(Qt::WidgetShortcut);
    edit_->addAction(link);
    connect(Item(TNotesItem::Undo), &QAction::triggered, edit_, &QTextEdit::undo);
    connect(Item(TNotesItem::Redo), &QAction::triggered, edit_, &QTextEdit::redo);
    connect(Item(TNotesItem::Cut), &QAction::triggered, edit_, &QTextEdit::cut);
    connect(Item(TNotesItem::Copy), &QAction::triggered, edit_, &QTextEdit::copy);
    connect(Item(TNotesItem::Paste), &QAction::triggered, edit_, &QTextEdit::paste);
    // Removes the selection only; with nothing selected the text stays as it is.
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
    // The sheet index of the style that the next typed text takes, read from the editor's current
    // char format.
    return StyleOfFormat(edit_->currentCharFormat());
}

TToolbarState TNotesEditor::State() const {
    // A snapshot of the controls for ConvertText and ConvertPara. The colours are the last menu
    // choices, since the colour buttons hold no state of their own.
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
    // Text falls back to style 0 for an out-of-range index, so the controls are always filled from
    // some style.
    const TTextStyle& s = sheet_.Text(CaretTextStyle());
    // Set while the controls are written, so the signals those setters send do not run
    // TextConversion and convert the text back.
    updatingToolbar_ = true;
    fontBox_->setCurrentIndex(fontBox_->findText(s.FontName));
    sizeBox_->setEditText(QString::number(s.Size));
    Button(TNotesButton::Bold)->setChecked(s.Bold);
    Button(TNotesButton::Italic)->setChecked(s.Italic);
    Button(TNotesButton::Underline)->setChecked(s.Underline);
    updatingToolbar_ = false;
}

void TNotesEditor::CurParaStyleChanged() {
    // Masked to the horizontal bits and tested for centre, then right, then justify. Anything
    // else, including no alignment set, shows as left.
    const Qt::Alignment a = edit_->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    TNotesButton down = TNotesButton::AlignLeft;
    if (a & Qt::AlignHCenter)
        down = TNotesButton::AlignCenter;
    else if (a & Qt::AlignRight)
        down = TNotesButton::AlignRight;
    else if (a & Qt::AlignJustify)
        down = TNotesButton::Justify;
    // Exactly one alignment button ends up down here, whereas AlignClick may leave all four up.
    for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                           TNotesButton::Justify})
        Button(b)->setChecked(b == down);
}

void TNotesEditor::CaretMove() {
    // Nothing is updated while the page is not active.
    if (!active_) return;
    const QTextCursor c = edit_->textCursor();
    bool bullets = false;
    if (const QTextList* list = c.block().textList()) {
        const QTextListFormat lf = list->format();
        // -1 when the list carries no sheet list style, which ValidList rejects.
        const int style = lf.hasProperty(kListStyleProperty) ? lf.intProperty(kListStyleProperty) : -1;
        // A known sheet style counts as bullets when none of its levels is numbered. Otherwise
        // Qt's own list style decides: disc, circle and square are -1, -2 and -3, the only values
        // between ListSquare and 0.
        bullets = sheet_.ValidList(style) ? !sheet_.ListStyles[static_cast<size_t>(style)].HasNumberedLevel()
                                          : lf.style() < 0 && lf.style() >= QTextListFormat::ListSquare;
    }
    Button(TNotesButton::Bullets)->setChecked(bullets);
    ShowCaretStatus();
}

void TNotesEditor::NoteContentsChange(int position, int removed, int added) {
    // One range in today's positions that covers every change since the last update.
    if (linesDirtyTo_ < 0) {
        // The first change since the last update: the range is just its inserted text.
        linesDirtyFrom_ = position;
        linesDirtyTo_ = position + added;
        return;
    }
    linesDirtyFrom_ = std::min(linesDirtyFrom_, position);
    // INT_MAX means the whole document is dirty, so only the start needs tracking.
    if (linesDirtyTo_ == INT_MAX) return;
    // The end moves with the edit. An end after the removed text shifts by added minus removed,
    // and an end inside it moves to the end of the inserted text. Example: dirty 10 to 20, then 2
    // characters removed and 5 added at 5, gives 5 to 23.
    if (linesDirtyTo_ >= position + removed)
        linesDirtyTo_ += added - removed;
    else if (linesDirtyTo_ >= position)
        linesDirtyTo_ = position + added;
    // The range always reaches at least the end of this change's inserted text.
    linesDirtyTo_ = std::max(linesDirtyTo_, position + added);
}

// Gives each dirty block its laid-out line count, so firstLineNumber and lineCount count wrapped
// lines; a block with no lines counts as one. Afterwards nothing is dirty (-1).
void TNotesEditor::UpdateLineCounts() {
    QTextDocument* doc = edit_->document();
    doc->documentLayout()->documentSize(); // lays the document out, so its lines are known
    // Another width or font lays every block out anew.
    if (doc->pageSize().width() != linesWidth_ || doc->defaultFont() != linesFont_) {
        linesWidth_ = doc->pageSize().width();
        linesFont_ = doc->defaultFont();
        linesDirtyFrom_ = 0;
        // INT_MAX marks every block dirty.
        linesDirtyTo_ = INT_MAX;
    }
    if (linesDirtyTo_ < 0) return;
    QTextBlock b = doc->findBlock(std::max(linesDirtyFrom_, 0));
    // A start past the document's end falls back to the last block.
    if (!b.isValid()) b = doc->lastBlock();
    const QTextBlock last = linesDirtyTo_ == INT_MAX ? doc->lastBlock() : doc->findBlock(linesDirtyTo_);
    // An end past the document's last position counts as the last block.
    const int lastNumber = last.isValid() ? last.blockNumber() : doc->blockCount() - 1;
    for (; b.isValid() && b.blockNumber() <= lastNumber; b = b.next()) {
        const QTextLayout* l = b.layout();
        b.setLineCount(l && l->lineCount() > 0 ? l->lineCount() : 1);
    }
    linesDirtyTo_ = -1;
}

void TNotesEditor::ShowCaretStatus() {
    if (!OnCaretStatus) return;
    // Counts are refreshed first, so the numbers reflect the latest edits.
    UpdateLineCounts();
    QTextDocument* doc = edit_->document();
    const QTextCursor c = edit_->textCursor();
    const QTextBlock caretBlock = c.block();
    const int line = caretBlock.firstLineNumber(), total = doc->lineCount();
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
    // Maps each selected run's style through convert and writes it back, one char format per run.
    const QTextCursor sel = edit_->textCursor();
    const int from = sel.selectionStart(), to = sel.selectionEnd();
    struct Part {
        int start, end, style;
        QString tag;
    };
    std::vector<Part> parts;
    QTextDocument* doc = edit_->document();
    // Runs are collected before anything changes, because setting formats splits and merges the
    // very fragments being walked.
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            // Each fragment is clipped to the selection, so a run that starts before it or ends
            // after it changes only inside it; empty overlaps are skipped.
            const int start = std::max(f.position(), from), end = std::min(f.position() + f.length(), to);
            if (start >= end) continue;
            parts.push_back({start, end, StyleOfFormat(f.charFormat()), TagOf(f.charFormat())});
        }
    }
    QTextCursor c(doc);
    // One edit block, so the whole conversion undoes in a single step.
    c.beginEditBlock();
    for (const Part& p : parts) {
        c.setPosition(p.start);
        c.setPosition(p.end, QTextCursor::KeepAnchor);
        // A given tag overrides each run's own; without one, each run keeps its tag.
        c.setCharFormat(CharFormatOf(sheet_, convert(p.style), tag ? *tag : p.tag));
    }
    c.endEditBlock();
}

void TNotesEditor::TextConversion(int code) {
    // Ignored while CurTextStyleChanged writes the controls.
    if (updatingToolbar_) return;
    const TToolbarState t = State();
    // For each run: its style, with the one property the code names taken from the controls, found
    // or added in the sheet. Runs of different styles stay different except in that property.
    auto convert = [this, code, &t](int style) {
        return sheet_.FindOrAddText(ConvertText(sheet_.Text(style), code, t));
    };
    // Set for the length of the change, so CurTextStyleChanged leaves the controls as they are.
    converting_ = true;
    if (edit_->textCursor().hasSelection()) {
        ConvertSelection(convert);
    } else {
        // With no selection, only the format for the next typed text changes, and it keeps its
        // tag.
        const QTextCharFormat typing = edit_->currentCharFormat();
        edit_->setCurrentCharFormat(CharFormatOf(sheet_, convert(StyleOfFormat(typing)), TagOf(typing)));
    }
    converting_ = false;
}

void TNotesEditor::ParaConversion(int code) {
    const TToolbarState t = State();
    const QTextCursor sel = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    // Every block from the one holding the selection's start to the one holding its end,
    // inclusive, gets its own style converted.
    const QTextBlock last = doc->findBlock(sel.selectionEnd());
    QTextCursor c(doc);
    c.beginEditBlock();
    for (QTextBlock b = doc->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
        const QTextBlockFormat old = b.blockFormat();
        // A block with no paragraph style property is taken as style 0.
        const int style = old.hasProperty(kParaStyleProperty) ? old.intProperty(kParaStyleProperty) : 0;
        const int converted = sheet_.FindOrAddPara(ConvertPara(sheet_.Para(style), code, t));
        QTextBlockFormat f = BlockFormatOf(sheet_, converted);
        if (old.hasProperty(QTextFormat::ObjectIndex)) f.setObjectIndex(old.objectIndex()); // its list
        c.setPosition(b.position());
        c.setBlockFormat(f);
        // Stops after the end block; b.isValid() also ends the loop at the document's end.
        if (b == last) break;
    }
    c.endEditBlock();
    // Resyncs the alignment buttons to the caret's block.
    CurParaStyleChanged();
}

void TNotesEditor::AlignClick(TNotesButton button) {
    // A group that may be all up: pressing one releases the others; pressing the one down releases it.
    if (Button(button)->isChecked())
        for (TNotesButton b : {TNotesButton::AlignLeft, TNotesButton::AlignCenter, TNotesButton::AlignRight,
                               TNotesButton::Justify})
            if (b != button) Button(b)->setChecked(false);
    // ParaConversion reads the buttons after the lines above have set them.
    ParaConversion(1);
}

void TNotesEditor::BulletsClick() {
    const QTextCursor sel = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    QTextCursor c = sel;
    c.beginEditBlock();
    // The button is read after its click has toggled it. Down makes the selection's blocks a
    // bullet list; up takes the selected list blocks out of their lists.
    if (Button(TNotesButton::Bullets)->isChecked()) {
        // The bullet style is found or added once, and the list takes its format at level 0.
        const int list = sheet_.FindOrAddList(BulletListStyle());
        c.createList(ListFormatOf(sheet_, list, 0));
    } else {
        const QTextBlock last = doc->findBlock(sel.selectionEnd());
        QTextCursor at(doc);
        for (QTextBlock b = doc->findBlock(sel.selectionStart()); b.isValid(); b = b.next()) {
            if (b.textList()) {
                const QTextBlockFormat old = b.blockFormat();
                at.setPosition(b.position());
                // setBlockFormat replaces the whole format, and unlike ParaConversion no object
                // index is carried over. The block leaves its list but keeps its paragraph style.
                at.setBlockFormat(BlockFormatOf(sheet_, old.intProperty(kParaStyleProperty)));
            }
            if (b == last) break;
        }
    }
    c.endEditBlock();
}

void TNotesEditor::ColorChevronClick(int target) {
    // Remembered until the next chevron press or menu key; the menu item chosen uses it.
    colorTarget_ = target;
}

void TNotesEditor::ColorItemClick(int tag) {
    if (updatingToolbar_) return;
    // Target 1 is the text colour; any other value sets the background.
    if (colorTarget_ == 1) {
        // Kept in currentTextColor_ so that State passes it to ConvertText code 7.
        currentTextColor_ = ColorOfTag(tag);
        TextConversion(7);
    } else {
        currentBackColor_ = ColorOfTag(tag);
        TextConversion(8);
    }
}

void TNotesEditor::ApplyTextStyle(int style) {
    // Sets every selected run to the one given style, each run keeping its own tag; with no
    // selection it sets the typing format instead.
    if (edit_->textCursor().hasSelection())
        ConvertSelection([style](int) { return style; });
    else
        edit_->setCurrentCharFormat(CharFormatOf(sheet_, style));
}

// Icons are drawn in the palette's window-text colour, so they are made anew for each new palette.
void TNotesEditor::RetintButtons() {
    for (int i = 0; i < kNotesButtonCount; ++i) {
        const auto button = static_cast<TNotesButton>(i);
        Button(button)->setIcon(NotesButtonIcon(button, palette().color(QPalette::WindowText)));
    }
}

void TNotesEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        RetintButtons();
        ShowColoursReadable();
    }
}

} // namespace tellary::notes
