// The hyperlink dialog: shows the selected text and takes the link's target. It keeps the main window
// disabled while it is up and is reused, so the URL field keeps its last text.
#pragma once
#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace tellary::notes {

class TURLForm : public QDialog {
    Q_OBJECT
  public:
    // `mainWindow` is disabled while the dialog shows; it is not the dialog's parent, since a disabled
    // parent would disable the dialog with it.
    explicit TURLForm(QWidget* mainWindow = nullptr);

    void SetMainWindow(QWidget* mainWindow);
    // Disables the main window, puts the text into "Selected Text:" and shows the dialog without blocking.
    void ShowFor(const QString& selectedText);

    QLineEdit* SelectedField() const { return selected_; }
    QLineEdit* UrlField() const { return url_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // "Ok": receives the URL field's text as it stands.
    std::function<void(const QString& url)> OnOk;

  private:
    QWidget* mainWindow_ = nullptr;
    QLineEdit* selected_ = nullptr;
    QLineEdit* url_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace tellary::notes
