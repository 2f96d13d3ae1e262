// Text that fits: on every page of the program over the bundled tables, every column title, every
// number, code and phone value and every status text is shown whole in its default width, whatever the
// font size; every search panel's labels, boxes and buttons stand apart and whole at the window's
// default size (run at scale factors 1, 1.25 and 2).
#include "browser/GridModel.h"
#include "browser/RollUpPanel.h"
#include "browser/SearchPanel.h"
#include "browser/TablePage.h"
#include "browser/TextFit.h"
#include "shell/app/Tellary.h"
#include "shell/window/MainForm.h"
#include "shell/window/WindowFrame.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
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

// Where each control of a panel stands, in the panel's coordinates, with a name for the messages.
struct TPlaced {
    QString Name;
    QRect Rect;
    const QWidget* Widget;
};

std::vector<TPlaced> PanelControls(const TRollUpPanel& panel) {
    std::vector<TPlaced> out;
    for (const QWidget* w : panel.Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        QString name = w->metaObject()->className();
        if (const auto* l = qobject_cast<const QLabel*>(w)) name = l->text();
        if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name = b->text();
        if (qobject_cast<const QLineEdit*>(w) != nullptr) name += QStringLiteral(" box");
        out.push_back({name, QRect(w->mapTo(&panel, QPoint(0, 0)), w->size()), w});
    }
    return out;
}

} // namespace

class FitTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QVERIFY(QDir::setCurrent(QStringLiteral(TELLARY_TABLE_DIR)));
    }

    // The whole frame, title bar included, goes on the available desktop: 1366 x 768 at scale 2 leaves
    // 683 x 384 (less a panel); a window that cannot fit keeps its title bar on the screen.
    void frameFitsTheDesktop_data() {
        QTest::addColumn<QRect>("client");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QSize small(300, 200);
        QTest::newRow("fits") << QRect(10, 40, 600, 300) << small << QRect(10, 40, 600, 300);
        QTest::newRow("title bar above") << QRect(0, 0, 600, 300) << small << QRect(4, 24, 600, 300);
        QTest::newRow("too tall") << QRect(0, 0, 600, 793) << small << QRect(4, 24, 600, 332);
        QTest::newRow("past the right") << QRect(300, 50, 600, 300) << small << QRect(79, 50, 600, 300);
        QTest::newRow("minimum larger")
            << QRect(0, -20, 600, 793) << QSize(400, 450) << QRect(4, 24, 600, 450);
    }
    void frameFitsTheDesktop() {
        QFETCH(QRect, client);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        const QRect desktop(0, 0, 683, 360); // a panel of 24 below
        QCOMPARE(FitFrameToDesktop(client, QMargins(4, 24, 4, 4), desktop, minimum), fitted);
    }

    // The program starts from the desktop's font, however large; 8 points only where no desktop names one.
    void desktopFontIsFollowed() {
        QFont large(QStringLiteral("DejaVu Sans"));
        large.setPointSizeF(14);
        QCOMPARE(ProgramFont(large, true), large);
        QCOMPARE(ProgramFont(large, false).pointSizeF(), 8.0);
        QCOMPARE(ProgramFont(large, false).family(), large.family());
        QFont pixels = large;
        pixels.setPixelSize(22);
        QCOMPARE(ProgramFont(pixels, true).pixelSize(), 22);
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

        // At the program's own font the designed minimum still holds every panel.
        if (points == 8.0) QCOMPARE(form.minimumWidth(), kMinWindowWidth);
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

    // Every page's search panel at the default window size (the smallest the window allows, when the
    // font needs more): no control over another, every label whole, everything inside the panel, the
    // criteria in their order with the buttons at the right.
    void searchPanelsStandApart_data() { defaultWidthsHoldTheirContent_data(); }

    void searchPanelsStandApart() {
        QFETCH(double, points);
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
        QTemporaryDir programDir;
        TMainForm form({.ProgramDir = programDir.path(),
                        .ShowStartError = [](const QString& m) { QFAIL(qPrintable(m)); }});
        QVERIFY(!form.StartFailed());
        form.resize(650, 420);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int index = 0; index < form.PageControl()->count(); ++index) {
            form.PageControl()->setCurrentIndex(index);
            TTablePage* page = form.PageOfTag(form.ActiveTag());
            if (!page || !page->SearchPanel()) continue;
            const TSearchPanel& sp = *page->SearchPanel();
            QApplication::processEvents();
            const QString pageName = form.PageControl()->tabText(index);
            const std::vector<TPlaced> controls = PanelControls(*sp.Panel);
            QCOMPARE(int(controls.size()), int(sp.Boxes.size()) * 2 + 2);
            const QRect inside =
                QRect(sp.Panel->Content()->mapTo(sp.Panel, QPoint(0, 0)), sp.Panel->Content()->size());
            for (size_t i = 0; i < controls.size(); ++i) {
                const TPlaced& a = controls[i];
                QVERIFY2(inside.contains(a.Rect),
                         qPrintable(QStringLiteral("%1: \"%2\" leaves the panel").arg(pageName, a.Name)));
                if (const auto* label = qobject_cast<const QLabel*>(a.Widget)) {
                    const QSize need = label->sizeHint();
                    QVERIFY2(label->width() >= need.width() &&
                                 label->height() >= QFontMetrics(label->font()).height(),
                             qPrintable(QStringLiteral("%1: \"%2\" is %3 wide of %4")
                                            .arg(pageName, a.Name)
                                            .arg(label->width())
                                            .arg(need.width())));
                }
                for (size_t j = i + 1; j < controls.size(); ++j)
                    QVERIFY2(!a.Rect.intersects(controls[j].Rect),
                             qPrintable(QStringLiteral("%1: \"%2\" overlaps \"%3\"")
                                            .arg(pageName, a.Name, controls[j].Name)));
            }
            // Each box shows at least a few characters, and the buttons stand right of every box.
            const int chars = QFontMetrics(font).horizontalAdvance(QStringLiteral("0000"));
            for (const QWidget* box : sp.Boxes) {
                QVERIFY2(box->width() >= chars, qPrintable(pageName));
                QVERIFY2(box->geometry().right() < sp.FindButton->geometry().left(), qPrintable(pageName));
            }
        }
    }
};

QTEST_MAIN(FitTest)
#include "FitTest.moc"
