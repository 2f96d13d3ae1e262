// The search boxes' key filters and upper-casing.
#include "browser/KeyFilter.h"

#include "engine/Win1252.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>

#include <memory>

namespace tellary {

bool KeyAccepted(TKeyFilter filter, QChar c) {
    if (filter == TKeyFilter::None) return true;
    if (c == QChar(8) || (c >= QChar('0') && c <= QChar('9'))) return true;
    return filter == TKeyFilter::Phone && (c == QChar('(') || c == QChar(')') || c == QChar('-'));
}

QString FilterPasted(TKeyFilter filter, const QString& text) {
    QString out;
    for (QChar c : text)
        if (c != QChar(8) && KeyAccepted(filter, c)) out += c;
    return out;
}

TKeyFilterObject::TKeyFilterObject(TKeyFilter filter, QObject* parent) : QObject(parent), filter_(filter) {}

namespace {

bool IsEditingShortcut(const QKeyEvent* key) {
    for (auto k : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::SelectAll, QKeySequence::Undo,
                   QKeySequence::Redo})
        if (key->matches(k)) return true;
    return false;
}

} // namespace

bool TKeyFilterObject::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        return KeyPress(edit, static_cast<QKeyEvent*>(event));
    case QEvent::ContextMenu:
        if (!edit) break;
        ContextMenu(edit, static_cast<QContextMenuEvent*>(event));
        return true;
    case QEvent::MouseButtonRelease:
        // The X selection pasted by the middle button.
        if (edit && static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
            QGuiApplication::clipboard()->supportsSelection() && !edit->isReadOnly()) {
            edit->deselect();
            Paste(edit, true);
            return true;
        }
        break;
    case QEvent::Drop:
        if (edit) return Drop(edit, static_cast<QDropEvent*>(event));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool TKeyFilterObject::KeyPress(QLineEdit* edit, const QKeyEvent* key) {
    if (key->matches(QKeySequence::Paste)) {
        if (edit && !edit->isReadOnly()) Paste(edit, false);
        return true;
    }
    if (IsEditingShortcut(key)) return false;
    // Backspace and keys that type nothing (arrows, Delete, Home) are not characters; Tab moves the focus
    // before any edit box sees it.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
        return false;
    const QString text = key->text();
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (!KeyAccepted(filter_, c)) return true; // discarded
    return false;
}

void TKeyFilterObject::ContextMenu(QLineEdit* edit, const QContextMenuEvent* event) {
    // The box's own menu, but its Paste filters like every other paste.
    std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    for (QAction* a : menu->actions()) {
        // Found by the box's own (translated) item text: its items carry no names.
        if (!a->text().startsWith(QLineEdit::tr("&Paste"))) continue;
        QObject::disconnect(a, &QAction::triggered, edit, nullptr);
        connect(a, &QAction::triggered, edit, [this, edit] { Paste(edit, false); });
    }
    menu->exec(event->globalPos());
}

bool TKeyFilterObject::Drop(QLineEdit* edit, QDropEvent* event) {
    // A move within the box itself holds nothing new: the box handles it.
    if (event->source() == edit || edit->isReadOnly() || !event->mimeData()->hasText()) return false;
    const QString kept = FilterPasted(filter_, event->mimeData()->text());
    if (!kept.isEmpty()) {
        edit->deselect();
        edit->setCursorPosition(edit->cursorPositionAt(event->position().toPoint()));
        edit->insert(kept);
    }
    event->acceptProposedAction();
    return true;
}

void TKeyFilterObject::Paste(QLineEdit* edit, bool selection) {
    const QString text =
        QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    const QString kept = FilterPasted(filter_, text);
    // Nothing left to paste leaves the box as it is; insert() replaces the selection and then cuts the
    // text to the box's maximum length.
    if (!kept.isEmpty()) edit->insert(kept);
}

QString TUpperCaseValidator::Upper(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        const int b = tally::cp1252::FromUnicode(c.unicode());
        if (b < 0) continue;
        c = QChar(static_cast<char16_t>(
            tally::cp1252::ToUnicode(tally::cp1252::Upper(static_cast<unsigned char>(b)))));
    }
    return out;
}

QValidator::State TUpperCaseValidator::validate(QString& input, int&) const {
    input = Upper(input);
    return Acceptable;
}

} // namespace tellary
