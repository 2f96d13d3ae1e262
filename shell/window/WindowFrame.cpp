// Tray, minimise, close and maximise behaviour of the main window.
#include "shell/window/WindowFrame.h"

#include "shell/settings/Settings.h"
#include "shell/skins/Artwork.h"
#include "shell/skins/WindowFade.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

namespace tellary {

// Builds the tray menu, the tray icon and the "Send to Tray" action, then watches the window's
// state changes through eventFilter; the tray icon is only shown by SendToTray or a minimise to
// the tray.
TWindowFrame::TWindowFrame(QMainWindow& window, TAppSettings& settings)
    : QObject(&window), window_(window), settings_(settings) {
    // Asks Qt by default; the member can be replaced, so every tray decision below goes through it
    // rather than through Qt directly.
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

    // The menu is the tray icon's; it has no parent widget, so this object owns it.
    menu_ = new QMenu();
    menu_->setObjectName(QStringLiteral("TrayMenu"));
    restore_ = menu_->addAction(QStringLiteral("Restore"));
    menu_->addSeparator();
    options_ = menu_->addAction(QStringLiteral("Options"));
    about_ = menu_->addAction(QStringLiteral("About"));
    menu_->addSeparator();
    exit_ = menu_->addAction(QStringLiteral("Exit"));
    // Both stay disabled until UseActions ties them to actions whose enabled state they then
    // follow.
    options_->setEnabled(false);
    about_->setEnabled(false);

    tray_ = new QSystemTrayIcon(AppIcon(), this);
    tray_->setToolTip(QStringLiteral("Vorn Tellary"));
    tray_->setContextMenu(menu_);
    // A single click or a double click restores; the context menu still opens on its own.
    GuardedConnect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) Restore();
    });
    GuardedConnect(restore_, &QAction::triggered, this, &TWindowFrame::Restore);

    // The title bar has no tray button here: the same command is an action with a shortcut.
    sendToTray_ = new QAction(ToolIcon(TToolImage::Tray), QStringLiteral("Send to Tray"), &window_);
    sendToTray_->setToolTip(QStringLiteral("Send to Tray (Ctrl+T)"));
    sendToTray_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    sendToTray_->setShortcutContext(Qt::WindowShortcut);
    window_.addAction(sendToTray_);
    GuardedConnect(sendToTray_, &QAction::triggered, this, &TWindowFrame::SendToTray);

    window_.installEventFilter(this);
}

// Only the menu needs deleting here; the tray icon has this object as its parent.
TWindowFrame::~TWindowFrame() {
    delete menu_;
}

// Each tray item takes its action's enabled state now and again on every change of that action,
// and passes its own trigger on to the action.
void TWindowFrame::UseActions(QAction* options, QAction* about) {
    const std::pair<QAction*, QAction*> pairs[] = {{options_, options}, {about_, about}};
    for (const auto& pair : pairs) {
        QAction* item = pair.first;
        QAction* action = pair.second;
        item->setEnabled(action->isEnabled());
        connect(item, &QAction::triggered, action, &QAction::trigger);
        connect(action, &QAction::changed, item, [item, action] { item->setEnabled(action->isEnabled()); });
    }
}

void TWindowFrame::AddDialog(QWidget* dialog) {
    dialogs_.emplace_back(dialog);
}

void TWindowFrame::SendToTray() {
    if (inTray_) return;
    if (!TrayAvailable()) {
        window_.showMinimized();
        return;
    }
    // The minimised flag is dropped so that Restore brings back, say, a maximised window as
    // maximised rather than minimised.
    before_ = window_.windowState() & ~Qt::WindowMinimized;
    inTray_ = true;
    tray_->show();
    FadeOutAndHide(&window_);
}

void TWindowFrame::Restore() {
    for (const QPointer<QWidget>& d : dialogs_)
        if (d && d->isVisible()) d->close();
    tray_->hide();
    // Dialogs are closed and the icon hidden even when the window is neither in the tray nor
    // minimised; only the reshowing is skipped then.
    if (!inTray_ && !window_.isMinimized()) return;
    inTray_ = false;
    window_.setWindowState(before_);
    window_.show();
    window_.raise();
    window_.activateWindow();
}

bool TWindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::WindowStateChange) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        const Qt::WindowStates now = window_.windowState();
        // The normal bounds survive a maximised close: they are taken just as the window leaves them.
        if ((now & Qt::WindowMaximized) &&
            !(change->oldState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
            // Falls back to the live geometry when Qt has no valid normal geometry to give.
            const QRect normal = window_.normalGeometry();
            settings_.SavedBounds = normal.isValid() ? normal : window_.geometry();
        }
        // Reacts only to entering the minimised state, and only with the tray setting on, the
        // window not in the tray yet, and a tray present.
        if ((now & Qt::WindowMinimized) && !(change->oldState() & Qt::WindowMinimized) &&
            settings_.MinimizeTray && !inTray_ && TrayAvailable()) {
            // The minimise has happened already; the window goes to the tray in the state it had before.
            const Qt::WindowStates before = change->oldState() & ~Qt::WindowMinimized;
            // Deferred by a zero timer so the minimise finishes before the state is set back;
            // inTray_ is checked again because SendToTray may have run in the meantime.
            QTimer::singleShot(0, this, [this, before] {
                if (inTray_) return;
                window_.setWindowState(before);
                before_ = before;
                inTray_ = true;
                tray_->show();
                window_.hide();
            });
        }
    }
    // Returning false lets the window receive every event as usual.
    return false;
}

// Example: desktop 0,0 1920×1080 and frame margins 8,30,8,8 give a room at (8,30) of 1904×1042; an
// 800-wide client at x 1500 gets last = 8+1904-800 = 1112, so x becomes 1112; a 2000-wide one gets
// last = -88, and the max puts x at 8.
QRect FitFrameToDesktop(QRect client, QMargins frame, QRect desktop, QSize minimum) {
    // With no desktop to fit to, the bounds are left as they are.
    if (desktop.isEmpty()) return client;
    const QRect room = desktop.marginsRemoved(frame);
    const int width = std::max(std::min(client.width(), room.width()), minimum.width());
    const int height = std::max(std::min(client.height(), room.height()), minimum.height());
    // The far edge inside the room where it fits; the near edge (title bar, left border) always.
    auto fit = [](int edge, int extent, int from, int size) {
        const int last = from + size - extent;
        return std::max(from, std::min(edge, last));
    };
    return QRect(fit(client.x(), width, room.x(), room.width()),
                 fit(client.y(), height, room.y(), room.height()), width, height);
}

void FitFrameOnScreen(QWidget& window) {
    if (!window.isVisible() || window.isMaximized() || window.isFullScreen() || !window.screen()) return;
    const QRect client = window.geometry();
    const QRect outer = window.frameGeometry();
    // Each margin is how far the frame reaches past the client on that side, found from the two
    // rectangles.
    const QMargins frame(client.left() - outer.left(), client.top() - outer.top(),
                         outer.right() - client.right(), outer.bottom() - client.bottom());
    const QRect fitted =
        FitFrameToDesktop(client, frame, window.screen()->availableGeometry(), window.minimumSize());
    // The window is moved or resized only when the fitted bounds differ from its current ones.
    if (fitted != client) window.setGeometry(fitted);
}

} // namespace tellary
