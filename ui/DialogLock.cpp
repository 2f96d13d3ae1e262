// Disabling the main window while a dialog is up, counted per window.
#include "ui/DialogLock.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace tellary {
namespace {

// Name of the dynamic property on the window that counts the dialogs currently locking it.
const char* const kLockCount = "tellaryDialogLocks";

void Lock(QWidget* window) {
    const int n = window->property(kLockCount).toInt();
    window->setProperty(kLockCount, n + 1);
    window->setEnabled(false);
}

void Unlock(QWidget* window) {
    // Clamped at 0, so an unmatched unlock cannot go negative. With two dialogs up, the count goes
    // 2 to 1 and the window stays disabled, then 1 to 0 and it is enabled.
    const int n = std::max(0, window->property(kLockCount).toInt() - 1);
    window->setProperty(kLockCount, n);
    if (n == 0) window->setEnabled(true);
}

// Child of the dialog, so it is destroyed with it; a dialog destroyed while shown still gives back
// its lock.
class TDialogLock : public QObject {
  public:
    TDialogLock(QWidget* dialog, QWidget* window) : QObject(dialog), window_(window) {
        setObjectName(QStringLiteral("DialogLock"));
        dialog->installEventFilter(this);
    }
    ~TDialogLock() override {
        if (locked_ && window_) Unlock(window_);
    }

    // Moves a held lock from the old window to the new one.
    void SetWindow(QWidget* window) {
        if (window_ == window) return;
        if (locked_ && window_) Unlock(window_);
        window_ = window;
        if (locked_ && window_) Lock(window_);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A hide that the window system makes (the dialog minimised with its owner) keeps the lock.
        if (event->type() == QEvent::Show && !locked_) {
            locked_ = true;
            if (window_) Lock(window_);
        } else if (event->type() == QEvent::Hide && locked_ && !event->spontaneous()) {
            locked_ = false;
            if (window_) Unlock(window_);
        }
        return false;
    }

  private:
    // A QPointer, so a window destroyed first reads as null and is not touched.
    QPointer<QWidget> window_;
    bool locked_ = false;
};

TDialogLock* LockOf(QWidget* dialog) {
    return static_cast<TDialogLock*>(
        dialog->findChild<QObject*>(QStringLiteral("DialogLock"), Qt::FindDirectChildrenOnly));
}

} // namespace

// An existing lock is found by its object name, so a repeated call changes the window instead of
// adding a second filter.
void LockWhileShown(QWidget* dialog, QWidget* mainWindow) {
    if (TDialogLock* lock = LockOf(dialog))
        lock->SetWindow(mainWindow);
    else
        new TDialogLock(dialog, mainWindow);
}

} // namespace tellary
