// The input helpers of the search boxes: the key filters that discard typed characters, and the
// upper-casing of boxes whose criterion is upper-case.
#pragma once
#include "browser/Catalogue.h"

#include <QObject>
#include <QValidator>

namespace tellary {

// Whether a typed character gets through a key filter (backspace always does).
bool KeyAccepted(TKeyFilter filter, QChar c);

// Installed on an edit box: discards typed characters that its filter does not let through. Text set by
// the program and pasted text are not key presses and pass unchecked.
class TKeyFilterObject : public QObject {
  public:
    TKeyFilterObject(TKeyFilter filter, QObject* parent);
    TKeyFilter Filter() const { return filter_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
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
