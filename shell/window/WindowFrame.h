// The main window's frame behaviour: minimising and closing to the tray, the tray icon with its menu,
// "Send to Tray" and "Restore", and the normal bounds recorded just before the window maximises.
#pragma once
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QAction;
class QMainWindow;
class QMenu;
class QSystemTrayIcon;

namespace tellary {

struct TAppSettings;

// The client bounds that put the whole frame, title bar included, on `desktop`: the frame's margins are
// taken off the room first. A window that cannot fit (its `minimum` is larger than the room) keeps its
// title bar on the desktop and runs off the bottom or right edge instead.
QRect FitFrameToDesktop(QRect client, QMargins frame, QRect desktop, QSize minimum);

// Moves and sizes a shown `window` so its frame lies on the available desktop of its screen.
void FitFrameOnScreen(QWidget& window);

class TWindowFrame : public QObject {
    Q_OBJECT
  public:
    TWindowFrame(QMainWindow& window, TAppSettings& settings);
    ~TWindowFrame() override;

    // Whether the desktop has a tray to send the window to (tests answer for it).
    std::function<bool()> TrayAvailable;

    QSystemTrayIcon* TrayIcon() const { return tray_; }
    QMenu* TrayMenu() const { return menu_; }
    QAction* RestoreItem() const { return restore_; }
    QAction* OptionsItem() const { return options_; }
    QAction* AboutItem() const { return about_; }
    QAction* ExitItem() const { return exit_; }
    QAction* SendToTrayAction() const { return sendToTray_; }

    // "Options" and "About" run these actions (the toolbar's buttons), and follow their enabled state.
    void UseActions(QAction* options, QAction* about);
    // Dialogs that "Restore" closes.
    void AddDialog(QWidget* dialog);

    bool InTray() const { return inTray_; }
    // Hides the window and shows the tray icon; where there is no tray, minimises instead, so the
    // window can always be found again.
    void SendToTray();
    // Closes the dialogs, removes the icon and shows the window in the state it had before the tray.
    void Restore();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QMainWindow& window_;
    TAppSettings& settings_;
    QSystemTrayIcon* tray_;
    QMenu* menu_;
    QAction* restore_;
    QAction* options_;
    QAction* about_;
    QAction* exit_;
    QAction* sendToTray_;
    std::vector<QPointer<QWidget>> dialogs_;
    Qt::WindowStates before_ = Qt::WindowNoState;
    bool inTray_ = false;
};

} // namespace tellary
