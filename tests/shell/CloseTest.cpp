// The close path: every way of ending runs the close sequence once, a refusing step keeps the window
// open, and a close from the frame may go to the tray while the exits ignore that.
#include "shell/app/TellaryApp.h"
#include "shell/window/CloseSequence.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"
#include "ui/ErrorHandler.h"

#include <QAction>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <stdexcept>

using namespace tellary;
using namespace tellary::test;

namespace {

enum class TWay { FrameClose, ToolbarExit, CtrlQ, TrayExit, SessionEnd, AppQuit, LoopEnds };

// A main window over the fixture tables with a settings step that refuses while `refuse` is set and
// a notes step after it; both count their runs.
struct TClosingWindow {
    TClosingWindow() {
        if (!WriteAllTables(cwd.Dir())) qWarning("cannot write the fixture tables");
        TMainForm::TOptions o;
        o.ProgramDir = cwd.Path();
        o.ShowStartError = [](const QString& m) { qWarning("%s", qPrintable(m)); };
        form = std::make_unique<TMainForm>(std::move(o));
        // Added out of order on purpose: the order, not the call, decides.
        form->AddCloseStep(TCloseOrder::Notes, QStringLiteral("notes"), [this] {
            ++notesRuns;
            return true;
        });
        form->AddCloseStep(TCloseOrder::Settings, QStringLiteral("settings"), [this] {
            ++settingsRuns;
            return !refuse;
        });
    }
    bool ShowActive() {
        form->show();
        form->activateWindow();
        return QTest::qWaitForWindowActive(form.get());
    }
    void End(TWay way) {
        switch (way) {
        case TWay::FrameClose:
            form->close();
            break;
        case TWay::ToolbarExit:
            form->ToolAction(TToolButton::Exit)->trigger();
            break;
        case TWay::CtrlQ:
            QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
            break;
        case TWay::TrayExit:
            form->RequestExit();
            break;
        case TWay::SessionEnd:
            form->SessionEnding([this] { ++sessionCancels; });
            break;
        case TWay::AppQuit: {
            // What QCoreApplication::quit() delivers: the windows are asked to close first.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
            break;
        }
        case TWay::LoopEnds:
            // A loop ended without closing the windows announces itself (aboutToQuit) on its way out.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
            break;
        }
    }

    TTempCurrentDir cwd;
    std::unique_ptr<TMainForm> form;
    bool refuse = false;
    int settingsRuns = 0;
    int notesRuns = 0;
    int sessionCancels = 0;
};

} // namespace

Q_DECLARE_METATYPE(TWay)

class CloseTest : public QObject {
    Q_OBJECT
  private slots:
    void everyWayRunsTheSequenceOnceAndARefusalKeepsTheWindow_data() {
        QTest::addColumn<TWay>("way");
        QTest::newRow("frame close") << TWay::FrameClose;
        QTest::newRow("toolbar Exit") << TWay::ToolbarExit;
        QTest::newRow("Ctrl+Q") << TWay::CtrlQ;
        QTest::newRow("tray Exit") << TWay::TrayExit;
        QTest::newRow("session end") << TWay::SessionEnd;
        QTest::newRow("application quits") << TWay::AppQuit;
        QTest::newRow("event loop ends") << TWay::LoopEnds;
    }
    void everyWayRunsTheSequenceOnceAndARefusalKeepsTheWindow() {
        QFETCH(TWay, way);
        TClosingWindow w;
        QSignalSpy closed(w.form.get(), &TMainForm::Closed);
        QVERIFY(w.ShowActive());

        w.refuse = true;
        w.End(way);
        QCOMPARE(w.settingsRuns, 1);
        QCOMPARE(w.notesRuns, 0); // the steps after a refusal do not run
        QVERIFY(w.form->isVisible());
        QVERIFY(!w.form->CloseDone());
        QCOMPARE(closed.count(), 0);
        QCOMPARE(w.sessionCancels, way == TWay::SessionEnd ? 1 : 0);

        w.refuse = false;
        QVERIFY(w.ShowActive());
        w.End(way);
        QCOMPARE(w.settingsRuns, 2);
        QCOMPARE(w.notesRuns, 1);
        QVERIFY(!w.form->isVisible());
        QVERIFY(w.form->CloseDone());
        QCOMPARE(closed.count(), 1);

        // Every later request, by whatever way, runs nothing again.
        w.form->close();
        w.form->RequestExit();
        w.form->SessionEnding([] { QFAIL("a finished close cancels no session end"); });
        QCOMPARE(w.settingsRuns, 2);
        QCOMPARE(w.notesRuns, 1);
        QCOMPARE(closed.count(), 1);
    }

    void closeToTrayHidesTheFrameCloseOnlyAndWritesNothing_data() {
        QTest::addColumn<TWay>("exit");
        QTest::newRow("tray Exit") << TWay::TrayExit;
        QTest::newRow("application quits") << TWay::AppQuit;
    }
    void closeToTrayHidesTheFrameCloseOnlyAndWritesNothing() {
        QFETCH(TWay, exit);
        TClosingWindow w;
        int toTray = 0;
        w.form->SetCloseToTray([] { return true; },
                               [&] {
                                   ++toTray;
                                   w.form->hide();
                               });
        QVERIFY(w.ShowActive());
        w.End(TWay::FrameClose);
        QCOMPARE(toTray, 1);
        QVERIFY(!w.form->isVisible());
        QCOMPARE(w.settingsRuns, 0);
        QVERIFY(!w.form->CloseDone());

        // From the tray, the exits run the whole sequence although closing to the tray is on.
        w.End(exit);
        QCOMPARE(toTray, 1);
        QCOMPARE(w.settingsRuns, 1);
        QCOMPARE(w.notesRuns, 1);
        QVERIFY(w.form->CloseDone());
    }

    void aStepsErrorIsReportedAndRefusesTheClose() {
        QStringList shown;
        TErrorHook old = SetErrorHook([&](const QString& m) { shown << m; });
        TClosingWindow w;
        bool fail = true;
        w.form->AddCloseStep(TCloseOrder::VersionCheck, QStringLiteral("failing first"), [&]() -> bool {
            if (fail) throw std::runtime_error("Cannot write Tellary.ini");
            return true;
        });
        QVERIFY(w.ShowActive());
        w.End(TWay::ToolbarExit);
        QCOMPARE(shown, QStringList{QStringLiteral("Cannot write Tellary.ini")});
        QVERIFY(w.form->isVisible());
        QCOMPARE(w.settingsRuns, 0);
        fail = false;
        w.End(TWay::ToolbarExit);
        QVERIFY(w.form->CloseDone());
        // The window's own steps (version check, settings, notes) first within their order; equal orders
        // run in the order they were added.
        QCOMPARE(w.form->CloseSteps().Names(),
                 (QStringList{QStringLiteral("version check"), QStringLiteral("failing first"),
                              QStringLiteral("settings"), QStringLiteral("settings"), QStringLiteral("notes"),
                              QStringLiteral("notes")}));
        SetErrorHook(std::move(old));
    }

    void aFailedStartRunsNoStep() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir(), {"zips.dat"}));
        TMainForm::TOptions o;
        o.ProgramDir = cwd.Path();
        o.ShowStartError = [](const QString&) {};
        TMainForm form(std::move(o));
        QVERIFY(form.StartFailed());
        int runs = 0;
        form.AddCloseStep(TCloseOrder::Settings, QStringLiteral("settings"), [&] { return ++runs > 0; });
        QVERIFY(form.RequestExit());
        QCOMPARE(runs, 0);
    }
};

int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    CloseTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "CloseTest.moc"
