// A dialog that is not modal but keeps the user in it: the main window is disabled while the dialog is
// up and enabled again however it goes (its buttons, Escape, the frame's close button, a call to
// close or hide). Several such dialogs may be up at once; the last one to go enables the window.
#pragma once

class QWidget;

namespace tellary {

// From now on `dialog` disables `mainWindow` while it is shown; a second call changes the window.
// `mainWindow` may be null (nothing is locked).
void LockWhileShown(QWidget* dialog, QWidget* mainWindow);

} // namespace tellary
