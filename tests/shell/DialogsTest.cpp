// The dialogs as a keyboard user meets them: however a dialog closes (its button, Escape, the frame's
// close button, the tray's Restore) the main window works again; the captions are the dialogs' own,
// without the program's name added; the hyperlink dialog gives the focus back to the notes; start-up
// dialogs stand above the splash.
#include "browser/Catalogue.h"
#include "notes/NotesEditor.h"
#include "notes/URLForm.h"
#include "shell/app/Tellary.h"
#include "shell/dialogs/Info.h"
#include "shell/dialogs/PasswordDialog.h"
#include "shell/dialogs/SplashScr.h"
#include "shell/skins/WindowFade.h"
#include "shell/window/Conf.h"
#include "shell/window/MainForm.h"
#include "shell/window/WindowFrame.h"
#include "tests/browser/TableFixture.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

class DialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { UseCompactFont(); }

    // Each dialog, each way of closing it, and two dialogs up at once: the window is usable after.
    void everyCloseEnablesTheMainWindow() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TMainForm form({.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}});
        QVERIFY(!form.StartFailed());
        TAbout about(form.RecordTotals(), {.MainWindow = &form});
        OpenAboutFrom(form, about);
        form.RegisterDialog(&about);
        form.SetWinAnimate(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        TConfig& conf = *form.OptionsDialog();
        notes::TURLForm& url = form.NotesEditor()->UrlForm();
        struct TOpen {
            const char* name;
            QWidget* dialog;
            std::function<void()> open;
        };
        const std::vector<TOpen> dialogs = {
            {"options", &conf, [&] { form.ToolAction(TToolButton::Options)->trigger(); }},
            {"about", &about, [&] { form.ToolAction(TToolButton::About)->trigger(); }},
            {"hyperlink", &url, [&] { form.NotesEditor()->MakeHyperlinkClick(); }},
        };
        for (const TOpen& d : dialogs) {
            const std::vector<std::pair<const char*, std::function<void()>>> closers = {
                // Escape where the keyboard is: the dialog's own focus widget.
                {"Escape",
                 [&] {
                     QWidget* at = d.dialog->focusWidget();
                     QTest::keyClick(at ? at : d.dialog, Qt::Key_Escape);
                 }},
                {"frame", [&] { d.dialog->close(); }},
                {"Restore", [&] { form.Frame().RestoreItem()->trigger(); }},
            };
            for (const auto& [how, closeIt] : closers) {
                const QString where = QStringLiteral("%1 by %2").arg(d.name, how);
                d.open();
                QVERIFY2(d.dialog->isVisible(), qPrintable(where));
                QVERIFY2(!form.isEnabled(), qPrintable(where));
                closeIt();
                QVERIFY2(!d.dialog->isVisible(), qPrintable(where));
                QVERIFY2(form.isEnabled(), qPrintable(where));
            }
        }
        // Two up at once (the tray's About over the options): the window waits for both.
        form.ToolAction(TToolButton::Options)->trigger();
        form.Frame().AboutItem()->trigger();
        QVERIFY(conf.isVisible() && about.isVisible());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!form.isEnabled());
        QTest::keyClick(&conf, Qt::Key_Escape);
        QVERIFY(form.isEnabled());
    }

    // The captions are the dialogs' own; the fixed-size dialogs offer no minimise or maximise.
    void captionsAndFrames() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TMainForm form({.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}});
        TAbout about(form.RecordTotals(), {.MainWindow = &form});
        TPasswordDialog password;
        const std::vector<std::pair<QWidget*, QString>> dialogs = {
            {form.OptionsDialog(), QStringLiteral("Program Options")},
            {&about, QStringLiteral("About")},
            {&password, QStringLiteral("Login password")},
            {&form.NotesEditor()->UrlForm(), QStringLiteral("Enter URL for Selected Text")},
        };
        for (const auto& [dialog, caption] : dialogs) {
            QCOMPARE(dialog->windowTitle(), caption);
            const Qt::WindowFlags f = dialog->windowFlags();
            QVERIFY2(f & Qt::CustomizeWindowHint, qPrintable(caption));
            QVERIFY2(!(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)),
                     qPrintable(caption));
            QVERIFY2(f & Qt::WindowCloseButtonHint, qPrintable(caption));
        }
        // No display name for the desktop to add to every caption.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    }

    // After the hyperlink dialog, however it closes, the keys go to the notes again.
    void hyperlinkDialogGivesTheFocusBack() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TMainForm form({.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}});
        form.SetWinAnimate(false);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowPageOfTag(kNotesTag);
        QTextEdit* edit = form.NotesEditor()->Editor();
        edit->setPlainText(QStringLiteral("see the site"));
        notes::TURLForm& url = form.NotesEditor()->UrlForm();
        for (int how = 0; how < 3; ++how) {
            QTextCursor c(edit->document());
            c.setPosition(8);
            c.setPosition(12, QTextCursor::KeepAnchor);
            edit->setTextCursor(c);
            edit->setFocus();
            form.NotesEditor()->MakeHyperlinkClick();
            QVERIFY(url.isVisible());
            url.UrlField()->setText(QStringLiteral("http://www.example.com/"));
            if (how == 0) url.OkButton()->click();
            if (how == 1) url.CancelButton()->click();
            if (how == 2) QTest::keyClick(url.UrlField(), Qt::Key_Escape);
            QVERIFY(!url.isVisible());
            QVERIFY(form.isEnabled());
            QCOMPARE(form.focusWidget(), static_cast<QWidget*>(edit));
        }
    }

    // A window shown while the splash is up (the start's error, the password box) stands above the
    // splash and inside the screen; once the splash has gone, windows are on their own again.
    void startUpDialogsStandAboveTheSplash() {
        TSplash splash;
        splash.ShowNow();
        QVERIFY(!(splash.windowFlags() & Qt::WindowStaysOnTopHint));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

        QMessageBox error(QMessageBox::Critical, QStringLiteral("Vorn Tellary"),
                          QStringLiteral("Can not open these databases:\nzips.dat\n\nProgram terminates."),
                          QMessageBox::Ok);
        error.show();
        QCOMPARE(error.windowHandle()->transientParent(), splash.windowHandle());
        QVERIFY(screen.contains(error.frameGeometry()));
        error.close();

        TPasswordDialog password;
        bool checked = false;
        QTimer::singleShot(0, &password, [&] {
            checked = password.windowHandle()->transientParent() == splash.windowHandle() &&
                      screen.contains(password.frameGeometry());
            password.reject();
        });
        password.exec();
        QVERIFY(checked);

        splash.hide();
        QMessageBox later;
        later.show();
        QVERIFY(later.windowHandle()->transientParent() != splash.windowHandle());
    }
};

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
