// The splash window shown while the tables load: a borderless 340 x 60 picture with a caption.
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

  private:
    QPixmap picture_;
};

} // namespace tellary
