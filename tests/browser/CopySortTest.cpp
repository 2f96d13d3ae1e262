// Copying selected fields and whole records to the clipboard, and sorting by column titles.
#include "browser/CopyCommands.h"
#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "tests/browser/PageFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAbaTable = 1;

// The commands as the window runs them: inside the error guard.
void CopySelectedOn(TTablePage& page) {
    // Runs each command through Guarded, as the window does, so a command that fails is reported
    // rather than thrown out of the test; copyErrors reads those reports from w.Errors.
    Guarded([&] { CopySelected(page); });
}
void CopyRecordOn(TTablePage& page) {
    Guarded([&] { CopyWholeRecord(page); });
}

// Tests seed the clipboard with "old" or "keep" through SetClip first, so a command that leaves it
// untouched cannot pass for one that wrote the same text.
QString Clip() {
    return QGuiApplication::clipboard()->text();
}
void SetClip(const QString& s) {
    QGuiApplication::clipboard()->setText(s);
}

// Scrolls first because visualRect of a cell outside the viewport does not lie under the visible
// grid; the click lands in the cell's centre, and Qt::ControlModifier adds the row to the
// selection instead of replacing it.
void ClickCell(QTableView* grid, int row, int column, Qt::KeyboardModifiers mods = {}) {
    const QModelIndex idx = grid->model()->index(row, column);
    grid->scrollTo(idx);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(idx).center());
}

// Clicks the middle of the section in header viewport coordinates; sectionViewportPosition already
// takes the header's horizontal scroll into account.
void ClickTitle(QTableView* grid, int column) {
    QHeaderView* h = grid->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

// selectedIndexes yields one index per selected cell, so a row is kept once, and sorting makes the
// result a set check that ignores the pick order the copy itself follows.
QList<int> SelectedRowsOf(QTableView* grid) {
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row())) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Each private slot is one test case run in declaration order by QTest::qExec; a slot ending in
// _data supplies the rows for the slot of the same name.
class CopySortTest : public QObject {
    Q_OBJECT
  private slots:
    void copySelectedWalksTheSelectionInItsOrder() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        QTableView* grid = w.Grid();
        tally::TTallyTable& t = w.Table();

        // Three rows picked out of order: they are copied in the order they were picked.
        ClickCell(grid, 4, 1);
        ClickCell(grid, 1, 3, Qt::ControlModifier);
        ClickCell(grid, 2, 0, Qt::ControlModifier);
        // The current record elsewhere: the selection stays.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        // Record numbers are one-based, so grid row 0 is record 1; moving the current index with
        // NoUpdate leaves the three picked rows selected.
        QCOMPARE(t.RecNo(), 1);
        QCOMPARE(SelectedRowsOf(grid), (QList<int>{1, 2, 4}));
        SetClip("old");
        CopySelectedOn(w.Page());
        // Grid rows 4, 1 and 2 were picked in that order, giving records 5, 2 and 3; their ABA
        // numbers are joined with "\r\n" and no separator follows the last one.
        QCOMPARE(Clip(), QStringLiteral("031000053\r\n021000089\r\n011000015"));
        // The last row of the list is current, the status bar shows it, the selection is intact.
        QCOMPARE(t.RecNo(), 3);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(w.Status(0), QStringLiteral("Record Number: 3"));
        QCOMPARE(SelectedRowsOf(grid), (QList<int>{1, 2, 4}));
        QVERIFY(w.Errors.isEmpty());

        // Whole record of the current one.
        CopyRecordOn(w.Page());
        // Labels are padded to the longest, "Bank Address:", so every value starts in the same
        // column: "ABA Number:" gets three spaces, "Bank State:" four.
        QCOMPARE(Clip(),
                 QStringLiteral("ABA Number:   011000015\r\nBank Name:    SECOND BANK\r\n"
                                "Bank Address: 3 OAK AVE\r\nBank City:    ALBANY\r\n"
                                "Bank State:   NY\r\nBank ZiP:     12201\r\nBank Phone:   (518)555-0102"));

        // A deselected row leaves the list; the others keep their order.
        ClickCell(grid, 1, 3, Qt::ControlModifier);
        // Ctrl-clicking grid row 1 again removed it; rows 4 and 2 keep their pick order, and
        // record 3 stays current because it is still the last picked.
        CopySelectedOn(w.Page());
        QCOMPARE(Clip(), QStringLiteral("031000053\r\n011000015"));
        QCOMPARE(t.RecNo(), 3);

        // No selected row: the clipboard is cleared and stays empty.
        grid->selectionModel()->clearSelection();
        SetClip("old");
        CopySelectedOn(w.Page());
        // With nothing selected the clipboard is emptied, not left holding "old".
        QCOMPARE(Clip(), QString());
        QVERIFY(w.Errors.isEmpty());
    }

    void copySelectedOnRowPages() {
        // On whole-row pages the clicked column is irrelevant; the last row picked (grid row 0)
        // becomes record 1.
        TPageFixture w(7); // US States: whole rows
        QVERIFY(w.ShowActive());
        ClickCell(w.Grid(), 3, 0);
        ClickCell(w.Grid(), 0, 1, Qt::ControlModifier);
        CopySelectedOn(w.Page());
        QCOMPARE(Clip(), QStringLiteral("StateFull-3\r\nStateFull-0"));
        QCOMPARE(w.Table().RecNo(), 1);
        // A page as opened: the current cell is the one selected row.
        TPageFixture routing(9);
        // This page was neither shown nor clicked, so its initial current row 0 serves as the one
        // selected row.
        CopySelectedOn(routing.Page());
        QCOMPARE(Clip(), QStringLiteral("RoutingNumber-0"));
    }

    // Columns: the table number, the grid column to click, the text Copy Selected yields for that
    // cell, and the text Copy Whole Record yields for its record.
    void copyOnSingleCellPages_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("record");
        QTest::newRow("SSN") << 10 << 1 << "State-2"
                             << "SSN-2: State-2";
        QTest::newRow("Dial codes") << 11 << 0 << "Code-2"
                                    << "Code-2: Region-2";
        // The field's name, not its column title "Northern Ireland".
        QTest::newRow("UK Ireland") << 8 << 1 << "Ireland-2"
                                    << "Ireland: Ireland-2";
        QTest::newRow("UK Scotland") << 8 << 2 << "Scotland-2"
                                     << "Scotland: Scotland-2";
    }
    void copyOnSingleCellPages() {
        QFETCH(int, table);
        QFETCH(int, column);
        QFETCH(QString, selected);
        QFETCH(QString, record);
        TPageFixture w(table);
        QVERIFY(w.ShowActive());
        // Grid row 2 is record 3, and the fixture's values end in the zero-based row, hence the
        // "-2" suffixes.
        ClickCell(w.Grid(), 2, column);
        QCOMPARE(w.Table().RecNo(), 3);
        SetClip("old");
        CopySelectedOn(w.Page());
        QCOMPARE(Clip(), selected);
        CopyRecordOn(w.Page());
        QCOMPARE(Clip(), record);
    }

    // SetRecNo(2) in wholeRecordLayouts selects zero-based row 1, so every value ends in "-1";
    // within each record the labels are padded to the longest one.
    void wholeRecordLayouts_data() {
        QTest::addColumn<int>("table");
        QTest::addColumn<QString>("text");
        QTest::newRow("ZIP") << 2 << "City:   City-1\r\nState:  State-1\r\nZiP:    ZiP-1\r\nCounty: County-1";
        QTest::newRow("MasterCard") << 3
                                    << "BIN:          Bin-1\r\nBank Name:    BankName-1\r\n"
                                       "Bank Country: BankCountry-1\r\nBank Phone:   BankPhone-1";
        // Card types before the country, although the grid shows the country first.
        QTest::newRow("VISA")
            << 4
            << "BIN:          Bin-1\r\nBank Name:    BankName-1\r\nCard Type 1:  CardType1-1\r\n"
               "Card Type 2:  CardType2-1\r\nBank Country: Country-1\r\nBank Phone:   BankPhone-1";
        // Position 2 is not read.
        QTest::newRow("AMEX")
            << 5
            << "BIN:          Bin-1\r\nBank Country: Country-1\r\nCard Type:    CardType-1\r\n"
               "Bank Phone:   BankPhone-1";
        QTest::newRow("Busy phones") << 6
                                     << "State:      State-1\r\nCity:       City-1\r\nBusy Phone: Phone-1";
        QTest::newRow("US States") << 7 << "State-1: StateFull-1";
        QTest::newRow("Routing") << 9
                                 << "Routing Number: RoutingNumber-1\r\nBank Name:      BankName-1\r\n"
                                    "Bank City:      BankCity-1\r\nBank State:     BankState-1\r\n"
                                    "Bank Phone:     BankPhone-1";
    }
    // The page is never shown here: the whole-record copy only needs the table's current record.
    void wholeRecordLayouts() {
        QFETCH(int, table);
        QFETCH(QString, text);
        TPageFixture w(table);
        w.Table().SetRecNo(2);
        CopyRecordOn(w.Page());
        QCOMPARE(Clip(), text);
        QVERIFY(w.Errors.isEmpty());
    }

    void copyErrors() {
        // A busy-phones table with two fields: the third line's position does not exist.
        TPageFixture w(6, [](const QString& path) {
            // Writes two rows whose every value is the row number, with just the State and City
            // fields.
            WriteTable(path, {"State", "City"}, 2, [](int r, int) { return std::to_string(r); });
        });
        SetClip("keep");
        CopyRecordOn(w.Page());
        // The third line of the busy-phones layout reads position 2, which a two-field table
        // lacks; the error comes before the clipboard is written, so "keep" survives.
        QCOMPARE(w.Errors, QStringList{"List index out of bounds (2)"});
        QCOMPARE(Clip(), QStringLiteral("keep"));
        // ... and it has no Phone field to copy the selection from: cleared, then the error.
        CopySelectedOn(w.Page());
        QCOMPARE(w.Errors.size(), 2);
        // Only the count and the field name in the second message are checked, not its full
        // wording.
        QVERIFY2(w.Errors[1].contains("Phone"), qPrintable(w.Errors[1]));
    }

    // Each click on the same title toggles the direction, starting ascending; clicking another
    // title switches the index field and starts ascending again.
    void titleClicksSortAscendingThenDescending() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        QTableView* grid = w.Grid();
        tally::TTallyTable& t = w.Table();
        const QStringList ascending = {"011000015", "021000021", "021000089",
                                       "021000322", "026009593", "031000053"};
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());

        struct Click {
            int column;
            const char* field;
            unsigned options;
        };
        // Column 0 is clicked four times (ascending, descending, ascending, descending), then
        // column 3 sorts by BankCity ascending.
        const Click clicks[] = {{0, "ABANumber", 0},
                                {0, "ABANumber", tally::vsoDescendSort},
                                {0, "ABANumber", 0},
                                {0, "ABANumber", tally::vsoDescendSort},
                                {3, "BankCity", 0}};
        for (const Click& c : clicks) {
            ClickTitle(grid, c.column);
            QCOMPARE(QString::fromStdString(t.IndexFieldNames()), QString::fromLatin1(c.field));
            QCOMPARE(t.SortOptions(), c.options);
        }
        QCOMPARE(w.Column("BankCity"),
                 (QStringList{"ALBANY", "BOSTON", "BUFFALO", "NEW YORK", "PHILADELPHIA", "Yonkers"}));
        // After the BankCity sort, column 0 starts again from ascending, and a second click
        // reverses it.
        ClickTitle(grid, 0);
        QCOMPARE(w.Column("ABANumber"), ascending);
        ClickTitle(grid, 0);
        QCOMPARE(w.Column("ABANumber"), descending);
        // Pressing a title selects nothing: only the current cell stays selected.
        QHeaderView* h = grid->horizontalHeader();
        // Presses 5 pixels into section 1 and checks the selection before releasing, so a press on
        // a title does not select that column.
        const QPoint at(h->sectionViewportPosition(1) + 5, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 1);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, at);
        // The order is applied through the table's index, not through the header's sort indicator.
        QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
        QVERIFY(w.Errors.isEmpty());
    }

    void sortingKeepsTheFilter() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        TSearchController& c = w.Controller();
        // Choosing "NY" in the BankState list and filtering leaves four records in view.
        c.Panel().List(4)->setCurrentIndex(c.Panel().List(4)->findText("NY"));
        c.Filter();
        QCOMPARE(w.Status(1), QStringLiteral("Records Found: 4"));
        tally::TTallyTable& t = w.Table();
        t.SetRecNo(2); // 011000015
        // Three clicks sort ascending, descending, then ascending again, and the filter and its
        // count must survive each one.
        for (int i = 0; i < 3; ++i) {
            ClickTitle(w.Grid(), 0);
            QCOMPARE(w.Status(1), QStringLiteral("Records Found: 4"));
            QVERIFY(t.Filtered());
        }
        QCOMPARE(w.Column("ABANumber"), (QStringList{"011000015", "021000021", "021000322", "026009593"}));
        // The same record stays current at its new position, and the status bar follows.
        QCOMPARE(t.RecNo(), 1);
        QCOMPARE(w.Status(0), QStringLiteral("Record Number: 1"));
    }

    void pagesWithoutPanelIgnoreTitleClicks() {
        // These tables have no search panel: clicks on the first two titles must set no index and
        // leave the first column's order as it was.
        for (int table : {7, 8, 10, 11}) {
            TPageFixture w(table);
            QVERIFY(w.ShowActive());
            const char* first = TableFields(table)[0].c_str();
            const QStringList before = w.Column(first);
            ClickTitle(w.Grid(), 0);
            ClickTitle(w.Grid(), 1);
            QCOMPARE(w.Table().IndexFieldNames(), std::string());
            QCOMPARE(w.Column(first), before);
            QVERIFY(!w.Grid()->horizontalHeader()->isSortIndicatorShown());
        }
    }
};

int main(int argc, char** argv) {
    // The QApplication must exist before any widget or the clipboard is used.
    QApplication app(argc, argv);
    CopySortTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "CopySortTest.moc"
