// A tool button that a keyboard and a screen reader work as a mouse does: a button with a menu opens it
// on Alt+Down or F4, and its accessible actions (press, toggle) run what a click runs, with the menu as
// the second action. Also the accessible face of a link label.
#pragma once
#include <QLabel>
#include <QToolButton>

#include <functional>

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

} // namespace tellary
