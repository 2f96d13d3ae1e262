// The "Login password" dialog and its place as the engine session's password hooks.
#include "shell/dialogs/PasswordDialog.h"

#include "engine/TallyConst.h"
#include "engine/TallySession.h"
#include "engine/Win1252.h"
#include "ui/EngineText.h"
#include "ui/PasswordSubject.h"
#include "ui/ProgramTitle.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tellary {

// The layout uses fixed pixel positions; SetSubject shifts the edit and buttons down from these y
// values when the prompt wraps.
TPasswordDialog::TPasswordDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      label_(new QLabel(QString::fromLatin1(tally::msg::LoginPrompt), this)), edit_(new QLineEdit(this)),
      ok_(new QPushButton(tr("OK"), this)), cancel_(new QPushButton(tr("Cancel"), this)) {
    setWindowTitle(QString::fromLatin1(tally::msg::LoginCaption));
    setModal(true);
    setFixedSize(205, 116);
    label_->setWordWrap(true);
    label_->setGeometry(12, 10, 170, 18);
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    edit_->setMaxLength(255);
    edit_->setGeometry(12, 34, 181, 24);
    ok_->setDefault(true);
    ok_->setGeometry(30, 76, 75, 27);
    cancel_->setGeometry(113, 76, 75, 27);
    // OK runs the overridden accept, which checks the text first; OK is also the default button,
    // so Enter takes the same path.
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

void TPasswordDialog::SetPassword(const QString& text) {
    edit_->setText(text);
    edit_->selectAll();
}

QString TPasswordDialog::Password() const {
    return edit_->text();
}

void TPasswordDialog::SetSubject(const QString& file) {
    const QString name = QFileInfo(file).fileName();
    label_->setText(QStringLiteral("Enter password for %1:").arg(name));
    label_->setToolTip(QDir::toNativeSeparators(file));
    // A long name wraps: the dialog grows by the label's extra lines.
    const int extra = std::max(0, label_->heightForWidth(label_->width()) - label_->height());
    if (extra == 0) return;
    label_->resize(label_->width(), label_->height() + extra);
    for (QWidget* w :
         {static_cast<QWidget*>(edit_), static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_)})
        w->move(w->x(), w->y() + extra);
    setFixedSize(width(), height() + extra);
}

namespace {
// Why a typed password cannot be engine text (in the table tool's words), or empty when it can.
QString FormProblem(const QString& text) {
    // toUcs4 yields whole code points, so a character outside the BMP is checked once rather than
    // as two surrogate halves. Only the first character without a form is reported; a negative
    // FromUnicode result means it has none.
    for (const char32_t cp : text.toUcs4()) {
        if (tally::cp1252::FromUnicode(cp) >= 0) continue;
        return QStringLiteral("The password cannot be used: character \"%1\" (U+%2) has no Windows-1252 form")
            .arg(QString::fromUcs4(&cp, 1), QString::number(uint(cp), 16).toUpper().rightJustified(4, u'0'));
    }
    return {};
}
} // namespace

void TPasswordDialog::accept() {
    // On refusal the dialog stays open, with the text focused and selected so that retyping
    // replaces it.
    if (const QString problem = FormProblem(edit_->text()); !problem.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), problem);
        edit_->setFocus();
        edit_->selectAll();
        return;
    }
    QDialog::accept();
}

void TPasswordDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the screen, whatever window is behind it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    edit_->setFocus();
    edit_->selectAll();
}

void InstallPasswordDialog(QWidget* parent) {
    // A QPointer gives null once the parent is destroyed, so a later prompt opens as a top-level
    // dialog instead of using a dead parent.
    QPointer<QWidget> owner(parent);
    tally::TTallySession& session = tally::TTallySession::Instance();
    // The hook receives the previous entry in `password`. On OK it writes the new text back and
    // returns true; on Cancel it leaves it unchanged and returns false.
    session.OnPasswordRequest = [owner](std::string& password) {
        TPasswordDialog dialog(owner.data());
        TPasswordSubject* subject = TPasswordSubject::Current();
        if (subject) dialog.SetSubject(subject->File());
        dialog.SetPassword(FromEngineText(password));
        if (dialog.exec() != QDialog::Accepted) {
            // The Cancel is recorded only when a subject is current.
            if (subject) subject->SetCancelled();
            return false;
        }
        // accept has already refused any character with no Windows-1252 form.
        password = ToEngineText(dialog.Password());
        return true;
    };
    // The password argument is not used; only `retry` decides whether the warning shows.
    session.OnWrongPassword = [owner](const std::string&, bool retry) {
        if (!retry) return; // the engine's own error follows the last one
        QMessageBox::warning(owner.data(), ProgramTitle(),
                             QString::fromLatin1(tally::msg::PasswordInvalidTryAgain));
    };
}

} // namespace tellary
