// A panel with a caption bar and a roll-up button: rolled up, only the caption bar shows.
#pragma once
#include <QFrame>

class QLabel;
class QToolButton;

namespace tellary {

class TRollUpPanel : public QFrame {
    Q_OBJECT
  public:
    TRollUpPanel(const QString& caption, QWidget* parent = nullptr);

    QWidget* Content() const { return content_; }
    QToolButton* RollButton() const { return button_; }
    QString Caption() const;
    bool RolledUp() const { return rolledUp_; }
    void SetRolledUp(bool up);

  signals:
    void RolledUpChanged(bool up);

  private:
    void UpdateButton();

    QWidget* header_;
    QLabel* caption_;
    QToolButton* button_;
    QWidget* content_;
    bool rolledUp_ = false;
};

} // namespace tellary
