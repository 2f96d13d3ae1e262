// The whole program over a table of two million records: start-up, the grid, the status bar, Find,
// Filter, Auto Filter and title sorting all complete and give the right records.
#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "browser/SearchPanel.h"
#include "browser/TablePage.h"
#include "engine/TallyCursor.h"
#include "shell/app/Tellary.h"
#include "shell/app/TellaryApp.h"
#include "shell/window/LookupBox.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"
#include "tests/ui/ErrorLog.h"

#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cstdio>
#include <memory>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kMasterCardTag = 2; // table 3, "mc.dat": Bin, BankName, BankCountry, BankPhone
constexpr int kRecords = 2'000'000;

// Record r: Bin is r modulo a million in six digits, so every Bin is held by records r and r + 1,000,000.
std::string BinOf(int r) {
    char text[8];
    std::snprintf(text, sizeof text, "%06d", r % 1'000'000);
    return text;
}

// Written a record at a time through a small store that is emptied now and then, as the importer does.
bool WriteBigMasterCard(const QString& path) {
    const std::vector<tally::TTallyFieldDef> defs = {
        tally::FieldDef("Bin", 's', 6), tally::FieldDef("BankName", 's', 60),
        tally::FieldDef("BankCountry", 's', 25), tally::FieldDef("BankPhone", 's', 25)};
    static const char* const kCountries[] = {"UNITED STATES", "CANADA", "MEXICO", "BRAZIL"};
    tally::TTallyCursor store;
    store.DefineFields(defs);
    tally::TTallyImageWriter writer;
    std::string reason;
    const std::string file = path.toStdString();
    bool ok = writer.Begin(store, file, reason);
    for (int r = 0; ok && r < kRecords; ++r) {
        if (r % 4096 == 0) store.DefineFields(defs);
        tally::TTallyRecord* rec = store.AppendRecord();
        store.StoreText(*rec, 0, BinOf(r));
        store.StoreText(*rec, 1, "BANK " + std::to_string(r % 5000));
        store.StoreText(*rec, 2, kCountries[r % 4]);
        store.StoreText(*rec, 3, "(800)" + std::to_string(1000000 + r));
        ok = writer.Add(*rec, reason);
    }
    if (ok) ok = writer.Commit(reason);
    if (!ok) qWarning("cannot write %s: %s", qPrintable(path), reason.c_str());
    return ok;
}

} // namespace

class MillionRowsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TTempCurrentDir> cwd_;
    std::unique_ptr<TErrorLog> log_;
    QStringList startMessages_;
    std::unique_ptr<TMainForm> form_;

    tally::TTallyTable& Table() const { return *form_->TableOfTag(kMasterCardTag); }
    const TSearchPanel& Panel() const { return form_->SearchControllerOfTag(kMasterCardTag)->Panel(); }
    QTableView* Grid() const { return form_->PageOfTag(kMasterCardTag)->Grid(); }
    QString Status(int panel) const { return form_->Status().Text(panel); }
    QString Cell(int row, int field) const {
        return QString::fromStdString(Table().DisplayTextAt(row, field));
    }
    // What the user sees after a step: the window repainted and every queued event handled.
    void Settle() const {
        Grid()->viewport()->repaint();
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        UseCompactFont();
        cwd_ = std::make_unique<TTempCurrentDir>();
        QVERIFY(WriteAllTables(cwd_->Dir(), {"mc.dat"}));
        QVERIFY(WriteBigMasterCard(cwd_->Dir().filePath("mc.dat")));
        log_ = std::make_unique<TErrorLog>();
        form_ = std::make_unique<TMainForm>(TMainForm::TOptions{
            .ProgramDir = cwd_->Path(), .ShowStartError = [this](const QString& m) { startMessages_ << m; }});
        QCOMPARE(startMessages_, QStringList());
        form_->resize(1000, 700);
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->ShowPageOfTag(kMasterCardTag);
        Settle();
    }

    void cleanupTestCase() {
        form_.reset();
        log_.reset();
        cwd_.reset();
    }

    void cleanup() { QCOMPARE(log_->Errors, QStringList()); }

    void theWholeTableIsShownAndCounted() {
        QCOMPARE(form_->RecordTotals()[kMasterCardTag], kRecords);
        QCOMPARE(Grid()->model()->rowCount(), kRecords);
        QCOMPARE(Status(0), QStringLiteral("Record Number: 1"));
        QCOMPARE(Status(1), QStringLiteral("Records Found: 2000000"));
        QCOMPARE(Status(2), QStringLiteral("Total Records: 2000000"));
        form_->ToolAction(TToolButton::Last)->trigger();
        Settle();
        QCOMPARE(Table().RecNo(), kRecords);
        QCOMPARE(Grid()->currentIndex().row(), kRecords - 1);
        QCOMPARE(Status(0), QStringLiteral("Record Number: 2000000"));
        QCOMPARE(Cell(kRecords - 1, 0), QStringLiteral("999999"));
        form_->ToolAction(TToolButton::First)->trigger();
        QCOMPARE(Table().RecNo(), 1);
    }

    void findWalksEveryHitThenSaysNothingFound() {
        Panel().Edit(0)->setText(QStringLiteral("123456"));
        Panel().FindButton->click();
        QCOMPARE(Table().RecNo(), 123457);
        QCOMPARE(Grid()->currentIndex().row(), 123456);
        Panel().FindButton->click();
        QCOMPARE(Table().RecNo(), 1123457);
        Panel().FindButton->click();
        QCOMPARE(Status(3), QStringLiteral("Nothing Found"));
        QCOMPARE(Table().RecNo(), 1123457);
        Panel().Edit(0)->clear();
        Settle();
    }

    void filterAndAutoFilterNarrowTheGrid() {
        Panel().Edit(0)->setText(QStringLiteral("12345"));
        Panel().FilterButton->click();
        Settle();
        QCOMPARE(Table().RecordCount(), 20); // 123450..123459, twice each
        QCOMPARE(Grid()->model()->rowCount(), 20);
        QCOMPARE(Status(1), QStringLiteral("Records Found: 20"));
        QCOMPARE(Status(2), QStringLiteral("Total Records: 2000000"));

        Panel().AutoFilter->trigger();
        Panel().Edit(0)->clear();
        QCOMPARE(Table().RecordCount(), kRecords);
        const int expected[] = {200'000, 20'000, 2'000};
        for (int typed = 0; typed < 3; ++typed) {
            QTest::keyClick(Panel().Edit(0), Qt::Key_9);
            Settle();
            QCOMPARE(Table().RecordCount(), expected[typed]);
            QCOMPARE(Status(1), QStringLiteral("Records Found: %1").arg(expected[typed]));
        }
        // A second box narrows further: BankName "BANK 1..." among Bins 999xxx.
        Panel().Edit(1)->setText(QStringLiteral("BANK 4999"));
        QCOMPARE(Table().RecordCount(), 2); // records 999999 and 1999999 hold BANK 4999
        Panel().ClearFilters->trigger();
        Panel().ManualFilter->trigger();
        Settle();
        QCOMPARE(Table().RecordCount(), kRecords);
    }

    void titleClicksSortBothWays() {
        QHeaderView* titles = Grid()->horizontalHeader();
        emit titles->sectionClicked(0); // BIN, ascending
        Settle();
        QCOMPARE(Cell(0, 0), QStringLiteral("000000"));
        QCOMPARE(Cell(1, 0), QStringLiteral("000000"));
        QCOMPARE(Cell(kRecords - 1, 0), QStringLiteral("999999"));
        emit titles->sectionClicked(0); // descending
        Settle();
        QCOMPARE(Cell(0, 0), QStringLiteral("999999"));
        emit titles->sectionClicked(1); // Bank Name, ascending
        Settle();
        QCOMPARE(Cell(0, 1), QStringLiteral("BANK 0"));
        QCOMPARE(Cell(kRecords - 1, 1), QStringLiteral("BANK 999"));
        // Find in the sorted view, which may search by halves.
        Panel().Edit(1)->setText(QStringLiteral("BANK 777"));
        Panel().FindButton->click();
        QCOMPARE(Cell(Table().RecNo() - 1, 1), QStringLiteral("BANK 777"));
        Panel().Edit(1)->clear();
        QCOMPARE(Table().RecordCount(), kRecords);
    }

    // The lookup box scans every record of the three card tables and shows the first hit, in the
    // sorted view left by the title clicks.
    void lookupFindsACardsBinAmongAllRecords() {
        form_->ShowPageOfTag(0);
        QLineEdit* box = form_->LookupBox().Edit();
        box->setText(QStringLiteral("1234567890123452"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY2(Status(3).endsWith(QStringLiteral("; 2 records found")), qPrintable(Status(3)));
        QCOMPARE(form_->ActiveTag(), kMasterCardTag);
        QCOMPARE(Cell(Table().RecNo() - 1, 0), QStringLiteral("123456"));
        QCOMPARE(Grid()->currentIndex().row(), Table().RecNo() - 1);
    }

    // Every row selected and copied: one line per record in the grid's order, the last record current
    // afterwards and the selection kept. Following the walk record by record took minutes.
    void copyingEveryRowCompletes() {
        form_->ToolAction(TToolButton::First)->trigger();
        Grid()->selectAll();
        form_->CopySelectedItem()->trigger();
        const QString text = QGuiApplication::clipboard()->text();
        QCOMPARE(text.count(QLatin1Char('\n')), kRecords - 1);
        QCOMPARE(text.section(QStringLiteral("\r\n"), 0, 0), Cell(0, 0));
        QCOMPARE(text.section(QStringLiteral("\r\n"), -1), Cell(kRecords - 1, 0));
        QCOMPARE(Table().RecNo(), kRecords);
        QCOMPARE(Status(0), QStringLiteral("Record Number: 2000000"));
        QCOMPARE(Grid()->selectionModel()->selectedRows().size(), kRecords);
    }
};

int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    MillionRowsTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MillionRowsTest.moc"
