// Text that fits: on every page of the program over the bundled tables, every column title, every
// number, code and phone value and every status text is shown whole in its default width, whatever the
// font size (run at scale factors 1 and 2).
#include "browser/GridModel.h"
#include "browser/TablePage.h"
#include "browser/TextFit.h"
#include "shell/app/Tellary.h"
#include "shell/window/MainForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellary;

namespace {

// A column of numbers, codes or phones: no value has a letter, or every value is a short code.
bool CodeColumn(const TTallyGridModel& model, int column) {
    bool noLetters = true, shortCodes = true;
    for (int row = 0; row < model.rowCount() && (noLetters || shortCodes); ++row) {
        const QString v = model.index(row, column).data().toString();
        if (std::any_of(v.begin(), v.end(), [](QChar c) { return c.isLetter(); })) noLetters = false;
        if (v.size() > 3) shortCodes = false;
    }
    return noLetters || shortCodes;
}

// The row whose value in `column` is drawn widest.
int WidestRow(const QTableView& grid, int column) {
    const QFontMetrics fm(grid.font());
    int best = 0, widest = -1;
    for (int row = 0; row < grid.model()->rowCount(); ++row) {
        const int w = fm.horizontalAdvance(grid.model()->index(row, column).data().toString());
        if (w > widest) widest = w, best = row;
    }
    return best;
}

} // namespace

class FitTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QVERIFY(QDir::setCurrent(QStringLiteral(TELLARY_TABLE_DIR)));
    }

    void defaultWidthsHoldTheirContent_data() {
        QTest::addColumn<double>("points");
        QTest::newRow("the program's 8 points") << 8.0; // what the program uses
        QTest::newRow("10 points") << 10.0;
        QTest::newRow("14 points") << 14.0;
    }

    void defaultWidthsHoldTheirContent() {
        QFETCH(double, points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
        QTemporaryDir programDir;
        TMainForm::TOptions options;
        options.ProgramDir = programDir.path();
        options.ShowStartError = [](const QString& m) { QFAIL(qPrintable(m)); };
        TMainForm form(std::move(options));
        QVERIFY(!form.StartFailed());

        int most = 0;
        for (int table = 1; table <= kTableCount; ++table) {
            TTablePage& page = *form.PageOfTag(TagOfTable(table));
            const QTableView& grid = *page.Grid();
            const QHeaderView& titles = *grid.horizontalHeader();
            most = std::max(most, page.Table().RecordCount());
            for (int c = 0; c < page.Model()->columnCount(); ++c) {
                const QString where =
                    QStringLiteral("%1, column %2").arg(page.Table().TableName().c_str()).arg(c);
                QCOMPARE(titles.sectionSize(c), page.DefaultColumnWidth(c));
                QVERIFY2(
                    titles.sectionSizeHint(c) <= titles.sectionSize(c),
                    qPrintable(where + QStringLiteral(": title needs %1").arg(titles.sectionSizeHint(c))));
                if (!CodeColumn(*page.Model(), c)) continue;
                const QModelIndex widest = page.Model()->index(WidestRow(grid, c), c);
                // The cell is the section less the grid line.
                const int needed = grid.sizeHintForIndex(widest).width() + 1;
                QVERIFY2(needed <= titles.sectionSize(c),
                         qPrintable(where + QStringLiteral(": \"%1\" needs %2 of %3")
                                                .arg(widest.data().toString())
                                                .arg(needed)
                                                .arg(titles.sectionSize(c))));
            }
        }

        // The status texts with the largest bundled table's numbers.
        form.Status().ShowRecord(most, most);
        form.Status().ShowTotal(most);
        for (int i = 0; i < 3; ++i) {
            const QLabel* panel = form.Status().Panel(i);
            QVERIFY2(
                panel->sizeHint().width() <= panel->width(),
                qPrintable(
                    panel->text() +
                    QStringLiteral(" needs %1 of %2").arg(panel->sizeHint().width()).arg(panel->width())));
        }
    }
};

QTEST_MAIN(FitTest)
#include "FitTest.moc"
