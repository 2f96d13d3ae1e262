// Find and Filter on the search panels: the lists and expressions built from the boxes, find
// continuation and its end, the message timer, the mode items, Clear Filters in each mode, and the
// panel's keys.
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/RollUpPanel.h"
#include "shell/TellaryApp.h"
#include "tests/browser/PageFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0; // page tags
constexpr int kZip = 1;
constexpr int kMasterCard = 2;

// Box indexes of the ABA panel, criteria order.
enum { AbaNumber, BankName, BankAddress, BankCity, BankState, BankZip, BankPhone };

TSearchController& Controller(TPageWindow& w, int tag) {
    return *w.Form->SearchControllerOfTag(tag);
}
const TSearchPanel& PanelOf(TPageWindow& w, int tag) {
    return Controller(w, tag).Panel();
}
void SetBox(TPageWindow& w, int tag, int box, const QString& text) {
    const TSearchPanel& p = PanelOf(w, tag);
    if (QLineEdit* e = p.Edit(box))
        e->setText(text);
    else
        p.List(box)->setCurrentIndex(p.List(box)->findText(text));
}

// Filter texts seen by the table whenever its view was rebuilt with filtering on, repeats dropped.
struct TFilterLog {
    explicit TFilterLog(tally::TTallyTable& t) : table(t), source(&t) {
        source.OnDataEvent = [this](const tally::TDataChange& c) {
            if (c.Event != tally::TDataEvent::ViewChanged || !table.Filtered()) return;
            const QString f = QString::fromStdString(table.Filter());
            if (texts.isEmpty() || texts.last() != f) texts << f;
        };
    }
    tally::TTallyTable& table;
    tally::TTallyDataSource source;
    QStringList texts;
};

} // namespace

class FindFilterTest : public QObject {
    Q_OBJECT
  private slots:
    void findListsFollowCriteriaOrder_data() {
        QTest::addColumn<QStringList>("boxes"); // "index=text"
        QTest::addColumn<QString>("names");
        QTest::addColumn<QByteArray>("values"); // Windows-1252 bytes
        QTest::newRow("none") << QStringList{} << "" << QByteArray();
        QTest::newRow("one, not the first") << QStringList{"3=BOSTON"} << "BankCity" << QByteArray("BOSTON");
        QTest::newRow("order of criteria") << QStringList{"6=(212)", "4=NY", "0=021"}
                                           << "ABANumber;BankState;BankPhone" << QByteArray("021\tNY\t(212)");
        QTest::newRow("semicolon stays inside the value")
            << QStringList{"1=A;B", "2=X"} << "BankName;BankAddress" << QByteArray("A;B\tX");
        QTest::newRow("code page") << QStringList{"1=caf\u00e9 \u0101"} << "BankName"
                                   << QByteArray("CAF\xc9 ?"); // upper-cased box; no Windows-1252 form: '?'
    }
    void findListsFollowCriteriaOrder() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, names);
        QFETCH(QByteArray, values);
        TPageWindow w;
        for (const QString& b : boxes)
            SetBox(w, kAba, b.section('=', 0, 0).toInt(), b.section('=', 1));
        const TFindArgs args = BuildFindArgs(PanelOf(w, kAba));
        QCOMPARE(QString::fromStdString(args.Names), names);
        QCOMPARE(QByteArray::fromStdString(args.Values), values);
    }

    void findContinuesFromTheLastHitAndEnds() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        TSearchController& c = Controller(w, kAba);
        tally::TTallyTable& t = w.Table(kAba);
        w.Form->MessageTimer().SetInterval(60000); // the message stays for this test
        SetBox(w, kAba, BankState, "NY");          // records 1, 3, 4 and 6
        QCOMPARE(c.LastFindRecNo(), 0);

        for (int expected : {1, 3, 4, 6}) {
            PanelOf(w, kAba).FindButton->click();
            QCOMPARE(t.RecNo(), expected);
            QCOMPARE(c.LastFindRecNo(), expected);
            QCOMPARE(w.Panel(3), QString());
            QVERIFY(w.Page(kAba).Grid()->hasFocus()); // Manual Search: the grid takes the focus
            QCOMPARE(w.Page(kAba).Grid()->currentIndex().row(), expected - 1);
        }
        // No wrap-around: the record stays and the message shows.
        for (int i = 0; i < 2; ++i) {
            PanelOf(w, kAba).FindButton->click();
            QCOMPARE(t.RecNo(), 6);
            QCOMPARE(w.Panel(3), QStringLiteral("Nothing Found"));
            QVERIFY(w.Form->MessageTimer().Active());
        }
        // Changing the criteria without moving continues after the current record.
        SetBox(w, kAba, BankState, "MA");
        c.Find();
        QCOMPARE(t.RecNo(), 6);
        // Moving elsewhere makes the next Find start from the first record.
        t.SetRecNo(4);
        c.Find();
        QCOMPARE(t.RecNo(), 2);

        // All boxes empty: every record matches, one step per press.
        SetBox(w, kAba, BankState, "");
        t.SetRecNo(5);
        c.Find();
        QCOMPARE(t.RecNo(), 1);
        c.Find();
        QCOMPARE(t.RecNo(), 2);
        // Find again by F3 continues too.
        QTest::keyClick(w.Form.get(), Qt::Key_F3);
        QCOMPARE(t.RecNo(), 3);
        QCOMPARE(c.LastFindRecNo(), 3);
    }

    void messageTimerDoesNotRestart() {
        TPageWindow w;
        TMessageTimer& timer = w.Form->MessageTimer();
        QCOMPARE(timer.Interval(), 2000);
        timer.SetInterval(3000); // long enough that a loaded machine still makes the second Find in time
        TSearchController& c = Controller(w, kAba);
        SetBox(w, kAba, AbaNumber, "999");
        c.Find();
        QElapsedTimer clock; // started after the timer: its remaining time is at most 3000 - elapsed
        clock.start();
        QCOMPARE(w.Panel(3), QStringLiteral("Nothing Found"));
        QTest::qWait(300);
        c.Find(); // a second failure within the interval does not restart the timer
        QVERIFY(timer.Active());
        // (a coarse timer may fire up to 5% late)
        QVERIFY2(timer.RemainingTime() <= 3000 - clock.elapsed() + 160,
                 qPrintable(QString::number(timer.RemainingTime())));
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel(3), QString(), 6000);
        QVERIFY(!timer.Active());
        // The tick clears whatever the panel shows, the Notes hint included.
        c.Find();
        w.Form->ShowPageOfTag(kNotesTag);
        QCOMPARE(w.Panel(3), QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));
        QTRY_COMPARE_WITH_TIMEOUT(w.Panel(3), QString(), 6000);
    }

    void findErrorKeepsTheLastFindRecordNumber() {
        // A MasterCard table without the BankCountry field the panel names.
        TPageWindow w([](const QDir& d) {
            WriteTable(d.filePath("mc.dat"), {"Bin", "BankName"}, 3,
                       [](int r, int) { return std::to_string(r); });
        });
        TSearchController& c = Controller(w, kMasterCard);
        c.Find(); // empty lists: fine
        QCOMPARE(c.LastFindRecNo(), 1);
        w.Table(kMasterCard).SetRecNo(3);
        SetBox(w, kMasterCard, 2, "US");
        PanelOf(w, kMasterCard).FindButton->click();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY2(w.Errors[0].startsWith("TallyTable3: "), qPrintable(w.Errors[0]));
        QCOMPARE(c.LastFindRecNo(), 1);
        QCOMPARE(w.Table(kMasterCard).RecNo(), 3);
    }

    void autoSearchRunsOnEveryKeystroke() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = PanelOf(w, kAba);
        TSearchController& c = Controller(w, kAba);
        p.AutoSearch->trigger();
        QVERIFY(c.AutoSearch() && !c.AutoFilter());
        QVERIFY(p.AutoSearch->isChecked() && !p.ManualSearch->isChecked());
        QVERIFY(p.FindButton->isChecked()); // shown pressed
        QVERIFY(p.ManualFilter->isChecked());

        QLineEdit* box = p.Edit(AbaNumber);
        box->setFocus();
        w.Form->MessageTimer().SetInterval(60000);
        // Whole values only: nothing is found until the last digit.
        QTest::keyClicks(box, "02100008");
        QCOMPARE(w.Panel(3), QStringLiteral("Nothing Found"));
        QTest::keyClick(box, Qt::Key_9);
        QCOMPARE(w.Table(kAba).RecNo(), 2);
        QVERIFY(box->hasFocus()); // the focus stays in the box
        // Clicking Find keeps the pressed look and still finds.
        p.FindButton->click();
        QVERIFY(p.FindButton->isChecked());
        p.ManualSearch->trigger();
        QVERIFY(!c.AutoSearch());
        QVERIFY(!p.FindButton->isChecked());
        p.FindButton->click();
        QVERIFY(!p.FindButton->isChecked());
    }

    void filterExpressionFromTheBoxes_data() {
        QTest::addColumn<QStringList>("boxes"); // "index=text"
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QStringList>("passing"); // ABA numbers in the view
        QTest::newRow("empty: all records")
            << QStringList{} << ""
            << QStringList{"021000021", "021000089", "011000015", "026009593", "031000053", "021000322"};
        QTest::newRow("prefix") << QStringList{"1=FIRST"} << "BankName like \"FIRST*\""
                                << QStringList{"021000021", "021000089", "026009593", "031000053"};
        QTest::newRow("two in criteria order")
            << QStringList{"4=NY", "0=021"} << "ABANumber like \"021*\" and BankState like \"NY*\""
            << QStringList{"021000021", "021000322"};
        QTest::newRow("quote inside")
            << QStringList{"1=FIRST \"Q"} << "BankName like \"FIRST \"\"Q*\"" << QStringList{"021000089"};
        QTest::newRow("quote last") << QStringList{"1=FIRST \"QUOTED\""}
                                    << "BankName like \"FIRST \"\"QUOTED\"\"*\"" << QStringList{"021000089"};
        QTest::newRow("only a quote") << QStringList{"1=\""} << "BankName like \"\"\"*\"" << QStringList{};
        QTest::newRow("star") << QStringList{"1=F*TRUST"} << "BankName like \"F*TRUST*\""
                              << QStringList{"026009593"};
        QTest::newRow("percent") << QStringList{"1=%BANK"} << "BankName like \"%BANK*\""
                                 << QStringList{"021000021", "021000089", "011000015", "031000053"};
        QTest::newRow("question mark") << QStringList{"1=FIRST?N"} << "BankName like \"FIRST?N*\""
                                       << QStringList{"021000021", "026009593", "031000053"};
        QTest::newRow("underscore") << QStringList{"3=_O"} << "BankCity like \"_O*\""
                                    << QStringList{"021000089", "021000322"};
        QTest::newRow("upper-case box, mixed-case data")
            << QStringList{"3=yonk"} << "BankCity like \"YONK*\"" << QStringList{"021000322"};
    }
    void filterExpressionFromTheBoxes() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, expression);
        QFETCH(QStringList, passing);
        TPageWindow w;
        QVERIFY(w.ShowActive());
        tally::TTallyTable& t = w.Table(kAba);
        t.SetRecNo(4);
        for (const QString& b : boxes)
            SetBox(w, kAba, b.section('=', 0, 0).toInt(), b.section('=', 1));
        PanelOf(w, kAba).FilterButton->click();
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(QString::fromLatin1(t.Filter()), expression);
        QVERIFY(t.Filtered());
        QCOMPARE(w.Column(kAba, "ABANumber"), passing);
        QCOMPARE(t.RecNo(), passing.isEmpty() ? 0 : 1);
        QCOMPARE(w.Panel(1), QStringLiteral("Records Found: %1").arg(passing.size()));
        QCOMPARE(w.Panel(2), QStringLiteral("Total Records: 6"));
        QVERIFY(w.Page(kAba).Grid()->hasFocus());
    }

    void zipFilterUsesCriteriaOrderAndFieldCase() {
        TPageWindow w;
        SetBox(w, kZip, 2, "ZiP-1"); // upper-cased by the box
        SetBox(w, kZip, 1, "County-1");
        SetBox(w, kZip, 0, "City-1");
        Controller(w, kZip).Filter();
        QCOMPARE(
            QString::fromStdString(w.Table(kZip).Filter()),
            QStringLiteral("City like \"City-1*\" and County like \"County-1*\" and Zip like \"ZIP-1*\""));
        QCOMPARE(w.Column(kZip, "ZiP"), QStringList{"ZiP-1"});
    }

    void autoFilterRefiltersOnEveryChange() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = PanelOf(w, kAba);
        TSearchController& c = Controller(w, kAba);
        p.AutoSearch->trigger();
        p.AutoFilter->trigger(); // performs Manual Search
        QVERIFY(c.AutoFilter() && !c.AutoSearch());
        QVERIFY(p.FilterButton->isChecked() && !p.FindButton->isChecked());
        QVERIFY(p.ManualSearch->isChecked() && p.AutoFilter->isChecked() && !p.ManualFilter->isChecked());

        tally::TTallyTable& t = w.Table(kAba);
        QLineEdit* box = p.Edit(BankName);
        box->setFocus();
        QTest::keyClicks(box, "first");
        QCOMPARE(QString::fromStdString(t.Filter()), QStringLiteral("BankName like \"FIRST*\""));
        QCOMPARE(t.RecordCount(), 4);
        QTest::keyClicks(box, " n");
        QCOMPARE(t.RecordCount(), 2);
        QCOMPARE(t.RecNo(), 1);
        QVERIFY(box->hasFocus());
        p.List(BankState)->setCurrentIndex(p.List(BankState)->findText("NY"));
        QCOMPARE(QString::fromStdString(t.Filter()),
                 QStringLiteral("BankName like \"FIRST N*\" and BankState like \"NY*\""));
        p.ManualFilter->trigger();
        QVERIFY(!p.FilterButton->isChecked());
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(t.RecordCount(), 2); // manual again: no re-filter
    }

    void clearFiltersInManualMode() {
        TPageWindow w;
        const TSearchPanel& p = PanelOf(w, kAba);
        TSearchController& c = Controller(w, kAba);
        SetBox(w, kAba, AbaNumber, "021");
        SetBox(w, kAba, BankPhone, "(212)");
        SetBox(w, kAba, BankState, "NY");
        c.Filter();
        QCOMPARE(w.Table(kAba).RecordCount(), 1);
        w.Table(kAba).SetRecNo(1);
        c.Find(); // last-find record number 1 ...
        TFilterLog log(w.Table(kAba));
        p.ClearFilters->trigger();
        QCOMPARE(w.Table(kAba).Filter(), std::string());
        QVERIFY(!w.Table(kAba).Filtered());
        QCOMPARE(w.Table(kAba).RecordCount(), 6);
        QCOMPARE(w.Table(kAba).RecNo(), 1);
        for (int i = 0; i < int(p.Boxes.size()); ++i)
            QCOMPARE(p.BoxText(i), QString());
        QCOMPARE(p.List(BankState)->currentIndex(), 0);
        QCOMPARE(log.texts, QStringList{""}); // nothing re-filtered
        QCOMPARE(c.LastFindRecNo(), 1);       // ... kept
        QVERIFY(!c.AutoFilter() && !c.AutoSearch());
    }

    void clearFiltersInAutoFilterModeRefiltersPerEmptiedBox() {
        TPageWindow w;
        const TSearchPanel& p = PanelOf(w, kAba);
        SetBox(w, kAba, AbaNumber, "02");
        SetBox(w, kAba, BankName, "FIRST");
        SetBox(w, kAba, BankState, "NY");
        SetBox(w, kAba, BankPhone, "(212)");
        p.AutoFilter->trigger();
        Controller(w, kAba).Filter();
        QCOMPARE(w.Table(kAba).RecordCount(), 1);
        TFilterLog log(w.Table(kAba));
        p.ClearFilters->trigger();
        // Edit boxes in the page's order (ABA Number, Bank Name, ..., Bank Phone), then the list; each
        // emptied box filters again with the boxes still filled.
        QCOMPARE(log.texts,
                 (QStringList{
                     "", "BankName like \"FIRST*\" and BankState like \"NY*\" and BankPhone like \"(212)*\"",
                     "BankState like \"NY*\" and BankPhone like \"(212)*\"", "BankState like \"NY*\"", ""}));
        QVERIFY(w.Table(kAba).Filtered());
        QCOMPARE(w.Table(kAba).RecordCount(), 6);
        QVERIFY(Controller(w, kAba).AutoFilter());
    }

    void clearFiltersInAutoSearchModeFindsPerEmptiedBox() {
        TPageWindow w;
        const TSearchPanel& p = PanelOf(w, kAba);
        TSearchController& c = Controller(w, kAba);
        SetBox(w, kAba, AbaNumber, "0210");
        SetBox(w, kAba, BankName, "SECOND BANK");
        p.AutoSearch->trigger();
        TFilterLog log(w.Table(kAba));
        p.ClearFilters->trigger();
        // Unfiltered at record 1; emptying ABA Number finds SECOND BANK from the first record (3), emptying
        // Bank Name finds with empty lists, continuing after it (4); the list was empty already.
        QCOMPARE(w.Table(kAba).RecNo(), 4);
        QCOMPARE(c.LastFindRecNo(), 4);
        QVERIFY(!w.Table(kAba).Filtered());
        QCOMPARE(log.texts, QStringList{}); // never filtered
    }

    void clearFiltersOnTheZipPageEmptiesInItsOrder() {
        TPageWindow w;
        const TSearchPanel& p = PanelOf(w, kZip);
        QStringList order;
        for (int i = 0; i < int(p.Boxes.size()); ++i) {
            SetBox(w, kZip, i, i == 3 ? "AL" : "x");
            auto note = [&order, &p, i] {
                order << QString::fromLatin1(p.Criteria[size_t(i)].FieldName.data());
            };
            if (QLineEdit* e = p.Edit(i))
                connect(e, &QLineEdit::textChanged, this, note);
            else
                connect(p.List(i), &QComboBox::currentIndexChanged, this, note);
        }
        p.ClearFilters->trigger();
        QCOMPARE(order, (QStringList{"City", "Zip", "County", "State"}));
        order.clear();
        p.ClearFilters->trigger(); // all empty already: no change notifications
        QCOMPARE(order, QStringList{});
    }

    void filterErrorStopsBeforeFiltered() {
        TPageWindow w([](const QDir& d) {
            WriteTable(d.filePath("mc.dat"), {"Bin", "BankName"}, 3,
                       [](int r, int) { return std::to_string(r); });
        });
        SetBox(w, kMasterCard, 1, "X");
        PanelOf(w, kMasterCard).FilterButton->click();
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(w.Table(kMasterCard).RecordCount(), 0);
        SetBox(w, kMasterCard, 2, "US"); // no such field in this table
        PanelOf(w, kMasterCard).FilterButton->click();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY2(w.Errors[0].startsWith("TallyTable3: "), qPrintable(w.Errors[0]));
    }

    void panelKeys() {
        TPageWindow w;
        QVERIFY(w.ShowActive());
        // The seven pages with a search panel have their find and filter; the others none.
        for (int tag = 0; tag < kPageCount; ++tag) {
            const int table = TableOfTag(tag);
            QCOMPARE(w.Form->SearchControllerOfTag(tag) != nullptr,
                     table && TableSpec(table).HasSearchPanel());
        }
        const TSearchPanel& p = PanelOf(w, kAba);
        tally::TTallyTable& t = w.Table(kAba);
        // Ctrl+F: the current page's first box, also from a rolled-up panel.
        p.Panel->SetRolledUp(true);
        QTest::keyClick(w.Form.get(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(!p.Panel->RolledUp());
        QTRY_VERIFY(p.Edit(AbaNumber)->hasFocus());
        w.Form->ShowPageOfTag(8); // Routing Numbers
        QTest::keyClick(w.Form.get(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(PanelOf(w, 8).Edit(0)->hasFocus());
        w.Form->ShowPageOfTag(10); // SSN: no panel, nothing happens
        QTest::keyClick(w.Form.get(), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClick(w.Form.get(), Qt::Key_F3);
        QVERIFY(w.Errors.isEmpty());
        w.Form->ShowPageOfTag(kAba);

        // Enter in a box runs Find.
        QLineEdit* city = p.Edit(BankCity);
        city->setFocus();
        QTest::keyClicks(city, "albany");
        QTest::keyClick(city, Qt::Key_Return);
        QCOMPARE(t.RecNo(), 3);
        QVERIFY(w.Page(kAba).Grid()->hasFocus());
        // Enter in a list too.
        p.List(BankState)->setCurrentIndex(p.List(BankState)->findText("PA"));
        city->setText(QString());
        p.List(BankState)->setFocus();
        QTest::keyClick(p.List(BankState), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(t.RecNo(), 5);
        // Esc empties the box it is pressed in.
        city->setText("X");
        city->setFocus();
        QTest::keyClick(city, Qt::Key_Escape);
        QCOMPARE(city->text(), QString());
        p.List(BankState)->setFocus();
        QTest::keyClick(p.List(BankState), Qt::Key_Escape);
        QCOMPARE(p.List(BankState)->currentIndex(), 0);
        // Digit boxes still take Enter and Esc although their key filter discards control characters.
        QLineEdit* number = p.Edit(AbaNumber);
        number->setText("021000322");
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(t.RecNo(), 6);
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Escape);
        QCOMPARE(number->text(), QString());
    }
};

int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    FindFilterTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "FindFilterTest.moc"
