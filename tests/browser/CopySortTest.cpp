// Copying selected fields and whole records to the clipboard, and sorting by column titles.
#include "browser/CopyCommands.h"
#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "shell/TellaryApp.h"
#include "tests/browser/PageFixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0;

QString Clip() {
    return QGuiApplication::clipboard()->text();
}
void SetClip(const QString& s) {
    QGuiApplication::clipboard()->setText(s);
}

void ClickCell(QTableView* grid, int row, int column, Qt::KeyboardModifiers mods = {}) {
    const QModelIndex idx = grid->model()->index(row, column);
    grid->scrollTo(idx);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods, grid->visualRect(idx).center());
}

void ClickTitle(QTableView* grid, int column) {
    QHeaderView* h = grid->horizontalHeader();
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
}

QList<int> SelectedRowsOf(QTableView* grid) {
    QList<int> rows;
    for (const QModelIndex& i : grid->selectionModel()->selectedIndexes())
        if (!rows.contains(i.row())) rows << i.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

class CopySortTest : public QObject {
    Q_OBJECT
  private slots:
    void copySelectedWalksTheSelectionInItsOrder() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        QTableView* grid = w.Page(kAba).Grid();
        tally::TTallyTable& t = w.Table(kAba);
        QCOMPARE(w.Form->CopySelectedItem()->text(), QStringLiteral("Copy selected"));
        QVERIFY(w.Form->CopySelectedItem()->isEnabled());
        QVERIFY(w.Form->ToolAction(TToolButton::CopySelected)->isEnabled());
        QVERIFY(grid->actions().contains(w.Form->CopySelectedItem()));

        // Three rows picked out of order: they are copied in the order they were picked.
        ClickCell(grid, 4, 1);
        ClickCell(grid, 1, 3, Qt::ControlModifier);
        ClickCell(grid, 2, 0, Qt::ControlModifier);
        // The current record elsewhere: the selection stays.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QCOMPARE(t.RecNo(), 1);
        QCOMPARE(SelectedRowsOf(grid), (QList<int>{1, 2, 4}));
        SetClip("old");
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(Clip(), QStringLiteral("031000053\r\n021000089\r\n011000015"));
        // The last row of the list is current, the status bar shows it, the selection is intact.
        QCOMPARE(t.RecNo(), 3);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(w.Panel(0), QStringLiteral("Record Number: 3"));
        QCOMPARE(SelectedRowsOf(grid), (QList<int>{1, 2, 4}));
        QVERIFY(w.Errors.isEmpty());

        // Whole record of the current one, from the toolbar button.
        w.Form->ToolAction(TToolButton::CopyRecord)->trigger();
        QCOMPARE(Clip(),
                 QStringLiteral("ABA Number:   011000015\r\nBank Name:    SECOND BANK\r\n"
                                "Bank Address: 3 OAK AVE\r\nBank City:    ALBANY\r\n"
                                "Bank State:   NY\r\nBank ZiP:     12201\r\nBank Phone:   (518)555-0102"));

        // A deselected row leaves the list; the others keep their order.
        ClickCell(grid, 1, 3, Qt::ControlModifier);
        w.Form->ToolAction(TToolButton::CopySelected)->trigger();
        QCOMPARE(Clip(), QStringLiteral("031000053\r\n011000015"));
        QCOMPARE(t.RecNo(), 3);

        // No selected row: the clipboard is cleared and stays empty.
        grid->selectionModel()->clearSelection();
        SetClip("old");
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(Clip(), QString());
        QVERIFY(w.Errors.isEmpty());
    }

    void copySelectedOnRowPages() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        w.Form->ShowPageOfTag(6); // US States: whole rows
        QTableView* grid = w.Page(6).Grid();
        ClickCell(grid, 3, 0);
        ClickCell(grid, 0, 1, Qt::ControlModifier);
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(Clip(), QStringLiteral("StateFull-3\r\nStateFull-0"));
        QCOMPARE(w.Table(6).RecNo(), 1);
        // A page as opened: the current cell is the one selected row.
        w.Form->ShowPageOfTag(8);
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(Clip(), QStringLiteral("RoutingNumber-0"));
    }

    void copyOnSingleCellPages_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("record");
        QTest::newRow("SSN") << 10 << 1 << "State-2"
                             << "SSN-2: State-2";
        QTest::newRow("Dial codes") << 11 << 0 << "Code-2"
                                    << "Code-2: Region-2";
        // The field's name, not its column title "Northern Ireland".
        QTest::newRow("UK Ireland") << 7 << 1 << "Ireland-2"
                                    << "Ireland: Ireland-2";
        QTest::newRow("UK Scotland") << 7 << 2 << "Scotland-2"
                                     << "Scotland: Scotland-2";
    }
    void copyOnSingleCellPages() {
        QFETCH(int, tag);
        QFETCH(int, column);
        QFETCH(QString, selected);
        QFETCH(QString, record);
        TPageWindow w;
        QVERIFY(w.ShowActive());
        w.Form->ShowPageOfTag(tag);
        ClickCell(w.Page(tag).Grid(), 2, column);
        QCOMPARE(w.Table(tag).RecNo(), 3);
        SetClip("old");
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(Clip(), selected);
        w.Form->CopyWholeRecordItem()->trigger();
        QCOMPARE(Clip(), record);
    }

    void wholeRecordLayouts_data() {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("text");
        QTest::newRow("ZIP") << 1 << "City:   City-1\r\nState:  State-1\r\nZiP:    ZiP-1\r\nCounty: County-1";
        QTest::newRow("MasterCard") << 2
                                    << "BIN:          Bin-1\r\nBank Name:    BankName-1\r\n"
                                       "Bank Country: BankCountry-1\r\nBank Phone:   BankPhone-1";
        // Card types before the country, although the grid shows the country first.
        QTest::newRow("VISA")
            << 3
            << "BIN:          Bin-1\r\nBank Name:    BankName-1\r\nCard Type 1:  CardType1-1\r\n"
               "Card Type 2:  CardType2-1\r\nBank Country: Country-1\r\nBank Phone:   BankPhone-1";
        // Position 2 is not read.
        QTest::newRow("AMEX")
            << 4
            << "BIN:          Bin-1\r\nBank Country: Country-1\r\nCard Type:    CardType-1\r\n"
               "Bank Phone:   BankPhone-1";
        QTest::newRow("Busy phones") << 5
                                     << "State:      State-1\r\nCity:       City-1\r\nBusy Phone: Phone-1";
        QTest::newRow("US States") << 6 << "State-1: StateFull-1";
        QTest::newRow("Routing") << 8
                                 << "Routing Number: RoutingNumber-1\r\nBank Name:      BankName-1\r\n"
                                    "Bank City:      BankCity-1\r\nBank State:     BankState-1\r\n"
                                    "Bank Phone:     BankPhone-1";
    }
    void wholeRecordLayouts() {
        QFETCH(int, tag);
        QFETCH(QString, text);
        TPageWindow w;
        w.Form->ShowPageOfTag(tag);
        w.Table(tag).SetRecNo(2);
        w.Form->CopyWholeRecordItem()->trigger();
        QCOMPARE(Clip(), text);
        QVERIFY(w.Errors.isEmpty());
    }

    void copyErrorsAndTheNotesPage() {
        // A busy-phones table with two fields: the third line's position does not exist.
        TPageWindow w([](const QDir& d) {
            WriteTable(d.filePath("phones.dat"), {"State", "City"}, 2,
                       [](int r, int) { return std::to_string(r); });
        });
        w.Form->ShowPageOfTag(5);
        SetClip("keep");
        w.Form->CopyWholeRecordItem()->trigger();
        QCOMPARE(w.Errors, QStringList{"List index out of bounds (2)"});
        QCOMPARE(Clip(), QStringLiteral("keep"));
        // ... and it has no Phone field to copy the selection from: cleared, then the error.
        w.Form->CopySelectedItem()->trigger();
        QCOMPARE(w.Errors.size(), 2);
        QVERIFY2(w.Errors[1].contains("Phone"), qPrintable(w.Errors[1]));

        w.Errors.clear();
        SetClip("keep");
        w.Form->ShowPageOfTag(kNotesTag);
        w.Form->CopySelectedItem()->trigger();
        w.Form->CopyWholeRecordItem()->trigger();
        QCOMPARE(Clip(), QStringLiteral("keep"));
        QVERIFY(w.Errors.isEmpty());
    }

    void titleClicksSortAscendingThenDescending() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        QTableView* grid = w.Page(kAba).Grid();
        tally::TTallyTable& t = w.Table(kAba);
        const QStringList ascending = {"011000015", "021000021", "021000089",
                                       "021000322", "026009593", "031000053"};
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());

        struct Click {
            int column;
            const char* field;
            unsigned options;
        };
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
        QCOMPARE(w.Column(kAba, "BankCity"),
                 (QStringList{"ALBANY", "BOSTON", "BUFFALO", "NEW YORK", "PHILADELPHIA", "Yonkers"}));
        ClickTitle(grid, 0);
        QCOMPARE(w.Column(kAba, "ABANumber"), ascending);
        ClickTitle(grid, 0);
        QCOMPARE(w.Column(kAba, "ABANumber"), descending);
        // Pressing a title selects nothing: only the current cell stays selected.
        QHeaderView* h = grid->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(1) + 5, h->height() / 2);
        QTest::mousePress(h->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(grid->selectionModel()->selectedIndexes().size(), 1);
        QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
        QVERIFY(w.Errors.isEmpty());
    }

    void sortingKeepsTheFilter() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        TSearchController& c = *w.Form->SearchControllerOfTag(kAba);
        c.Panel().List(4)->setCurrentIndex(c.Panel().List(4)->findText("NY"));
        c.Filter();
        QCOMPARE(w.Panel(1), QStringLiteral("Records Found: 4"));
        tally::TTallyTable& t = w.Table(kAba);
        t.SetRecNo(2); // 011000015
        for (int i = 0; i < 3; ++i) {
            ClickTitle(w.Page(kAba).Grid(), 0);
            QCOMPARE(w.Panel(1), QStringLiteral("Records Found: 4"));
            QVERIFY(t.Filtered());
        }
        QCOMPARE(w.Column(kAba, "ABANumber"),
                 (QStringList{"011000015", "021000021", "021000322", "026009593"}));
        // The same record stays current at its new position, and the status bar follows.
        QCOMPARE(t.RecNo(), 1);
        QCOMPARE(w.Panel(0), QStringLiteral("Record Number: 1"));
    }

    void pagesWithoutPanelIgnoreTitleClicks() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        for (int tag : {6, 7, 10, 11}) {
            w.Form->ShowPageOfTag(tag);
            QTableView* grid = w.Page(tag).Grid();
            const QStringList before = w.Column(tag, TableFields(TableOfTag(tag))[0].c_str());
            ClickTitle(grid, 0);
            ClickTitle(grid, 1);
            QCOMPARE(w.Table(tag).IndexFieldNames(), std::string());
            QCOMPARE(w.Column(tag, TableFields(TableOfTag(tag))[0].c_str()), before);
        }
        for (int tag = 0; tag < kPageCount; ++tag)
            if (TTablePage* p = w.Form->PageOfTag(tag))
                QVERIFY(!p->Grid()->horizontalHeader()->isSortIndicatorShown());
    }
};

int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    CopySortTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "CopySortTest.moc"
