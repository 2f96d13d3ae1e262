// The splash window shown while the tables load: a borderless 340 x 60 picture with a caption. A
// window shown while it is up (the password box, a start-up error) stands above it, whole.
#pragma once
#include <QPixmap>
#include <QWidget>

namespace tellary {

class TSplash : public QWidget {
  public:
    explicit TSplash(QWidget* parent = nullptr);

    static QString Caption() { return QStringLiteral("...loading databases..."); }
    // Shows the window centred on the desktop and paints it before returning.
    void ShowNow();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPixmap picture_;
};

} // namespace tellary
