// The "Login password" dialog that asks for the password of a protected table, and the hooks that let
// the engine's session use it.
#pragma once
#include <QDialog>

class QLineEdit;
class QLabel;
class QPushButton;

namespace tellary {

class TPasswordDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TPasswordDialog(QWidget* parent = nullptr);

    // Pre-fills the edit (the last entry) and selects it, so typing replaces it.
    void SetPassword(const QString& text);
    QString Password() const;
    // Names the table that asks ("Enter password for aba.dat:"), its whole path in the tip.
    void SetSubject(const QString& file);

    QLineEdit* Edit() const { return edit_; }
    QLabel* Label() const { return label_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    // OK refuses a password holding a character that engine text has no form for, saying which, so
    // that no two typed passwords become the same key.
    void accept() override;

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    QLabel* label_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

// Makes the dialog the session's way of asking for a password, and shows "Password is invalid. Try
// again" after a wrong one when another prompt follows. The table that asks is named when a
// TPasswordSubject is current, and a Cancel is recorded there. `parent` may be null.
void InstallPasswordDialog(QWidget* parent = nullptr);

} // namespace tellary
