// The main window: start-up with good, missing and damaged tables, page changes, the status panels,
// the navigation buttons, and the commands that act on the current page.
#include "shell/window/MainForm.h"
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/RollUpPanel.h"
#include "browser/TablePage.h"
#include "shell/app/Tellary.h"
#include "shell/app/TellaryApp.h"
#include "tests/browser/TableFixture.h"
#include "ui/ErrorHandler.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

// Raises an engine-style error from its event handler, as a faulty handler would.
class TThrowingObject : public QObject {
  public:
    // Counts the User events that reached the handler; it is raised before the throw, so the count
    // still shows delivery when the handler never returns normally.
    int handled = 0;
    // Only QEvent::User throws; every other event goes to QObject::event, so the object's ordinary
    // Qt handling is left alone.
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        ++handled;
        throw std::runtime_error("TallyTable3: Field 'Bin' not found");
    }
};

// Collects start-up error messages. The ShowStartError lambda captures this, so each test declares
// the record before the form that holds it and keeps it alive for as long as the form can report.
struct TStartRecord {
    QStringList messages;
    TMainForm::TOptions Options(const QString& dir) {
        return {.ProgramDir = dir, .ShowStartError = [this](const QString& m) { messages << m; }};
    }
};

// Status panel texts as the tests read them: 0 is the record number, 1 the records found, 2 the
// total and 3 the message line.
QString Panel(TMainForm& form, int i) {
    return form.Status().Text(i);
}

} // namespace

// Each test writes the fixture tables into its own temporary current directory and builds a fresh
// TMainForm over it, so no test sees another's record positions or files.
class MainFormTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once, before any test slot.
    void initTestCase() { UseCompactFont(); }

    void startsWithAllTables() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(rec.messages.isEmpty());
        QVERIFY(!form.StartFailed());

        // Totals by page tag: table of the tag, 0 for the Notes page.
        const auto& totals = form.RecordTotals();
        // TableOfTag gives 0 for the Notes page, which has no table, so that tag's expected total
        // is 0; every other tag expects its table's fixture record count.
        for (int tag = 0; tag < kPageCount; ++tag) {
            const int table = TableOfTag(tag);
            QCOMPARE(totals[static_cast<size_t>(tag)], table == 0 ? 0 : FixtureRecords(table));
        }
        // Tags and table numbers differ: tag 7, the UK States page, shows table 8. This line pins
        // that one mapping explicitly.
        QCOMPARE(totals[7], FixtureRecords(8)); // UK States

        // The page control in catalogue order, the first page shown.
        QTabWidget* pages = form.PageControl();
        QCOMPARE(pages->count(), kPageCount);
        for (int i = 0; i < kPageCount; ++i) {
            QCOMPARE(pages->tabText(i), QString::fromLatin1(Pages()[static_cast<size_t>(i)].Caption.data()));
            QCOMPARE(pages->widget(i)->property("tag").toInt(), Pages()[static_cast<size_t>(i)].Tag);
        }
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(form.ActiveTag(), 0);

        QCOMPARE(Panel(form, 0), QStringLiteral("Record Number: 1"));
        QCOMPARE(Panel(form, 1), QStringLiteral("Records Found: 3"));
        QCOMPARE(Panel(form, 2), QStringLiteral("Total Records: 3"));
        QCOMPARE(Panel(form, 3), QString());
        // On the first page, at record 1 of 3, First is still enabled.
        QVERIFY(form.ToolAction(TToolButton::First)->isEnabled());
        QCOMPARE(form.windowTitle(), QStringLiteral("Vorn Tellary"));

        // Every table is open, read-only, under its component name.
        for (int table = 1; table <= kTableCount; ++table) {
            // TagOfTable maps each table number 1..kTableCount back to its page tag, so every
            // table is reached through the page that shows it.
            tally::TTallyTable* t = form.TableOfTag(TagOfTable(table));
            QVERIFY(t->Active());
            QVERIFY(t->ReadOnly());
            QCOMPARE(QString::fromStdString(t->Name()), QStringLiteral("TallyTable%1").arg(table));
        }
    }

    void toolbarInOrderWithHints() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QStringList seen;
        // Actions are walked in toolbar order. Separators become "|", so the grouping is compared
        // as well as the hints.
        for (QAction* a : form.MainToolBar()->actions()) {
            if (qobject_cast<QWidgetAction*>(a)) continue; // the lookup box at the right end
            seen << (a->isSeparator() ? QStringLiteral("|") : a->toolTip());
        }
        // Each hint names the command's key.
        const QStringList expected = {
            "First Record (Alt+Home)", "Previous Record (Alt+PgUp)", "Next Record (Alt+PgDown)",
            "Last Record (Alt+End)", "|", "Copy Selected Field (Ctrl+C)",
            "Copy Whole Selected Record (Ctrl+Alt+C)",
            // One text in two pieces. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
            "Export the records this page shows as CSV, tab-separated text or JSON "
            "(Ctrl+E)",
            "|", "Program Options... (Ctrl+,)", "About... (F1)", "|", "Send to Tray (Ctrl+T)",
            "Exit (Ctrl+Q)"};
        // Comparing the whole list fixes the count and the order of the buttons as well as each
        // hint.
        QCOMPARE(seen, expected);
    }

    // A damaged entry is either a bare file name, which gets filler bytes, or "name:empty", which
    // is left truncated to zero length. The list column is the expected failure text, each file
    // preceded by "\n\r".
    void failedTablesAreReportedAndNothingIsWritten_data() {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QStringList>("damaged");
        QTest::addColumn<QString>("list");
        QTest::newRow("zips and ssn missing") << QStringList{"zips.dat", "ssn.dat"} << QStringList{}
                                              << QStringLiteral("\n\rzips.dat\n\rssn.dat");
        // Opening order, not page order: table 10 opens before table 8.
        QTest::newRow("opening order") << QStringList{"statesuk.dat", "ssn.dat"} << QStringList{}
                                       << QStringLiteral("\n\rssn.dat\n\rstatesuk.dat");
        // A damaged file that is present but unreadable must be reported just like a missing one.
        QTest::newRow("damaged first table")
            << QStringList{} << QStringList{"aba.dat"} << QStringLiteral("\n\raba.dat");
        QTest::newRow("damaged and missing") << QStringList{"routings.dat"} << QStringList{"dialcode.dat"}
                                             << QStringLiteral("\n\rdialcode.dat\n\rroutings.dat");
        // The ":empty" suffix keeps parts.size() at 2, so the file is opened with Truncate and
        // nothing is written, leaving zero bytes.
        QTest::newRow("empty file") << QStringList{} << QStringList{"mc.dat:empty"}
                                    << QStringLiteral("\n\rmc.dat");
    }

    void failedTablesAreReportedAndNothingIsWritten() {
        QFETCH(QStringList, missing);
        QFETCH(QStringList, damaged);
        QFETCH(QString, list);
        TTempCurrentDir cwd;
        std::vector<std::string> leaveOut;
        for (const QString& m : missing)
            leaveOut.push_back(m.toStdString());
        // Files named in leaveOut are not written, so they are absent when the form opens the
        // tables.
        QVERIFY(WriteAllTables(cwd.Dir(), leaveOut));
        for (const QString& d : damaged) {
            // parts[0] is always the file name; only an entry with no suffix receives the 200
            // bytes.
            const QStringList parts = d.split(QLatin1Char(':'));
            QFile f(cwd.Dir().filePath(parts[0]));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (parts.size() == 1) f.write(QByteArray(200, '\x5a'));
        }
        // The snapshot is taken before the form exists. It is compared after the form is
        // destroyed, to show that a failed start, and its teardown, changes no file in the
        // directory.
        const auto before = cwd.Snapshot();

        TStartRecord rec;
        {
            // The form lives in its own scope, so its destructor runs before the message and file
            // checks.
            TMainForm form(rec.Options(cwd.Path()));
            QVERIFY(form.StartFailed());
            QVERIFY(!form.isVisible());
        }
        // Every failed table goes into a single message, not one message per table.
        QCOMPARE(rec.messages.size(), 1);
        QCOMPARE(rec.messages[0], QStringLiteral("Can not open these databases:\n\r") + list +
                                      QStringLiteral("\n\r\n\rProgram terminates."));
        QCOMPARE(cwd.Snapshot(), before);
    }

    void pageChangesDriveTheStatusBar() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Each table page shows its own table's numbers; a message is cleared by the change.
        for (int tag : {8, 2, 10, 11, 6, 7, 1}) {
            // The message is set before each change, so an empty panel 3 afterwards shows that the
            // page change cleared it.
            form.Status().SetText(3, QStringLiteral("Nothing Found"));
            form.ShowPageOfTag(tag);
            const int table = TableOfTag(tag);
            QCOMPARE(Panel(form, 0), QStringLiteral("Record Number: 1"));
            QCOMPARE(Panel(form, 1), QStringLiteral("Records Found: %1").arg(FixtureRecords(table)));
            QCOMPARE(Panel(form, 2), QStringLiteral("Total Records: %1").arg(FixtureRecords(table)));
            QCOMPARE(Panel(form, 3), QString());
        }

        // Notes: navigation off, total cleared, the hyperlink hint.
        form.ShowPageOfTag(kNotesTag);
        // All four navigation actions are checked disabled on Notes, since that page has no table
        // to move.
        for (TToolButton b : {TToolButton::First, TToolButton::Prior, TToolButton::Next, TToolButton::Last})
            QVERIFY(!form.ToolAction(b)->isEnabled());
        QCOMPARE(Panel(form, 2), QString());
        QCOMPARE(Panel(form, 3), QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));

        // Back on a table page whose record moved meanwhile: its own position, hint gone.
        form.TableOfTag(4)->SetRecNo(5);
        // Showing the page reads its table's current position, 5, instead of resetting it. Panel 2
        // uses FixtureRecords(5) because tag 4 shows table 5.
        form.ShowPageOfTag(4);
        QCOMPARE(Panel(form, 0), QStringLiteral("Record Number: 5"));
        QCOMPARE(Panel(form, 2), QStringLiteral("Total Records: %1").arg(FixtureRecords(5)));
        QCOMPARE(Panel(form, 3), QString());
        // Next is enabled at record 5, since the table holds more records.
        QVERIFY(form.ToolAction(TToolButton::Next)->isEnabled());

        // A data change of a table not shown still writes panels 0 and 1.
        form.TableOfTag(0)->Last();
        // The current page is tag 4, yet moving the tag 0 table to its last record still rewrites
        // panel 0.
        QCOMPARE(Panel(form, 0), QStringLiteral("Record Number: %1").arg(FixtureRecords(1)));
    }

    void navigationButtonsMoveTheCurrentPagesTable() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowPageOfTag(3); // VISA, 6 records
        tally::TTallyTable* visa = form.TableOfTag(3);
        QTableView* grid = form.PageOfTag(3)->Grid();
        // Actions are triggered directly, so the test does not depend on button geometry.
        auto click = [&](TToolButton b) { form.ToolAction(b)->trigger(); };

        struct Step {
            TToolButton button;
            int recNo;
        };
        // Trace over 6 records: Next gives 2 then 3, Last gives 6, and Next at the end stays at 6.
        // Prior gives 5, First gives 1, and Prior at the start stays at 1, so both ends clamp
        // rather than wrap.
        const Step steps[] = {{TToolButton::Next, 2}, {TToolButton::Next, 3},  {TToolButton::Last, 6},
                              {TToolButton::Next, 6}, {TToolButton::Prior, 5}, {TToolButton::First, 1},
                              {TToolButton::Prior, 1}};
        for (const Step& s : steps) {
            click(s.button);
            QCOMPARE(visa->RecNo(), s.recNo);
            // Grid rows are 0-based while RecNo is 1-based, so the grid's current row must follow
            // as RecNo - 1.
            QCOMPARE(grid->currentIndex().row(), s.recNo - 1);
            QCOMPARE(Panel(form, 0), QStringLiteral("Record Number: %1").arg(s.recNo));
        }
        // Only the current page's table moves; the tag 0 table stays at 1.
        QCOMPARE(form.TableOfTag(0)->RecNo(), 1); // other tables stay put
    }

    void commandsReachTheCurrentPage() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        QStringList errors;
        // Errors go to a local list until the hook is restored. The final comparison requires that
        // no command here raised one.
        TErrorHook old = SetErrorHook([&](const QString& m) { errors << m; });
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // The seven pages with a search panel have their find and filter; the others none.
        for (int tag = 0; tag < kPageCount; ++tag) {
            const int table = TableOfTag(tag);
            // A search controller exists exactly when the tag has a table and its spec has a
            // search panel. The table && test keeps Notes (table 0) from reaching TableSpec.
            QCOMPARE(form.SearchControllerOfTag(tag) != nullptr, table && TableSpec(table).HasSearchPanel());
        }
        // Ctrl+F: the current page's first box, also from a rolled-up panel.
        const TSearchPanel& aba = form.SearchControllerOfTag(0)->Panel();
        // The panel is rolled up first, so Ctrl+F must both unroll it and focus its first box.
        aba.Panel->SetRolledUp(true);
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!aba.Panel->RolledUp());
        // QTRY_VERIFY waits, since focus may arrive only after later events are processed.
        QTRY_VERIFY(aba.Edit(0)->hasFocus());
        form.ShowPageOfTag(8); // Routing Numbers
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(form.SearchControllerOfTag(8)->Panel().Edit(0)->hasFocus());
        // F3: the current page's Find again; empty boxes match every record, one step per press.
        form.ShowPageOfTag(0);
        // Starting from record 3, two F3 presses end on record 2, and the controller remembers
        // that position as LastFindRecNo.
        form.TableOfTag(0)->SetRecNo(3);
        QTest::keyClick(&form, Qt::Key_F3);
        QTest::keyClick(&form, Qt::Key_F3);
        QCOMPARE(form.TableOfTag(0)->RecNo(), 2);
        QCOMPARE(form.SearchControllerOfTag(0)->LastFindRecNo(), 2);
        // SSN: no panel, so both keys do nothing.
        form.ShowPageOfTag(10);
        QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(&form, Qt::Key_F3);

        // The grid's menu items and the toolbar buttons copy from the current page.
        QTableView* grid = form.PageOfTag(10)->Grid();
        QVERIFY(grid->actions().contains(form.CopySelectedItem()));
        QVERIFY(grid->actions().contains(form.CopyWholeRecordItem()));
        // On record 2 of the SSN table, the whole record copies as its field texts joined by ": ",
        // and the selected field copies as its first field only.
        form.TableOfTag(10)->SetRecNo(2);
        QClipboard* clip = QGuiApplication::clipboard();
        for (QAction* a : {form.CopyWholeRecordItem(), form.ToolAction(TToolButton::CopyRecord)}) {
            // Resetting to "old" before each trigger shows that every action writes the clipboard
            // itself, not just the first.
            clip->setText(QStringLiteral("old"));
            a->trigger();
            QCOMPARE(clip->text(), QStringLiteral("SSN-1: State-1"));
        }
        for (QAction* a : {form.CopySelectedItem(), form.ToolAction(TToolButton::CopySelected)}) {
            clip->setText(QStringLiteral("old"));
            a->trigger();
            QCOMPARE(clip->text(), QStringLiteral("SSN-1"));
        }
        // The message timer clears the Notes page's hint too.
        form.ShowPageOfTag(kNotesTag);
        QCOMPARE(Panel(form, 3), QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));
        // A short interval keeps the QTRY wait brief; the timer must clear the Notes hint as it
        // clears any other message.
        form.MessageTimer().SetInterval(20);
        form.MessageTimer().Start();
        QTRY_COMPARE(Panel(form, 3), QString());
        SetErrorHook(std::move(old));
        QCOMPARE(errors, QStringList());
    }

    // The keys are told where they act, pages switch from inside a grid, and every control a user can
    // reach has a name a screen reader can say.
    void shortcutsAndNames() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The keys' tooltips say where they act: the page tab names Ctrl+PgDn, and the Find button
        // names both F3 and Ctrl+F.
        QVERIFY(form.PageControl()->tabToolTip(0).contains(QStringLiteral("Ctrl+PgDn")));
        QVERIFY(form.SearchControllerOfTag(0) &&
                form.PageOfTag(0)->SearchPanel()->FindButton->toolTip().contains(QStringLiteral("F3")));
        QVERIFY(form.PageOfTag(0)->SearchPanel()->FindButton->toolTip().contains(QStringLiteral("Ctrl+F")));

        QTableView* grid = form.PageOfTag(0)->Grid();
        form.activateWindow();
        grid->setFocus();
        QCOMPARE(form.PageControl()->currentIndex(), 0);
        // Keys are sent to the focused grid, so page switching must work from inside a grid and
        // not only from the tab bar.
        QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(form.PageControl()->currentIndex(), 1);
        QTableView* second = form.PageOfTag(form.ActiveTag())->Grid();
        second->setFocus();
        QTest::keyClick(second, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(form.PageControl()->currentIndex(), 0);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(form.PageControl()->currentIndex(), 1);
        QTest::keyClick(form.PageOfTag(form.ActiveTag())->Grid(), Qt::Key_Backtab,
                        Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(form.PageControl()->currentIndex(), 0);
        // Ctrl+PgUp on the first page wraps round to the last page.
        QTest::keyClick(grid, Qt::Key_PageUp, Qt::ControlModifier); // round to the last page
        QCOMPARE(form.PageControl()->currentIndex(), form.PageControl()->count() - 1);

        // Every control that takes the keyboard, and every button, on every page: named.
        for (int index = 0; index < form.PageControl()->count(); ++index) {
            // Each page is made current and events are processed, so its widgets are visible
            // before isVisible filters them.
            form.PageControl()->setCurrentIndex(index);
            QApplication::processEvents();
            for (QWidget* w : form.findChildren<QWidget*>()) {
                if (!w->isVisible()) continue;
                // A widget counts as reachable if it takes focus or is a button. Scroll bars and
                // the tab bar are then left out of the naming check.
                const bool reachable = w->focusPolicy() != Qt::NoFocus || qobject_cast<QAbstractButton*>(w);
                if (!reachable || qobject_cast<QScrollBar*>(w) || qobject_cast<QTabBar*>(w)) continue;
                QAccessibleInterface* ai = QAccessible::queryAccessibleInterface(w);
                QVERIFY(ai);
                // The failure text gives the class, object name and page, so the unnamed control
                // can be found.
                QVERIFY2(!ai->text(QAccessible::Name).trimmed().isEmpty(),
                         qPrintable(QStringLiteral("%1 %2 on page %3 has no name")
                                        .arg(w->metaObject()->className(), w->objectName())
                                        .arg(form.PageControl()->tabText(index))));
            }
        }
        QCOMPARE(grid->accessibleName(), QStringLiteral("ABA Numbers"));
    }

    void exitClosesTheWindow() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Exit must hide the window without any other step.
        form.ToolAction(TToolButton::Exit)->trigger();
        QVERIFY(!form.isVisible());
    }

    // Two throwing events are posted. Both must be delivered, and each exception must end at the
    // event boundary as one message through the error hook, instead of stopping the loop.
    void errorsStopAtTheEventBoundary() {
        QStringList shown;
        TErrorHook old = SetErrorHook([&](const QString& m) { shown << m; });
        TThrowingObject target;
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        SetErrorHook(std::move(old));
        QCOMPARE(target.handled, 2); // the second event was still delivered
        QCOMPARE(shown, QStringList(2, QStringLiteral("TallyTable3: Field 'Bin' not found")));
    }
};

// The program's own application class runs the tests instead of QTEST_MAIN, so its event handling,
// including the error boundary checked above, applies to every test.
int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    MainFormTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MainFormTest.moc"
