// The "Login password" dialog: its controls, and a protected table opened through it with a wrong
// answer first (the program then says so and asks again) and the right one after.
#include "shell/dialogs/PasswordDialog.h"
#include "engine/TallySession.h"
#include "engine/TallyTbl.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace tellary;

namespace {

// A protected image of one record, held in memory.
tally::TTallyStream ProtectedImage(const std::string& password) {
    tally::TTallyCursor c;
    c.DefineFields({tally::FieldDef("Name", '9')});
    c.StoreText(*c.AppendRecord(), 0, "hidden");
    c.SetPassword(password);
    tally::TTallyStream s;
    c.SaveToStream(s);
    s.Position = 0;
    return s;
}

} // namespace

class PasswordDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void controls() {
        TPasswordDialog d;
        d.SetPassword(QStringLiteral("last"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.windowTitle(), QStringLiteral("Login password"));
        QCOMPARE(d.Label()->text(), QStringLiteral("Enter password:"));
        QVERIFY(d.Label()->wordWrap());
        QCOMPARE(d.Label()->width(), 170);
        QCOMPARE(d.size(), QSize(205, 116));
        QCOMPARE(d.Edit()->echoMode(), QLineEdit::Password);
        QCOMPARE(d.Edit()->maxLength(), 255);
        QCOMPARE(d.Edit()->selectedText(), QStringLiteral("last"));
        QVERIFY(d.OkButton()->isDefault());
        QCOMPARE(d.CancelButton()->text(), QStringLiteral("Cancel"));
        // Typing replaces the selected last entry; Enter is OK.
        QTest::keyClicks(d.Edit(), QStringLiteral("new"));
        QTest::keyClick(d.Edit(), Qt::Key_Return);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.Password(), QStringLiteral("new"));
    }

    void protectedTableOpensThroughTheDialog() {
        tally::TTallySession::Instance().ClearPasswords();
        InstallPasswordDialog();
        tally::TTallyStream image = ProtectedImage("right");
        tally::TTallyTable table("TallyTable1");
        table.SetLoadMode(tally::lmStream);
        table.SetLoadStream(&image);

        // Answers whatever modal window comes up: a wrong password, the message, then the right one.
        QStringList seen;
        const QStringList answers = {QStringLiteral("wrong"), QStringLiteral("right")};
        int answered = 0;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<TPasswordDialog*>(w)) {
                seen << QStringLiteral("prompt:") + d->Edit()->selectedText();
                d->Edit()->setText(answers.value(answered++));
                d->OkButton()->click();
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen << QStringLiteral("message:") + box->text();
                box->accept();
            }
        });
        driver.start(20);
        table.Open();
        driver.stop();
        QCOMPARE(seen, QStringList({QStringLiteral("prompt:"),
                                    QStringLiteral("message:Password is invalid. Try again"),
                                    QStringLiteral("prompt:wrong")}));
        QCOMPARE(QString::fromStdString(table.FieldByName("Name").AsString()), QStringLiteral("hidden"));
        tally::TTallySession::Instance().OnPasswordRequest = nullptr;
        tally::TTallySession::Instance().OnWrongPassword = nullptr;
        tally::TTallySession::Instance().ClearPasswords();
    }

    // The typed password is keyed as Windows-1252, the bytes the table tool keys the same typed text
    // with; a character without a Windows-1252 form is refused with a message, and the dialog stays.
    void typedPasswordsAreWindows1252() {
        tally::TTallySession::Instance().ClearPasswords();
        InstallPasswordDialog();
        tally::TTallyStream image = ProtectedImage("p\xE4sswort\x80"); // "pässwort€"
        tally::TTallyTable table("TallyTable1");
        table.SetLoadMode(tally::lmStream);
        table.SetLoadStream(&image);
        QStringList seen;
        const QStringList answers = {QStringLiteral("\u65E5\u672C"), QStringLiteral("p\u00E4sswort\u20AC")};
        int answered = 0;
        bool clicking = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<TPasswordDialog*>(w); d && !clicking) {
                seen << QStringLiteral("prompt:") + d->Edit()->selectedText();
                d->Edit()->setText(answers.value(answered++));
                // Clicked from the event loop: the refusal's message box runs a loop of its own, in
                // which this timer would not fire again.
                clicking = true;
                QMetaObject::invokeMethod(d->OkButton(), &QPushButton::click, Qt::QueuedConnection);
                QMetaObject::invokeMethod(
                    &driver, [&] { clicking = false; }, Qt::QueuedConnection);
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen << QStringLiteral("message:") + box->text();
                box->accept();
            }
        });
        driver.start(20);
        table.Open();
        driver.stop();
        QCOMPARE(seen,
                 QStringList({QStringLiteral("prompt:"),
                              QStringLiteral("message:The password cannot be used: character \"\u65E5\" "
                                             "(U+65E5) has no Windows-1252 form"),
                              QStringLiteral("prompt:\u65E5\u672C")}));
        QCOMPARE(QString::fromStdString(table.FieldByName("Name").AsString()), QStringLiteral("hidden"));
        tally::TTallySession::Instance().OnPasswordRequest = nullptr;
        tally::TTallySession::Instance().OnWrongPassword = nullptr;
        tally::TTallySession::Instance().ClearPasswords();
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    PasswordDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "PasswordDialogTest.moc"
