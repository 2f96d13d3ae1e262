// The splash window painted before the tables load.
#include "shell/dialogs/SplashScr.h"

#include "shell/skins/Artwork.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

namespace tellary {

TSplash::TSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      picture_(HeaderPicture()) {
    setFixedSize(340, 60);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSplash::ShowNow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // The tables load before the event loop runs: paint now, not when the loop would.
    repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
    QFont f = font();
    f.setPixelSize(12);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(0xf0, 0xe6, 0xd0));
    // Over the picture's lower middle, no background of its own.
    p.drawText(QRect(0, 36, width(), 22), Qt::AlignCenter, Caption());
}

} // namespace tellary
