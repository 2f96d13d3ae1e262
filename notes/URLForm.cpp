// The hyperlink dialog.
#include "notes/URLForm.h"

#include "ui/DialogLock.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QWindow>

namespace tellary::notes {

TURLForm::TURLForm(QWidget* mainWindow) : QDialog(nullptr), mainWindow_(mainWindow) {
    setObjectName(QStringLiteral("URLForm"));
    setWindowTitle(QStringLiteral("Enter URL for Selected Text"));
    // Only the close button and the system menu: without the customise hint the desktop adds its own.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(313, 152);

    auto* selectedLabel = new QLabel(QStringLiteral("Selected Text:"), this);
    selectedLabel->setGeometry(12, 8, 289, 18);
    selected_ = new QLineEdit(this);
    selected_->setGeometry(12, 26, 289, 24);
    selected_->setReadOnly(true);
    selected_->setEnabled(false);
    auto* urlLabel = new QLabel(QStringLiteral("Enter URL:"), this);
    urlLabel->setGeometry(12, 56, 289, 18);
    url_ = new QLineEdit(this);
    url_->setObjectName(QStringLiteral("UrlField"));
    url_->setGeometry(12, 74, 289, 24);
    urlLabel->setBuddy(url_);

    ok_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Ok"), this);
    ok_->setGeometry(124, 114, 84, 28);
    ok_->setDefault(true);
    cancel_ =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this);
    cancel_->setGeometry(217, 114, 84, 28);

    connect(ok_, &QPushButton::clicked, this, [this] {
        if (OnOk) OnOk(url_->text());
        close();
    });
    connect(cancel_, &QPushButton::clicked, this, &QWidget::close);
    LockWhileShown(this, mainWindow_);
}

void TURLForm::SetMainWindow(QWidget* mainWindow) {
    mainWindow_ = mainWindow;
    // Closing in any way (Ok, Cancel, Escape, the frame) enables the main window again.
    LockWhileShown(this, mainWindow);
}

void TURLForm::ShowFor(const QString& selectedText) {
    if (mainWindow_) {
        // Kept above the main window by the window manager, centred on it.
        if (!windowHandle()) create();
        if (windowHandle() && mainWindow_->window()->windowHandle())
            windowHandle()->setTransientParent(mainWindow_->window()->windowHandle());
        const QRect main = mainWindow_->window()->frameGeometry();
        move(main.center() - rect().center());
    }
    selected_->setText(selectedText);
    show();
    raise();
    activateWindow();
    url_->setFocus();
}

} // namespace tellary::notes
