#include "browser/KeyFilter.h"

#include "engine/Win1252.h"

#include <QKeyEvent>

namespace tellary {

bool KeyAccepted(TKeyFilter filter, QChar c) {
    if (filter == TKeyFilter::None) return true;
    if (c == QChar(8) || (c >= QChar('0') && c <= QChar('9'))) return true;
    return filter == TKeyFilter::Phone && (c == QChar('(') || c == QChar(')') || c == QChar('-'));
}

TKeyFilterObject::TKeyFilterObject(TKeyFilter filter, QObject* parent) : QObject(parent), filter_(filter) {}

bool TKeyFilterObject::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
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
