// Fading windows in and out with their opacity. Where the desktop cannot show opacity the window
// simply appears and disappears, at the same moments.
#include "shell/skins/WindowFade.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace tellary {
namespace {

constexpr char kOnProperty[] = "tellaryFade";
constexpr char kClosingProperty[] = "tellaryFadeClosing";

// Platforms without a screen (tests, remote rendering) have no opacity to change; the fade then keeps
// only its timing.
bool OpacityShows() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void SetOpacity(QWidget* window, qreal value) {
    if (OpacityShows()) window->setWindowOpacity(value);
}

QVariantAnimation* Fade(QWidget* window, qreal from, qreal to) {
    auto* anim = new QVariantAnimation(window);
    anim->setDuration(kFadeMilliseconds);
    anim->setStartValue(from);
    anim->setEndValue(to);
    QObject::connect(anim, &QVariantAnimation::valueChanged, window,
                     [window](const QVariant& v) { SetOpacity(window, v.toReal()); });
    return anim;
}

// Fades a window in on show, and a dialog out before its close goes ahead. (The main window's close
// runs the program's close sequence, which must not wait for a picture.)
class TFadeFilter : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWidget*>(watched);
        if (!window || !WindowAnimation(window)) return false;
        if (event->type() == QEvent::Show) {
            SetOpacity(window, 0.0);
            Fade(window, 0.0, 1.0)->start(QAbstractAnimation::DeleteWhenStopped);
        } else if (event->type() == QEvent::Close && window->windowType() == Qt::Dialog &&
                   window->isVisible() && !window->property(kClosingProperty).toBool()) {
            // The close is held back while the window fades, then made again for real.
            event->ignore();
            QPointer<QWidget> guard(window);
            QVariantAnimation* anim = Fade(window, window->windowOpacity(), 0.0);
            connect(anim, &QVariantAnimation::finished, window, [guard] {
                if (!guard) return;
                guard->setProperty(kClosingProperty, true);
                guard->close();
                guard->setProperty(kClosingProperty, false);
                SetOpacity(guard, 1.0);
            });
            anim->start(QAbstractAnimation::DeleteWhenStopped);
            return true;
        }
        return false;
    }
};

} // namespace

void SetWindowAnimation(QWidget* window, bool on) {
    if (!window->property(kOnProperty).isValid()) window->installEventFilter(new TFadeFilter(window));
    window->setProperty(kOnProperty, on);
}

bool WindowAnimation(const QWidget* window) {
    return window->property(kOnProperty).toBool();
}

void FadeOutAndHide(QWidget* window) {
    if (!WindowAnimation(window) || !window->isVisible()) {
        window->hide();
        return;
    }
    QPointer<QWidget> guard(window);
    QVariantAnimation* anim = Fade(window, window->windowOpacity(), 0.0);
    QObject::connect(anim, &QVariantAnimation::finished, window, [guard] {
        if (!guard) return;
        guard->hide();
        SetOpacity(guard, 1.0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tellary
