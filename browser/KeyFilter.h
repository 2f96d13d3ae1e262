// The input helpers of the search boxes: the key filters that discard typed characters, and the
// upper-casing of boxes whose criterion is upper-case.
#pragma once
#include "browser/Catalogue.h"

#include <QObject>
#include <QValidator>

class QContextMenuEvent;
class QDropEvent;
class QKeyEvent;
class QLineEdit;

namespace tellary {

// Whether a typed character gets through a key filter (backspace always does).
bool KeyAccepted(TKeyFilter filter, QChar c);

// Pasted text as a filtered box keeps it: only the characters its filter lets through (no control
// characters at all). The box's maximum length applies afterwards.
QString FilterPasted(TKeyFilter filter, const QString& text);

// Installed on an edit box: discards typed characters that its filter does not let through, while the
// editing shortcuts (copy, cut, paste, select all, undo, redo) keep working. Text that arrives by a
// paste (keyboard, context menu, middle click, drop) goes through the filter before the box takes it.
// Text set by the program passes unchecked.
class TKeyFilterObject : public QObject {
  public:
    TKeyFilterObject(TKeyFilter filter, QObject* parent);
    TKeyFilter Filter() const { return filter_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool KeyPress(QLineEdit* edit, const QKeyEvent* key);
    void ContextMenu(QLineEdit* edit, const QContextMenuEvent* event);
    bool Drop(QLineEdit* edit, QDropEvent* event);
    // Inserts the clipboard's (or the X selection's) text, filtered, at the cursor.
    void Paste(QLineEdit* edit, bool selection);

    TKeyFilter filter_;
};

// Turns every letter to upper case (the Windows-1252 upper-case table), whether typed or set by the program.
class TUpperCaseValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
    static QString Upper(const QString& text);
};

} // namespace tellary
