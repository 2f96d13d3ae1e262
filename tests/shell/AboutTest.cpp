// The about dialog: the counts in their rows, the link label's hover and click, the account number on
// the clipboard, and the main window disabled while the dialog is shown.
#include "shell/app/Tellary.h"
#include "shell/dialogs/Info.h"
#include "shell/online/MakerSite.h"
#include "shell/window/MainForm.h"
#include "shell/window/WindowFrame.h"
#include "tests/browser/TableFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolBar>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

// Record counts by page tag; the ZIP table (tag 1) is empty, the UK table (tag 7) shows its own count.
constexpr std::array<int, kPageCount> kTotals = {5, 0, 3184, 4953, 8918, 7, 63, 151, 12, 0, 706, 364};

} // namespace

class AboutTest : public QObject {
    Q_OBJECT
  private slots:
    void showsTheStartCounts() {
        TAbout about(kTotals);
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.size(), QSize(340, 382));
        QCOMPARE(about.VersionLabel()->text(), QStringLiteral("Version 1.1"));
        QCOMPARE(about.DonationwareLabel()->toolTip(),
                 QStringLiteral("Please donate any amount if you like this program."));

        const QStringList captions = {
            "ABA Numbers:",           "Routing Numbers:", "MasterCard BINs:",      "VISA BINs:",
            "American Express BINs:", "USA Zip Codes:",   "USA Busy Phones:",      "SSN Regions:",
            "US Dial Area Codes:",    "USA States:",      "United Kingdom States:"};
        const QStringList counts = {"5", "12", "3184", "4953", "8918", "0", "7", "706", "364", "63", "151"};
        for (int row = 0; row < TAbout::kCountRows; ++row) {
            QCOMPARE(about.CaptionLabel(row)->text(), captions[row]);
            QCOMPARE(about.CountLabel(row)->text(), counts[row]);
            const bool hinted = row == 7 || row == 9;
            QCOMPARE(about.CaptionLabel(row)->toolTip().isEmpty(), !hinted);
        }
    }

    void linkUnderlinesOnHoverAndOpensTheSite() {
        QList<QUrl> opened;
        TAbout about(kTotals, {.OpenUrl = [&opened](const QUrl& url) { opened << url; }});
        about.show();
        TLinkLabel* link = about.LinkLabel();
        QCOMPARE(link->text(), MakerSiteText());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));

        for (int round = 0; round < 2; ++round) {
            QMouseEvent move(QEvent::MouseMove, link->rect().center(),
                             link->mapToGlobal(link->rect().center()), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(link, &move);
            QVERIFY(link->font().underline());
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(link, &leave);
            QVERIFY(!link->font().underline());
            QVERIFY(!link->font().bold());
        }

        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{MakerHomePage()});

        // The notice's link goes to the full list of data sources.
        QVERIFY(about.NoticeLabel()->text().contains(QStringLiteral("GeoNames")));
        emit about.NoticeLabel()->linkActivated(QStringLiteral("file:///x/SOURCES.md"));
        QCOMPARE(opened.last(), QUrl(QStringLiteral("file:///x/SOURCES.md")));
    }

    void copiesTheAccountNumber() {
        QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
        TAbout about(kTotals);
        QVERIFY(about.CopyAccountButton()->text().contains(DonationAccount()));
        QVERIFY(about.CopyAccountButton()->isFlat());
        QTest::mouseClick(about.CopyAccountButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), DonationAccount());
    }

    // Open disables the main window, even a hidden one; every way of closing enables it again.
    void mainWindowDisabledWhileShown() {
        QMainWindow main;
        TAbout about(kTotals, {.MainWindow = &main});
        about.Open();
        QVERIFY(about.isVisible());
        QVERIFY(about.isEnabled());
        QVERIFY(!main.isEnabled());
        about.close();
        QVERIFY(main.isEnabled());

        main.show();
        about.Open();
        QVERIFY(!main.isEnabled());
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
        QVERIFY(main.isEnabled());
    }

    // The program's own wiring: the toolbar's button and the tray menu's item open the dialog with the
    // start's counts.
    void openedFromTheToolbar() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TMainForm form({.ProgramDir = cwd.Path(), .ShowStartError = [](const QString&) {}});
        TAbout about(form.RecordTotals(), {.MainWindow = &form});
        OpenAboutFrom(form, about);
        QAction* button = form.ToolAction(TToolButton::About);
        QVERIFY(button->isEnabled());
        button->trigger();
        QVERIFY(about.isVisible());
        QVERIFY(!form.isEnabled());
        QCOMPARE(about.CountLabel(0)->text(), QString::number(FixtureRecords(1)));  // ABA, table 1
        QCOMPARE(about.CountLabel(1)->text(), QString::number(FixtureRecords(9)));  // routing, table 9
        QCOMPARE(about.CountLabel(7)->text(), QString::number(FixtureRecords(10))); // SSN, table 10
        about.reject();
        QVERIFY(form.isEnabled());

        // The tray menu's item runs the same button, also while the window is in the tray.
        form.Frame().SendToTray();
        form.Frame().AboutItem()->trigger();
        QVERIFY(about.isVisible());
        QVERIFY(!form.isEnabled());
        about.close();
        QVERIFY(form.isEnabled());
    }
};

QTEST_MAIN(AboutTest)
#include "AboutTest.moc"
