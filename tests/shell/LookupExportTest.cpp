// The toolbar's lookup box and "Export view as CSV..." over a small ABA table of known banks.
#include "browser/FindFilter.h"
#include "exchange/TableIo.h"
#include "shell/window/ExportView.h"
#include "shell/window/LookupBox.h"
#include "shell/window/MainForm.h"
#include "tests/browser/PageFixture.h"

#include "browser/MessageTimer.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0, kZip = 1; // page tags

// The main window over the fixture tables, the ABA table holding the known banks.
class TPageWindow {
  public:
    TPageWindow() {
        if (!WriteAllTables(cwd_.Dir())) qWarning("cannot write the fixture tables");
        const auto& fields = TableFields(1);
        WriteTable(cwd_.Dir().filePath("aba.dat"), fields, static_cast<int>(Banks().size()),
                   [](int r, int f) { return Banks()[size_t(r)][size_t(f)]; });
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
                 QStringLiteral("026-009-593: ABA number, check digit valid; ZIP+4 code; 1 record found"));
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
                 QStringLiteral("statefull 1: state name; 1 record found"));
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
