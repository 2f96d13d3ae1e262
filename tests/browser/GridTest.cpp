// The grid of a table page: columns and selection modes from the catalogue, the model under Qt's model
// tester, the grid and the table following each other, and a million-record table.
#include "browser/GridModel.h"
#include "browser/TablePage.h"
#include "tests/browser/TableFixture.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

// Builds a QString from the view's pointer and length, so the view needs no terminating null; each
// byte is read as one Latin-1 character.
QString Q(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads a cell's display text through the page's model, by view row and column, which is the same
// path the grid takes.
QString Cell(TTablePage& page, int row, int col) {
    return page.Model()->data(page.Model()->index(row, col)).toString();
}

// Counts the cells the view asks for, to show that only visible rows are read.
class TCountingModel : public TTallyGridModel {
  public:
    using TTallyGridModel::TTallyGridModel;
    // This is mutable because data() is const. Only DisplayRole requests are counted, so alignment
    // and other role queries made for the same cells do not raise the count.
    mutable int reads = 0;
    QVariant data(const QModelIndex& index, int role) const override {
        // Counts the request and then defers to the real model, so the grid shows the same cells
        // it would without counting.
        if (role == Qt::DisplayRole) ++reads;
        return TTallyGridModel::data(index, role);
    }
};

} // namespace

// Qt Test runs each private slot as a test function, calling initTestCase once before the others.
class GridTest : public QObject {
    Q_OBJECT
  private slots:
    // The program's own font size, so row heights and centring are the ones users see.
    void initTestCase() {
        QFont f = QApplication::font();
        f.setPointSizeF(8.0);
        QApplication::setFont(f);
    }

    // Builds the page for every table from 1 to kTableCount and checks that each grid setting
    // matches that table's catalogue entry.
    void columnsAndSelectionModes() {
        for (int table = 1; table <= kTableCount; ++table) {
            const TTableEntry& entry = TableSpec(table);
            TTablePage page(entry);
            QTableView* grid = page.Grid();
            QHeaderView* titles = grid->horizontalHeader();
            QCOMPARE(page.Model()->columnCount(), static_cast<int>(entry.Columns.size()));
            for (int c = 0; c < static_cast<int>(entry.Columns.size()); ++c) {
                const TColumnSpec& col = entry.Columns[static_cast<size_t>(c)];
                QCOMPARE(page.Model()->headerData(c, Qt::Horizontal).toString(), Q(col.Title));
                // Each column's width must equal the width the page computes, and the next check
                // requires that width to be at least the designed one.
                QCOMPARE(titles->sectionSize(c), page.DefaultColumnWidth(c));
                QVERIFY(titles->sectionSize(c) >= col.Width); // our font is wider than the design's
                QCOMPARE(titles->sectionResizeMode(c), QHeaderView::Interactive);
                QCOMPARE(
                    page.Model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                    Qt::Alignment(Qt::AlignCenter));
            }
            // Row-wise and multiple selection each follow their own entry flag, so the two can
            // differ from table to table.
            QCOMPARE(grid->selectionBehavior(),
                     entry.RowSelect ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
            QCOMPARE(grid->selectionMode(), entry.MultiSelect ? QAbstractItemView::ExtendedSelection
                                                              : QAbstractItemView::SingleSelection);
            QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
            // The view's own sorting stays off even where the titles are clickable, which the next
            // checks tie to entry.Sortable.
            QVERIFY(!grid->isSortingEnabled());
            QVERIFY(grid->showGrid());
            QCOMPARE(titles->sectionsClickable(), entry.Sortable);
            QCOMPARE(grid->verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
            QCOMPARE(page.SearchPanel() != nullptr, entry.HasSearchPanel());
            // The inactive highlight must equal the active one, so the selected row looks the same
            // after the grid loses focus.
            QCOMPARE(grid->palette().color(QPalette::Inactive, QPalette::Highlight),
                     grid->palette().color(QPalette::Active, QPalette::Highlight));
        }
    }

    // A title wider than its column (narrowed by the user) ends in an ellipsis inside the column; it is
    // not cut off at both edges.
    void narrowTitlesAreElided() {
        TTablePage page(TableSpec(9));
        page.resize(600, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QHeaderView* titles = page.Grid()->horizontalHeader();
        // The first column is narrowed to 70 px, and the next check makes sure the title then
        // cannot fit, so eliding has to happen.
        titles->resizeSection(0, 70);
        QVERIFY(titles->fontMetrics().horizontalAdvance(QStringLiteral("Routing Number")) >
                titles->sectionSize(0) - 4);
        const QImage image = titles->grab().toImage();
        // A pixel column counts as inked if any pixel in it, ignoring 3 px at the top and bottom,
        // has lightness below 128.
        auto inked = [&](int x) {
            for (int y = 3; y < image.height() - 3; ++y)
                if (QColor(image.pixel(x, y)).lightness() < 128) return true;
            return false;
        };
        const int left = titles->sectionViewportPosition(0);
        // Blank pixels just inside the left edge show the text was not centred and clipped on both
        // sides.
        QVERIFY(!inked(left + 1));
        QVERIFY(!inked(left + 2));
        // Two neighbouring pixel columns are tried, so a gap between glyphs at the exact middle
        // does not fail the check.
        QVERIFY(inked(left + titles->sectionSize(0) / 2) || inked(left + titles->sectionSize(0) / 2 + 1));
    }

    void modelReadsTheView() {
        TTempCurrentDir cwd;
        const auto& fields = TableFields(1);
        // Writes 200 records whose values the checks below expect in the form field name, dash,
        // row, as in "BankState-199".
        QVERIFY(WriteTable(cwd.Dir().filePath("aba.dat"), fields, 200,
                           [&](int r, int f) { return FixtureValue(fields[static_cast<size_t>(f)], r); }));
        TTablePage page(TableSpec(1));
        // The tester watches every change the model reports for the rest of the function and fails
        // the test through QtTest if any breaks the model contract.
        QAbstractItemModelTester tester(page.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Before the table opens, the model reports no rows.
        QCOMPARE(page.Model()->rowCount(), 0);
        page.Table().Open();
        QCOMPARE(page.Model()->rowCount(), 200);
        // Grid columns name fields, not positions: the view's column 4 is BankState.
        QCOMPARE(Cell(page, 0, 0), QStringLiteral("ABANumber-0"));
        QCOMPARE(Cell(page, 199, 4), QStringLiteral("BankState-199"));
        QCOMPARE(page.Model()->data(page.Model()->index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(page.Model()->data(page.Model()->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
                 Qt::AlignLeft | Qt::AlignVCenter);
        QCOMPARE(page.Model()->flags(page.Model()->index(0, 1)) & Qt::ItemIsEditable, Qt::NoItemFlags);

        // A filter rebuilds the view: the grid starts over with the new rows, column widths stay.
        page.Grid()->horizontalHeader()->resizeSection(1, 333);
        page.Table().SetFilter("ABANumber like \"ABANumber-1*\"");
        page.Table().SetFiltered(true);
        QCOMPARE(page.Model()->rowCount(), 111); // 1, 10-19, 100-199
        // The filter keeps the table order, so view row 0 is ABANumber-1 and row 1 is
        // ABANumber-10.
        QCOMPARE(Cell(page, 1, 0), QStringLiteral("ABANumber-10"));
        // The grid's current row is the table's 1-based RecNo minus one.
        QCOMPARE(page.Grid()->currentIndex().row(), page.Table().RecNo() - 1);
        QCOMPARE(page.Grid()->horizontalHeader()->sectionSize(1), 333);
        page.Table().SetFiltered(false);
        QCOMPARE(page.Model()->rowCount(), 200);
        page.Table().Close();
        // Closing the table empties the model again.
        QCOMPARE(page.Model()->rowCount(), 0);
    }

    void gridAndTableFollowEachOther() {
        TTempCurrentDir cwd;
        const auto& fields = TableFields(1);
        QVERIFY(WriteTable(cwd.Dir().filePath("aba.dat"), fields, 200,
                           [&](int r, int f) { return FixtureValue(fields[static_cast<size_t>(f)], r); }));
        TTablePage page(TableSpec(1));
        page.resize(800, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        int changes = 0;
        // Counts the data-change notifications, so the checks below can see that each move sends
        // exactly one.
        page.DataSource().OnDataChange = [&] { ++changes; };
        page.Table().Open();
        QTableView* grid = page.Grid();
        // Opening puts the grid's current cell on the first row.
        QCOMPARE(grid->currentIndex().row(), 0);

        // The user moves in the grid: the table follows, once.
        changes = 0;
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Down);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(page.Table().RecNo(), 3);
        // Two Down keys from record 1 reach record 3 and send one notification each, which makes
        // 2.
        QCOMPARE(changes, 2);
        grid->setCurrentIndex(page.Model()->index(40, 2));
        // Making row 40 current in the view moves the table to record 41.
        QCOMPARE(page.Table().RecNo(), 41);

        // The program moves the table: the grid follows and keeps its column.
        page.Table().SetRecNo(120);
        QCOMPARE(grid->currentIndex().row(), 119);
        QCOMPARE(grid->currentIndex().column(), 2);
        // The current row has been scrolled into the viewport.
        QVERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
        QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));

        // A found record is shown centred.
        page.Table().First();
        QVERIFY(page.Table().FindByFields("ABANumber", "ABANumber-100", true));
        // The record with ABANumber-100 is view row 100, since ABANumber-0 comes first.
        QCOMPARE(grid->currentIndex().row(), 100);
        const QRect r = grid->visualRect(grid->currentIndex());
        // The found row's centre must lie within one row height of the viewport's vertical middle.
        QVERIFY(qAbs(r.center().y() - grid->viewport()->height() / 2) <= r.height());
    }

    // Typing in a grid jumps to the first row whose sorted (or first) column begins with the typed text;
    // a pause starts the text over.
    void typeAheadJumps() {
        TTempCurrentDir cwd;
        const std::vector<std::vector<std::string>> dial = {
            {"201", "New Jersey"}, {"205", "Alabama"}, {"212", "New York"}, {"213", "California"}};
        // The lambda indexes each pair in dial by field, so table 11 is expected to have two
        // fields, code and Region, and four records.
        QVERIFY(WriteTable(cwd.Dir().filePath("dialcode.dat"), TableFields(11), 4,
                           [&](int r, int f) { return dial[size_t(r)][size_t(f)]; }));
        TTablePage page(TableSpec(11));
        page.resize(600, 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.Table().Open();
        QTableView* grid = page.Grid();
        grid->setFocus();
        QTest::keyClicks(grid, QStringLiteral("212"));
        // "212" matches the third record, whose code is 212, so RecNo is 3 and view row 2 is
        // selected.
        QCOMPARE(page.Table().RecNo(), 3);
        QVERIFY(grid->selectionModel()->isRowSelected(2, {}));
        // A character that matches nothing more starts over on its own: "2129" finds nothing, "9" neither.
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(grid, QStringLiteral("20"));
        // "20" first matches 201, which is record 1. Adding "5" makes "205", which moves to record
        // 2.
        QCOMPARE(page.Table().RecNo(), 1);
        QTest::keyClicks(grid, QStringLiteral("5"));
        QCOMPARE(page.Table().RecNo(), 2);

        // Sorted by another column, that column is searched, in the view's order, ignoring case.
        page.Table().SetIndexFieldNames("Region");
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        // Lower-case "new y" still finds "New York" because case is ignored, and its code is 212.
        QTest::keyClicks(grid, QStringLiteral("new y"));
        QCOMPARE(Cell(page, page.Table().RecNo() - 1, 0), QStringLiteral("212"));
        // Keys with Ctrl keep their meaning.
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A is not taken as typed text, so the current record stays on 212.
        QCOMPARE(Cell(page, page.Table().RecNo() - 1, 0), QStringLiteral("212"));
    }

    void millionRecords() {
        TTempCurrentDir cwd;
        const int kRecords = 1000000;
        // Field 0 is "S" plus the row number and field 1 is "T" plus the row number, so the last
        // record's SSN is S999999.
        QVERIFY(WriteTable(cwd.Dir().filePath("ssn.dat"), {"SSN", "State"}, kRecords,
                           [](int r, int f) { return (f == 0 ? "S" : "T") + std::to_string(r); }));
        TTablePage page(TableSpec(10));
        page.resize(700, 500);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTableView* grid = page.Grid();

        QElapsedTimer timer;
        timer.start();
        page.Table().Open();
        QCOMPARE(page.Model()->rowCount(), kRecords);
        // Lets the grid lay out and paint before the open time is taken, so that time covers
        // showing the rows as well.
        QCoreApplication::processEvents();
        const qint64 openMs = timer.restart();

        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        // Ctrl+End reaches the last record, which is RecNo 1000000 and view row 999999, and
        // scrolls the bar to its maximum.
        QCOMPARE(page.Table().RecNo(), kRecords);
        QCOMPARE(grid->currentIndex().row(), kRecords - 1);
        QCOMPARE(Cell(page, kRecords - 1, 0), QStringLiteral("S999999"));
        QCOMPARE(grid->verticalScrollBar()->value(), grid->verticalScrollBar()->maximum());
        page.resize(900, 650);
        QCoreApplication::processEvents();
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_PageDown);
        QCoreApplication::processEvents();
        // Ctrl+Home followed by PageDown must leave the scroll bar above zero.
        QCOMPARE(grid->verticalScrollBar()->value() > 0, true);
        const qint64 moveMs = timer.elapsed();
        qInfo("open and show: %lld ms; jump, resize, page: %lld ms", openMs, moveMs);
        // Two seconds is the limit for these moves over a million records.
        QVERIFY2(moveMs < 2000, "moving through a million records should not depend on their number");

        // Only the rows on screen are ever read.
        TCountingModel counting(TableSpec(10).Columns);
        counting.SetDataset(&page.Table());
        grid->setModel(&counting);
        QCoreApplication::processEvents();
        grid->setCurrentIndex(counting.index(kRecords - 1, 0));
        grid->scrollToBottom();
        page.resize(1000, 700);
        grid->repaint();
        QCoreApplication::processEvents();
        // A million rows of two columns would be two million cells, so fewer than 5000 reads after
        // jumping, resizing and repainting shows that only visible rows are read.
        QVERIFY2(counting.reads < 5000, qPrintable(QStringLiteral("%1 cells read").arg(counting.reads)));
        // Puts the page's own model back before the local counting model goes out of scope at the
        // end of the function.
        grid->setModel(page.Model());
    }
};

// Creates the application object and runs the GridTest slots.
QTEST_MAIN(GridTest)
#include "GridTest.moc"
