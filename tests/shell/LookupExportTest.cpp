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
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QTemporaryDir>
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
                              QStringLiteral("    US Dial Area Codes: 212, New York: New York"),
                              QStringLiteral("SSN area number 212: Maryland"),
                              QStringLiteral("    SSN: 212, Maryland")}));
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
        QCOMPARE(ssn, QStringLiteral("Social Security number, area 078: New York; 1 record found"));
        QVERIFY2(!AnswerLines(w).join(QLatin1Char('|')).contains(QStringLiteral("1120")),
                 qPrintable(AnswerLines(w).join(QLatin1Char('|'))));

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

    void exportWritesTheViewAsTheToolDoes() {
        TPageWindow w;
        QTemporaryDir out;
        QString chosen;
        w.Form->ExportView().SetFileChooser([&chosen](const QString& suggested) {
            return chosen.isEmpty() ? QString() : chosen + QLatin1Char('/') + QFileInfo(suggested).fileName();
        });
        // The view: filtered and sorted as the page shows it.
        TSearchController& aba = *w.Form->SearchControllerOfTag(kAba);
        aba.Panel().List(4)->setCurrentIndex(aba.Panel().List(4)->findText(QStringLiteral("NY")));
        aba.Filter();
        w.Table(kAba).SetIndexFieldNames("BankName");
        QCOMPARE(w.Table(kAba).RecordCount(), 4);

        w.Form->ExportView().Item()->trigger(); // cancelled: nothing written
        QVERIFY(QDir(out.path()).isEmpty());

        chosen = out.path();
        w.Form->ExportView().Item()->trigger();
        exchange::TExportOptions options;
        options.Filter = w.Table(kAba).Filter();
        options.Sort = "BankName";
        const std::string expected = exchange::ExportCsv(w.Page(kAba).Table().TableName(), options);
        QCOMPARE(ReadText(out.filePath(QStringLiteral("aba.csv"))), QString::fromStdString(expected));
        QCOMPARE(QString::fromStdString(expected).count(QLatin1Char('\n')), 5); // header and four records

        // A folder that cannot be written: the error is shown, nothing is left behind.
        chosen = out.filePath(QStringLiteral("missing"));
        w.Form->ExportView().Item()->trigger();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY(w.Errors.front().contains(QStringLiteral("Cannot write file")));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("aba.csv")});
    }
};

QTEST_MAIN(LookupExportTest)
#include "LookupExportTest.moc"
