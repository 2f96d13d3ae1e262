// The toolbar's lookup box and "Export view as CSV..." over a small ABA table of known banks and a few
// tables of real-looking rows.
#include "browser/FindFilter.h"
#include "exchange/TableIo.h"
#include "shell/window/ExportView.h"
#include "shell/window/LookupBox.h"
#include "shell/window/MainForm.h"
#include "tests/browser/PageFixture.h"

#include "browser/MessageTimer.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0, kZip = 1, kRouting = 8, kSsn = 10, kDial = 11; // page tags

// A table written from CSV text, with a comment.
struct TCsvTable {
    const char* File;
    const char* Csv;
    const char* Comment;
};

// The main window over the fixture tables, the ABA table holding the known banks, and `more` in place of
// the fixture's.
class TPageWindow {
  public:
    explicit TPageWindow(std::initializer_list<TCsvTable> more = {}) {
        if (!WriteAllTables(cwd_.Dir())) qWarning("cannot write the fixture tables");
        const auto& fields = TableFields(1);
        WriteTable(cwd_.Dir().filePath("aba.dat"), fields, static_cast<int>(Banks().size()),
                   [](int r, int f) { return Banks()[size_t(r)][size_t(f)]; });
        for (const TCsvTable& t : more)
            exchange::ImportCsv(t.Csv, cwd_.Dir().filePath(QLatin1String(t.File)).toStdString(), {t.Comment});
        TMainForm::TOptions o;
        o.ProgramDir = cwd_.Path();
        o.ShowStartError = [this](const QString& m) { Errors << m; };
        Form = std::make_unique<TMainForm>(std::move(o));
    }
    bool ShowActive() {
        Form->show();
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get());
    }
    TTablePage& Page(int tag) const { return *Form->PageOfTag(tag); }
    tally::TTallyTable& Table(int tag) const { return *Form->TableOfTag(tag); }
    QString Panel(int i) const { return Form->Status().Text(i); }
    QString Value(int tag, int row, const char* field) const {
        tally::TTallyTable& t = Table(tag);
        return QString::fromStdString(t.DisplayTextAt(row, t.FieldByName(field).Index()));
    }

  private:
    TTempCurrentDir cwd_; // first in, last out
    TErrorLog log_;

  public:
    QStringList& Errors = log_.Errors;
    std::unique_ptr<TMainForm> Form;
};

QString Lookup(TPageWindow& w, const QString& value) {
    w.Form->LookupBox().Edit()->setText(value);
    QTest::keyClick(w.Form->LookupBox().Edit(), Qt::Key_Return);
    return w.Panel(3);
}

// The lines of the lookup's answer popup.
QStringList AnswerLines(TPageWindow& w) {
    QStringList lines;
    QListWidget* list = w.Form->LookupBox().AnswerList();
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class LookupExportTest : public QObject {
    Q_OBJECT
  private slots:
    void lookupLandsOnTheFirstFinding() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        QTest::keyClick(w.Form.get(), Qt::Key_L, Qt::ControlModifier);
        QVERIFY(w.Form->LookupBox().Edit()->hasFocus());

        // From another page, and through a filter that hides the record: the filter goes.
        TSearchController& aba = *w.Form->SearchControllerOfTag(kAba);
        aba.Panel().Edit(1)->setText(QStringLiteral("SECOND"));
        aba.Filter();
        QCOMPARE(w.Table(kAba).RecordCount(), 1);
        w.Form->ShowPageOfTag(kZip);
        QCOMPARE(Lookup(w, QStringLiteral(" 026-009-593 ")),
                 QStringLiteral("ABA number, check digit valid; 1 record found"));
        QCOMPARE(w.Form->ActiveTag(), kAba);
        QVERIFY(!w.Table(kAba).Filtered());
        QCOMPARE(w.Value(kAba, w.Table(kAba).RecNo() - 1, "ABANumber"), QStringLiteral("026009593"));
        QCOMPARE(w.Page(kAba).Grid()->currentIndex().row(), w.Table(kAba).RecNo() - 1);

        // Nothing found: the usual message, the page and record stay.
        const int recNo = w.Table(kAba).RecNo();
        QCOMPARE(Lookup(w, QStringLiteral("999999999")), QStringLiteral("Nothing Found"));
        QVERIFY(w.Form->MessageTimer().Active());
        QCOMPARE(w.Form->ActiveTag(), kAba);
        QCOMPARE(w.Table(kAba).RecNo(), recNo);
        // A state name with a letter no table text can hold is no wildcard for the fixture's
        // "StateFull-1"; the name as written is found.
        QCOMPARE(Lookup(w, QStringLiteral("StateFul\u029f-1")), QStringLiteral("Nothing Found"));
        QCOMPARE(w.Form->ActiveTag(), kAba);
        QCOMPARE(Lookup(w, QStringLiteral("statefull 1")),
                 QStringLiteral("US state name StateFull-1: State-1; 1 record found"));
        QVERIFY(w.Errors.isEmpty());
    }

    void lookupListsEveryReadingAClickAway() {
        TPageWindow w({{"dialcode.dat",
                        "Code:3,Region:s250\n201,New Jersey: Jersey City\n212,New York: New York\n", ""},
                       {"ssn.dat", "SSN:3,State:K\n078,New York\n212,Maryland\n", ""},
                       {"routings.dat",
                        "RoutingNumber:9,BankName:s42,BankCity:L,BankState:2,BankPhone:C\n"
                        "550000013,SAMPLE ROW - NOT A REAL BANK,SAMPLE CITY,NY,212-555-0110\n",
                        "Sample rows only: build the real table with tally-table import-fedach"}});
        QVERIFY(w.ShowActive());
        TLookupBox& box = w.Form->LookupBox();

        // Two readings, each with its record: the first is shown at once, the whole answer in the popup.
        QCOMPARE(Lookup(w, QStringLiteral("212")),
                 QStringLiteral("dial area code 212: New York: New York; 2 records found"));
        QCOMPARE(w.Form->ActiveTag(), kDial);
        QCOMPARE(w.Value(kDial, w.Table(kDial).RecNo() - 1, "Code"), QStringLiteral("212"));
        QVERIFY(box.AnswerPopup()->isVisible());
        QCOMPARE(AnswerLines(w),
                 (QStringList{QStringLiteral("dial area code 212: New York: New York"),
                              QStringLiteral(
                                  "    US Dial Area Codes \u2014 Dial Code: 212; Region: New York: New York"),
                              QStringLiteral("SSN area number 212: Maryland"),
                              QStringLiteral("    SSN \u2014 First 3 SSN digits: 212; State: Maryland")}));
        // A reading's line leads nowhere; a record's line shows that record on its page.
        QListWidget* list = box.AnswerList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
        QCOMPARE(w.Form->ActiveTag(), kDial);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
        QCOMPARE(w.Form->ActiveTag(), kSsn);
        QCOMPARE(w.Value(kSsn, w.Table(kSsn).RecNo() - 1, "SSN"), QStringLiteral("212"));
        QVERIFY(!box.AnswerPopup()->isVisible());

        // A Social Security number: its area and state, and the rest of the number nowhere but the box.
        const QString ssn = Lookup(w, QStringLiteral("078-05-1120"));
        QCOMPARE(ssn,
                 QStringLiteral("Social Security number as written, area 078: New York; 1 record found"));
        QVERIFY2(!AnswerLines(w).join(QLatin1Char('|')).contains(QStringLiteral("1120")),
                 qPrintable(AnswerLines(w).join(QLatin1Char('|'))));

        // Bare, nine digits with a valid check digit are a routing number first: the page stays where it
        // is, though the SSN table holds the area; that reading is a line of the popup.
        w.Form->ShowPageOfTag(kZip);
        const QString aba =
            QStringLiteral("ABA number, check digit valid, not in your tables (they hold sample rows only)");
        QCOMPARE(Lookup(w, QStringLiteral("078051120")), aba);
        QCOMPARE(w.Form->ActiveTag(), kZip);
        QCOMPARE(AnswerLines(w).mid(0, 3),
                 (QStringList{aba, QStringLiteral("Social Security number, area 078: New York"),
                              QStringLiteral("    SSN \u2014 First 3 SSN digits: 078; State: New York")}));

        // An earlier "Nothing Found" does not clear a newer answer when its time is up.
        w.Form->MessageTimer().SetInterval(50);
        QCOMPARE(Lookup(w, QStringLiteral("999")), QStringLiteral("Nothing Found"));
        QCOMPARE(AnswerLines(w),
                 QStringList{QStringLiteral("dial area code or SSN area number 999, not in your tables")});
        const QString answer = Lookup(w, QStringLiteral("201"));
        QCOMPARE(answer, QStringLiteral("dial area code 201: New Jersey: Jersey City; 1 record found"));
        QTest::qWait(150);
        QCOMPARE(w.Panel(3), answer);

        // A valid routing number the tables do not hold: said so, with the way to the page that imports
        // the real directory in place of the sample rows.
        QCOMPARE(Lookup(w, QStringLiteral("123456780")), QStringLiteral("Nothing Found"));
        const QStringList lines = AnswerLines(w);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(
            lines.front(),
            QStringLiteral("ABA number, check digit valid, not in your tables (they hold sample rows only)"));
        QVERIFY2(lines.back().startsWith(QStringLiteral("The Routing Numbers page holds sample rows only")),
                 qPrintable(lines.back()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(w.Form->ActiveTag(), kRouting);
        QVERIFY(w.Errors.isEmpty());
    }

    // A UK region: its country and no other region of its row, and the grid on its cell.
    void lookupNamesAUkRegionAlone() {
        TPageWindow w(
            {{"statesuk.dat", "England:Z,Ireland:s40,Scotland:Z\nBarking and Dagenham,Antrim,Aberdeen City\n",
              ""}});
        QCOMPARE(Lookup(w, QStringLiteral("Aberdeen City")),
                 QStringLiteral("UK region Aberdeen City, Scotland; 1 record found"));
        QCOMPARE(AnswerLines(w),
                 (QStringList{QStringLiteral("UK region Aberdeen City, Scotland"),
                              QStringLiteral("    UK States \u2014 Scotland: Aberdeen City")}));
        // The popup holds the list, its one-pixel margin and its frame: no empty band above or below.
        const QFrame* popup = w.Form->LookupBox().AnswerPopup();
        QCOMPARE(popup->height(), w.Form->LookupBox().AnswerList()->height() + 2 + 2 * popup->frameWidth());
        constexpr int kUk = 7;
        QCOMPARE(w.Form->ActiveTag(), kUk);
        QCOMPARE(w.Page(kUk).Grid()->currentIndex().column(), 2);
        QVERIFY(w.Errors.isEmpty());
    }

    // A short card prefix over many BINs: a hundred record lines and a count of the rest.
    void lookupKeepsALongAnswerReadable() {
        std::string visa = "Bin:6,BankName:s80,CardType1:7,CardType2:F,Country:Q,BankPhone:Q\n";
        for (int i = 0; i < 150; ++i)
            visa += "4147" + std::to_string(i % 100 / 10) + std::to_string(i % 10) + ",BANK " +
                    std::to_string(i) + ",,,,\n";
        TPageWindow w({{"visa.dat", visa.c_str(), ""}});
        QCOMPARE(Lookup(w, QStringLiteral("4147")),
                 QStringLiteral("card prefix; 150 BINs begin with it (VISA 150); "
                                "150 records found"));
        const QStringList lines = AnswerLines(w);
        QCOMPARE(lines.size(), 102);
        QCOMPARE(lines.last(), QStringLiteral("    ... and 50 more"));
        QListWidget* list = w.Form->LookupBox().AnswerList();
        list->setCurrentRow(100);
        emit list->itemActivated(list->item(100)); // the hundredth record
        QCOMPARE(w.Form->ActiveTag(), 3);
        QCOMPARE(w.Value(3, w.Table(3).RecNo() - 1, "BankName"), QStringLiteral("BANK 99"));
    }

    void exportWritesTheViewAsUsersExpect() {
        TPageWindow w;
        QTemporaryDir out;
        QString chosen, type = TExportView::kTitlesFilter; // the file name (in `out`) and the dialog's type
        w.Form->ExportView().SetFileDialog([&](const QString&, QString* filter) {
            *filter = type;
            return chosen.isEmpty() ? QString() : out.filePath(chosen);
        });
        // The view: filtered and sorted as the page shows it.
        TSearchController& aba = *w.Form->SearchControllerOfTag(kAba);
        aba.Panel().List(4)->setCurrentIndex(aba.Panel().List(4)->findText(QStringLiteral("NY")));
        aba.Filter();
        w.Table(kAba).SetIndexFieldNames("BankName");
        QCOMPARE(w.Table(kAba).RecordCount(), 4);
        // Reachable from the toolbar too.
        QVERIFY(w.Form->MainToolBar()->actions().contains(w.Form->ExportView().Item()));

        w.Form->ExportView().Item()->trigger(); // cancelled: nothing written
        QVERIFY(QDir(out.path()).isEmpty());

        // With the typed header chosen, the file is what `tally-table export` writes and import reads back.
        exchange::TExportOptions options;
        options.Filter = w.Table(kAba).Filter();
        options.Sort = "BankName";
        const QString typed =
            QString::fromStdString(exchange::ExportCsv(w.Page(kAba).Table().TableName(), options));
        chosen = QStringLiteral("typed.csv");
        type = TExportView::kTypedFilter;
        w.Form->ExportView().Item()->trigger();
        QCOMPARE(ReadText(out.filePath(chosen)), typed);
        QCOMPARE(typed.count(QLatin1Char('\n')), 5); // header and four records
        // Where the file went is said.
        QCOMPARE(
            w.Panel(3),
            QStringLiteral("4 records exported to %1").arg(QDir::toNativeSeparators(out.filePath(chosen))));

        // By default the grid's titles head the columns, in the order the grid shows them.
        QHeaderView* header = w.Page(kAba).Grid()->horizontalHeader();
        header->moveSection(6, 0); // Bank Phone first
        const QString rows = typed.section(QLatin1Char('\n'), 1);
        QString moved;
        for (const QString& line : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QStringList cells = line.split(QLatin1Char(',')); // the NY banks hold no quoted cell
            moved += (QStringList{cells.last()} + cells.mid(0, 6)).join(QLatin1Char(',')) + QLatin1Char('\n');
        }
        chosen = QStringLiteral("titles");
        type = TExportView::kTitlesFilter;
        w.Form->ExportView().Item()->trigger(); // no extension: the type's
        QCOMPARE(
            ReadText(out.filePath(QStringLiteral("titles.csv"))),
            QStringLiteral("Bank Phone,ABA Number,Bank Name,Bank Address,Bank City,Bank State,Bank ZiP\n") +
                moved);

        // Tab-separated text and JSON when the name asks for them.
        chosen = QStringLiteral("view.tsv");
        w.Form->ExportView().Item()->trigger();
        const QStringList tsv = ReadText(out.filePath(chosen)).split(QLatin1Char('\n'));
        QCOMPARE(tsv.size(), 6); // header, four records, the last line's end
        QCOMPARE(tsv.front(),
                 QStringLiteral(
                     "Bank Phone\tABA Number\tBank Name\tBank Address\tBank City\tBank State\tBank ZiP"));
        QCOMPARE(tsv.at(1),
                 moved.section(QLatin1Char('\n'), 0, 0).replace(QLatin1Char(','), QLatin1Char('\t')));
        chosen = QStringLiteral("view.json");
        w.Form->ExportView().Item()->trigger();
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(ReadText(out.filePath(chosen)).toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(json.array().size(), 4);
        const QJsonObject first = json.array().at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("ABA Number")).toString(), moved.section(QLatin1Char(','), 1, 1));
        QCOMPARE(first.size(), 7);

        // A folder that cannot be written: the error is shown, nothing is left behind.
        const QStringList before = QDir(out.path()).entryList(QDir::Files);
        chosen = QStringLiteral("missing/aba.csv");
        w.Form->ExportView().Item()->trigger();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY(w.Errors.front().contains(QStringLiteral("Cannot write file")));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), before);
    }

    void copyRowsWithTitles() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        QTableView* grid = w.Page(kAba).Grid();
        grid->setFocus();
        grid->selectionModel()->select(grid->model()->index(0, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(grid->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QCOMPARE(
            data->text(),
            QStringLiteral(
                "ABA Number\tBank Name\tBank Address\tBank City\tBank State\tBank ZiP\tBank Phone\n"
                "021000021\tFIRST NATIONAL BANK\t1 MAIN ST\tNEW YORK\tNY\t10001\t(212)555-0100\n"
                "021000089\t\"FIRST \"\"QUOTED\"\" BANK\"\t2 ELM ST\tBOSTON\tMA\t02101\t(617)555-0101\n"));
        QVERIFY2(data->html().contains(QStringLiteral("<th>ABA Number</th>")), qPrintable(data->html()));
        QVERIFY2(data->html().contains(QStringLiteral("<td>FIRST &quot;QUOTED&quot; BANK</td>")),
                 qPrintable(data->html()));
        QCOMPARE(data->html().count(QStringLiteral("<tr>")), 3);
    }
};

QTEST_MAIN(LookupExportTest)
#include "LookupExportTest.moc"
