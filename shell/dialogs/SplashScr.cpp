// The splash window painted before the tables load.
#include "shell/dialogs/SplashScr.h"

#include "shell/skins/Artwork.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace tellary {

TSplash::TSplash(QWidget* parent)
    // Not kept on top: a start-up dialog must be able to stand above it.
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), picture_(HeaderPicture()) {
    setFixedSize(340, 60);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSplash::ShowNow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // From now until it hides, every other window that shows is the splash's dependant: the window
    // manager keeps it above the splash.
    qApp->installEventFilter(this);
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

void TSplash::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool TSplash::eventFilter(QObject* watched, QEvent* event) {
    // The show event comes before the window is mapped, so the window manager learns of the tie in
    // time to stack and place the window.
    if (event->type() == QEvent::Show && watched != this && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Dialog || type == Qt::Window) && isVisible() && windowHandle()) {
            QWindow* shown = w->windowHandle();
            if (shown && !shown->transientParent()) shown->setTransientParent(windowHandle());
            // Inside the screen, so nothing of it is cut off.
            if (const QScreen* screen = QGuiApplication::primaryScreen()) {
                const QRect avail = screen->availableGeometry();
                QRect frame = w->frameGeometry();
                if (!avail.contains(frame)) {
                    frame.moveCenter(avail.center());
                    w->move(frame.topLeft());
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tellary
