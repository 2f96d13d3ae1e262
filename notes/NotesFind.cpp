// The Notes page's find bar: its controls and the search over the notes' document.
#include "notes/NotesFind.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>

namespace tellary::notes {

// The bar starts hidden and owns its child widgets through Qt parenting. `edit_` is used on every
// search and on close, so it has to stay valid for as long as the bar exists.
TNotesFindBar::TNotesFindBar(QTextEdit* edit, QWidget* parent) : QWidget(parent), edit_(edit) {
    setObjectName(QStringLiteral("NotesFindBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Find:"), this);
    text_ = new QLineEdit(this);
    text_->setAccessibleName(QStringLiteral("Find in notes"));
    text_->setClearButtonEnabled(true);
    label->setBuddy(text_);
    previous_ = new QToolButton(this);
    previous_->setText(QStringLiteral("Previous"));
    previous_->setToolTip(QStringLiteral("Find the previous occurrence (Shift+Enter, Shift+F3)"));
    next_ = new QToolButton(this);
    next_->setText(QStringLiteral("Next"));
    next_->setToolTip(QStringLiteral("Find the next occurrence (Enter, F3)"));
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    message_ = new QLabel(this);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close the find bar (Esc)"));
    layout->addWidget(label);
    layout->addWidget(text_, 1);
    layout->addWidget(previous_);
    layout->addWidget(next_);
    layout->addWidget(matchCase_);
    layout->addWidget(message_);
    layout->addWidget(close);
    connect(next_, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(previous_, &QToolButton::clicked, this, [this] { FindPrevious(); });
    connect(close, &QToolButton::clicked, this, &TNotesFindBar::Close);
    // A changed text or case starts the message over.
    connect(text_, &QLineEdit::textChanged, message_, &QLabel::clear);
    connect(matchCase_, &QCheckBox::toggled, message_, &QLabel::clear);
    // Enter, Shift+Enter and Esc in the text field reach the bar only through this filter (see
    // eventFilter).
    text_->installEventFilter(this);
    // F3 (the window's find-again key) finds the next; Shift+F3 the previous, anywhere on the page.
    auto* back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), parent, nullptr, nullptr,
                               Qt::WidgetWithChildrenShortcut);
    // The shortcut belongs to `parent`, not the bar, so it stays registered while the bar is
    // hidden. The isHidden test keeps Shift+F3 from searching until the bar is opened.
    connect(back, &QShortcut::activated, this, [this] {
        if (!isHidden()) FindPrevious();
    });
    hide();
}

void TNotesFindBar::Open() {
    const QString selected = edit_->textCursor().selectedText();
    // A selection across paragraphs holds U+2029 and would find nothing as typed text.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator)) text_->setText(selected);
    show();
    // Focus comes first, then selectAll, so typing replaces the whole search text, whether taken
    // from the selection or left from before.
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

bool TNotesFindBar::FindNext() {
    return Find(false);
}

bool TNotesFindBar::FindPrevious() {
    return Find(true);
}

// The search starts from the editor's cursor. With a selection, QTextDocument::find starts after
// its end going forward and before its start going back, so repeated Next or Previous steps past
// the match just selected.
bool TNotesFindBar::Find(bool backward) {
    const QString text = text_->text();
    // Cleared on every search, so a stale "Went on" or "Not found" never sits beside a new result.
    // An empty text returns false with no message.
    message_->clear();
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags flags;
    if (backward) flags |= QTextDocument::FindBackward;
    if (matchCase_->isChecked()) flags |= QTextDocument::FindCaseSensitively;
    QTextDocument* doc = edit_->document();
    QTextCursor found = doc->find(text, edit_->textCursor(), flags);
    if (found.isNull()) {
        // Past the end: go on from the other end, as editors do.
        QTextCursor from(doc);
        // The wrap starts from the end going back, and from position 0 going forward. Example: the
        // cursor is at 50 of 100 and no match lies before 50, so the search starts again at 100
        // and may find one after 50.
        if (backward) from.movePosition(QTextCursor::End);
        found = doc->find(text, from, flags);
        if (!found.isNull())
            message_->setText(QStringLiteral("Went on from the %1").arg(backward ? "end" : "start"));
    }
    if (found.isNull()) {
        message_->setText(QStringLiteral("Not found"));
        return false;
    }
    // Setting the found cursor selects the match, and that selection is where the next search
    // starts.
    edit_->setTextCursor(found);
    edit_->ensureCursorVisible();
    return true;
}

void TNotesFindBar::Close() {
    hide();
    edit_->setFocus(Qt::OtherFocusReason);
}

bool TNotesFindBar::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses in the text field are handled; anything else gets the default filtering.
    if (watched != text_ || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift chooses the direction. Returning true consumes the key, so the line edit never
        // sees it.
        Find(shift);
        return true;
    case Qt::Key_Escape:
        Close();
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace tellary::notes
