// A tool button that a keyboard and a screen reader work as a mouse does: a button with a menu opens it
// on Alt+Down or F4, and its accessible actions (press, toggle) run what a click runs, with the menu as
// the second action. Also the accessible face of a link label and of a toolbar's overflow button.
#pragma once
#include <QLabel>
#include <QToolButton>

#include <functional>

class QToolBar;

namespace tellary {

class TActionButton : public QToolButton {
    Q_OBJECT
  public:
    explicit TActionButton(QWidget* parent = nullptr);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A label that is or holds a link: a screen reader sees it as a link, whose action ExposeAsLink gives (a
// plain QLabel keeps Qt's own face, static text).
class TLinkText : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
};

// Lets the keyboard and a screen reader follow `label` (a TLinkText) as a link: focusable, named by its text,
// with a "press" action that calls `open` (also on Return and Space when it has the focus).
void ExposeAsLink(TLinkText* label, std::function<void()> open);

// Names the overflow button of `bar` (Qt's, shown while the bar is too narrow for all it holds, and
// listed to a screen reader at all times) for what it opens, "More commands"; Qt leaves it unnamed.
void NameOverflowButton(QToolBar& bar);

} // namespace tellary
