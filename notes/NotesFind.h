// The Notes page's find bar (Ctrl+F): finds text in the notes forward or back, with or without
// regard to case, wrapping at the ends, as editors do.
#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTextEdit;
class QToolButton;

namespace tellary::notes {

class TNotesFindBar : public QWidget {
    Q_OBJECT
  public:
    // A hidden bar over `edit`'s document.
    TNotesFindBar(QTextEdit* edit, QWidget* parent);

    QLineEdit* Text() const { return text_; }
    QCheckBox* MatchCase() const { return matchCase_; }
    QToolButton* NextButton() const { return next_; }
    QToolButton* PreviousButton() const { return previous_; }
    QLabel* Message() const { return message_; }

    // Shows the bar with the keyboard focus in its text, which takes the editor's selection when that is
    // one line.
    void Open();
    // Selects the next (or previous) occurrence after (before) the cursor, from the other end once the
    // end is reached; false, with "Not found" shown, when the notes hold none.
    bool FindNext();
    bool FindPrevious();

  protected:
    // Enter finds the next, Shift+Enter the previous; Esc closes the bar and returns to the notes.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Find(bool backward);
    void Close();

    QTextEdit* edit_;
    QLineEdit* text_;
    QCheckBox* matchCase_;
    QToolButton* next_;
    QToolButton* previous_;
    QLabel* message_;
};

} // namespace tellary::notes
