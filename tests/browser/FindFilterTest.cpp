// Find and Filter on the search panels: the lists and expressions built from the boxes, find
// continuation and its end, the message timer, the mode items, Clear Filters in each mode, and the
// panel's keys.
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/RollUpPanel.h"
#include "tests/browser/PageFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAbaTable = 1; // table numbers
constexpr int kZipTable = 2;
constexpr int kMasterCardTable = 3;

// Box indexes of the ABA panel, criteria order.
enum { AbaNumber, BankName, BankAddress, BankCity, BankState, BankZip, BankPhone };

// A MasterCard table without the BankCountry field the panel names.
void WriteShortMasterCard(const QString& path) {
    WriteTable(path, {"Bin", "BankName"}, 3, [](int r, int) { return std::to_string(r); });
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

// The known banks and two more: one with Windows-1252 letters beyond ASCII, and one whose city is
// literally "??????" (text once damaged by a lossy conversion).
void WriteBanksBeyondAscii(const QString& path) {
    std::vector<std::vector<std::string>> rows = Banks();
    rows.push_back({"091000019", "\x80URO BANK", "7 LAKE ST", "Z\xdcRICH", "MN", "55401", "(612)555-0106"});
    rows.push_back({"091000022", "LOST BANK", "8 ? ST", "??????", "MN", "55402", "(612)555-0107"});
    WriteTable(path, TableFields(1), static_cast<int>(rows.size()),
               [&rows](int r, int f) { return rows[size_t(r)][size_t(f)]; });
}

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
        TPageFixture w(kAbaTable);
        for (const QString& b : boxes)
            w.SetBox(b.section('=', 0, 0).toInt(), b.section('=', 1));
        const TFindArgs args = BuildFindArgs(w.Panel());
        QCOMPARE(QString::fromStdString(args.Names), names);
        QCOMPARE(QByteArray::fromStdString(args.Values), values);
    }

    void findContinuesFromTheLastHitAndEnds() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        TSearchController& c = w.Controller();
        tally::TTallyTable& t = w.Table();
        w.Timer().SetInterval(60000); // the message stays for this test
        w.SetBox(BankState, "NY");    // records 1, 3, 4 and 6
        QCOMPARE(c.LastFindRecNo(), 0);

        for (int expected : {1, 3, 4, 6}) {
            w.Panel().FindButton->click();
            QCOMPARE(t.RecNo(), expected);
            QCOMPARE(c.LastFindRecNo(), expected);
            QCOMPARE(w.Status(3), QString());
            QVERIFY(w.Page().Grid()->hasFocus()); // Manual Search: the grid takes the focus
            QCOMPARE(w.Page().Grid()->currentIndex().row(), expected - 1);
        }
        // No wrap-around: the record stays and the message shows.
        for (int i = 0; i < 2; ++i) {
            w.Panel().FindButton->click();
            QCOMPARE(t.RecNo(), 6);
            QCOMPARE(w.Status(3), QStringLiteral("Nothing Found"));
            QVERIFY(w.Timer().Active());
        }
        // Changing the criteria without moving continues after the current record.
        w.SetBox(BankState, "MA");
        c.Find();
        QCOMPARE(t.RecNo(), 6);
        // Moving elsewhere makes the next Find start from the first record.
        t.SetRecNo(4);
        c.Find();
        QCOMPARE(t.RecNo(), 2);

        // All boxes empty: every record matches, one step per press.
        w.SetBox(BankState, "");
        t.SetRecNo(5);
        c.Find();
        QCOMPARE(t.RecNo(), 1);
        c.Find();
        QCOMPARE(t.RecNo(), 2);
    }

    void messageTimerDoesNotRestart() {
        TPageFixture w(kAbaTable);
        TMessageTimer& timer = w.Timer();
        QCOMPARE(timer.Interval(), 2000);
        timer.SetInterval(3000); // long enough that a loaded machine still makes the second Find in time
        TSearchController& c = w.Controller();
        w.SetBox(AbaNumber, "999");
        c.Find();
        QElapsedTimer clock; // started after the timer: its remaining time is at most 3000 - elapsed
        clock.start();
        QCOMPARE(w.Status(3), QStringLiteral("Nothing Found"));
        QTest::qWait(300);
        c.Find(); // a second failure within the interval does not restart the timer
        QVERIFY(timer.Active());
        // (a coarse timer may fire up to 5% late)
        QVERIFY2(timer.RemainingTime() <= 3000 - clock.elapsed() + 160,
                 qPrintable(QString::number(timer.RemainingTime())));
        QTRY_COMPARE_WITH_TIMEOUT(w.Status(3), QString(), 6000);
        QVERIFY(!timer.Active());
    }

    void findErrorKeepsTheLastFindRecordNumber() {
        // A MasterCard table without the BankCountry field the panel names.
        TPageFixture w(kMasterCardTable, WriteShortMasterCard);
        TSearchController& c = w.Controller();
        c.Find(); // empty lists: fine
        QCOMPARE(c.LastFindRecNo(), 1);
        w.Table().SetRecNo(3);
        w.SetBox(2, "US");
        w.Panel().FindButton->click();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY2(w.Errors[0].startsWith("TallyTable3: "), qPrintable(w.Errors[0]));
        QCOMPARE(c.LastFindRecNo(), 1);
        QCOMPARE(w.Table().RecNo(), 3);
    }

    void autoSearchRunsOnEveryKeystroke() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = w.Panel();
        TSearchController& c = w.Controller();
        p.AutoSearch->trigger();
        QVERIFY(c.AutoSearch() && !c.AutoFilter());
        QVERIFY(p.AutoSearch->isChecked() && !p.ManualSearch->isChecked());
        QVERIFY(p.FindButton->isChecked()); // shown pressed
        QVERIFY(p.ManualFilter->isChecked());

        QLineEdit* box = p.Edit(AbaNumber);
        box->setFocus();
        w.Timer().SetInterval(60000);
        // Whole values only: nothing is found until the last digit.
        QTest::keyClicks(box, "02100008");
        QCOMPARE(w.Status(3), QStringLiteral("Nothing Found"));
        QTest::keyClick(box, Qt::Key_9);
        QCOMPARE(w.Table().RecNo(), 2);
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
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        tally::TTallyTable& t = w.Table();
        t.SetRecNo(4);
        for (const QString& b : boxes)
            w.SetBox(b.section('=', 0, 0).toInt(), b.section('=', 1));
        w.Panel().FilterButton->click();
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(QString::fromLatin1(t.Filter()), expression);
        QVERIFY(t.Filtered());
        QCOMPARE(w.Column("ABANumber"), passing);
        QCOMPARE(t.RecNo(), passing.isEmpty() ? 0 : 1);
        QCOMPARE(w.Status(1), QStringLiteral("Records Found: %1").arg(passing.size()));
        QCOMPARE(w.Status(2), QStringLiteral("Total Records: 6"));
        QVERIFY(w.Page().Grid()->hasFocus());
    }

    void zipFilterUsesCriteriaOrderAndFieldCase() {
        TPageFixture w(kZipTable);
        w.SetBox(2, "ZiP-1"); // upper-cased by the box
        w.SetBox(1, "County-1");
        w.SetBox(0, "City-1");
        w.Controller().Filter();
        QCOMPARE(
            QString::fromStdString(w.Table().Filter()),
            QStringLiteral("City like \"City-1*\" and County like \"County-1*\" and Zip like \"ZIP-1*\""));
        QCOMPARE(w.Column("ZiP"), QStringList{"ZiP-1"});
    }

    void autoFilterRefiltersOnEveryChange() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = w.Panel();
        TSearchController& c = w.Controller();
        p.AutoSearch->trigger();
        p.AutoFilter->trigger(); // performs Manual Search
        QVERIFY(c.AutoFilter() && !c.AutoSearch());
        QVERIFY(p.FilterButton->isChecked() && !p.FindButton->isChecked());
        QVERIFY(p.ManualSearch->isChecked() && p.AutoFilter->isChecked() && !p.ManualFilter->isChecked());

        tally::TTallyTable& t = w.Table();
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

    // "Match Anywhere" (off at start) makes each condition a contains test; in Auto Filter mode the view
    // follows the choice at once. The text boxes say how texts are compared where the user types.
    void matchAnywhereFindsTextInsideFields() {
        TPageFixture w(kAbaTable);
        const TSearchPanel& p = w.Panel();
        tally::TTallyTable& t = w.Table();
        QVERIFY(p.MatchAnywhere->isCheckable() && !p.MatchAnywhere->isChecked());
        QVERIFY(p.FilterButton->menu()->actions().contains(p.MatchAnywhere));
        QVERIFY(p.Edit(BankName)->toolTip().contains(QStringLiteral("start it with *")));
        w.SetBox(BankName, "bank");
        w.Controller().Filter();
        QCOMPARE(t.RecordCount(), 0);
        p.MatchAnywhere->trigger();
        w.Controller().Filter();
        QCOMPARE(QString::fromStdString(t.Filter()), QStringLiteral("BankName like \"*BANK*\""));
        QCOMPARE(w.Column("BankName"), (QStringList{"FIRST NATIONAL BANK", "FIRST \"QUOTED\" BANK",
                                                    "SECOND BANK", "FIRST_N BANK"}));
        p.AutoFilter->trigger();
        p.MatchAnywhere->trigger();
        QCOMPARE(QString::fromStdString(t.Filter()), QStringLiteral("BankName like \"BANK*\""));
        QCOMPARE(t.RecordCount(), 0);
    }

    // A character with no Windows-1252 form would reach the engine as '?', the masks' one-character
    // wildcard ("Москва" would pass every city of six letters or more).
    void boxWithoutATableFormMatchesNothing_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expression"); // Windows-1252 bytes
        QTest::addColumn<QStringList>("passing");
        QTest::addColumn<int>("found"); // the record Find lands on from the first; 0: Nothing Found
        QTest::newRow("no form") << int(BankCity) << QStringLiteral("\u041c\u043e\u0441\u043a\u0432\u0430")
                                 << QByteArray("BankCity <> BankCity") << QStringList{} << 0;
        QTest::newRow("one letter without a form")
            << int(BankName) << QStringLiteral("\u20acURO \u0411ANK") << QByteArray("BankName <> BankName")
            << QStringList{} << 0;
        QTest::newRow("beside a box that fits")
            << int(BankCity) << QStringLiteral("\U0001F3E6")
            << QByteArray("BankCity <> BankCity and BankState like \"MN*\"") << QStringList{} << 0;
        QTest::newRow("Windows-1252 letters")
            << int(BankCity) << QStringLiteral("z\u00fcrich") << QByteArray("BankCity like \"Z\xdcRICH*\"")
            << QStringList{"091000019"} << 7;
        QTest::newRow("euro sign") << int(BankName) << QStringLiteral("\u20acURO BANK")
                                   << QByteArray("BankName like \"\x80URO BANK*\"")
                                   << QStringList{"091000019"} << 7;
    }
    void boxWithoutATableFormMatchesNothing() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QByteArray, expression);
        QFETCH(QStringList, passing);
        QFETCH(int, found);
        TPageFixture w(kAbaTable, WriteBanksBeyondAscii);
        tally::TTallyTable& t = w.Table();
        w.Timer().SetInterval(60000);
        if (expression.endsWith("\"MN*\"")) w.SetBox(BankState, "MN");
        w.SetBox(box, text);
        w.Controller().Filter();
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(QByteArray::fromStdString(t.Filter()), expression);
        QCOMPARE(w.Column("ABANumber"), passing);
        QCOMPARE(w.Status(1), QStringLiteral("Records Found: %1").arg(passing.size()));

        // Find is exact: without the check, "??????" would find the damaged record.
        w.Controller().ClearFiltersClick();
        if (expression.endsWith("\"MN*\"")) w.SetBox(BankState, "MN");
        w.SetBox(box, text);
        t.SetRecNo(3);
        w.Controller().Find();
        QCOMPARE(t.RecNo(), found ? found : 3);
        QCOMPARE(w.Status(3), found ? QString() : QStringLiteral("Nothing Found"));
    }

    // As one types, including after a narrower filter (which the view may refine in place) and back.
    void autoFilterWithoutATableFormAndClearFilters() {
        TPageFixture w(kAbaTable, WriteBanksBeyondAscii);
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = w.Panel();
        tally::TTallyTable& t = w.Table();
        p.AutoFilter->trigger();
        QLineEdit* city = p.Edit(BankCity);
        city->setFocus();
        QTest::keyClicks(city, "b");
        QCOMPARE(w.Column("BankCity"), (QStringList{"BOSTON", "BUFFALO"}));
        // Typed as a keyboard layout sends them (keyClicks takes Latin-1 only).
        auto type = [city](const QString& c) {
            QTest::sendKeyEvent(QTest::Click, city, Qt::Key_unknown, c, {});
        };
        for (const QString& more :
             {QStringLiteral("\u043e"), QStringLiteral("\u0441"), QStringLiteral("t")}) {
            type(more);
            QCOMPARE(t.RecordCount(), 0);
            QCOMPARE(w.Status(1), QStringLiteral("Records Found: 0"));
        }
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(city, Qt::Key_Backspace);
        QCOMPARE(city->text(), QStringLiteral("B"));
        QCOMPARE(w.Column("BankCity"), (QStringList{"BOSTON", "BUFFALO"}));
        type(QStringLiteral("\u043e"));
        QCOMPARE(t.RecordCount(), 0);
        p.ClearFilters->trigger();
        QCOMPARE(city->text(), QString());
        QCOMPARE(t.RecordCount(), 8);
        QCOMPARE(w.Status(1), QStringLiteral("Records Found: 8"));
        QVERIFY(w.Errors.isEmpty());
    }

    void clearFiltersInManualMode() {
        TPageFixture w(kAbaTable);
        const TSearchPanel& p = w.Panel();
        TSearchController& c = w.Controller();
        w.SetBox(AbaNumber, "021");
        w.SetBox(BankPhone, "(212)");
        w.SetBox(BankState, "NY");
        c.Filter();
        QCOMPARE(w.Table().RecordCount(), 1);
        w.Table().SetRecNo(1);
        c.Find(); // last-find record number 1 ...
        TFilterLog log(w.Table());
        p.ClearFilters->trigger();
        QCOMPARE(w.Table().Filter(), std::string());
        QVERIFY(!w.Table().Filtered());
        QCOMPARE(w.Table().RecordCount(), 6);
        QCOMPARE(w.Table().RecNo(), 1);
        for (int i = 0; i < int(p.Boxes.size()); ++i)
            QCOMPARE(p.BoxText(i), QString());
        QCOMPARE(p.List(BankState)->currentIndex(), 0);
        QCOMPARE(log.texts, QStringList{""}); // nothing re-filtered
        QCOMPARE(c.LastFindRecNo(), 1);       // ... kept
        QVERIFY(!c.AutoFilter() && !c.AutoSearch());
    }

    void clearFiltersInAutoFilterModeRefiltersPerEmptiedBox() {
        TPageFixture w(kAbaTable);
        const TSearchPanel& p = w.Panel();
        w.SetBox(AbaNumber, "02");
        w.SetBox(BankName, "FIRST");
        w.SetBox(BankState, "NY");
        w.SetBox(BankPhone, "(212)");
        p.AutoFilter->trigger();
        w.Controller().Filter();
        QCOMPARE(w.Table().RecordCount(), 1);
        TFilterLog log(w.Table());
        p.ClearFilters->trigger();
        // Edit boxes in the page's order (ABA Number, Bank Name, ..., Bank Phone), then the list; each
        // emptied box filters again with the boxes still filled.
        QCOMPARE(log.texts,
                 (QStringList{
                     "", "BankName like \"FIRST*\" and BankState like \"NY*\" and BankPhone like \"(212)*\"",
                     "BankState like \"NY*\" and BankPhone like \"(212)*\"", "BankState like \"NY*\"", ""}));
        QVERIFY(w.Table().Filtered());
        QCOMPARE(w.Table().RecordCount(), 6);
        QVERIFY(w.Controller().AutoFilter());
    }

    void clearFiltersInAutoSearchModeFindsPerEmptiedBox() {
        TPageFixture w(kAbaTable);
        const TSearchPanel& p = w.Panel();
        TSearchController& c = w.Controller();
        w.SetBox(AbaNumber, "0210");
        w.SetBox(BankName, "SECOND BANK");
        p.AutoSearch->trigger();
        TFilterLog log(w.Table());
        p.ClearFilters->trigger();
        // Unfiltered at record 1; emptying ABA Number finds SECOND BANK from the first record (3), emptying
        // Bank Name finds with empty lists, continuing after it (4); the list was empty already.
        QCOMPARE(w.Table().RecNo(), 4);
        QCOMPARE(c.LastFindRecNo(), 4);
        QVERIFY(!w.Table().Filtered());
        QCOMPARE(log.texts, QStringList{}); // never filtered
    }

    void clearFiltersOnTheZipPageEmptiesInItsOrder() {
        TPageFixture w(kZipTable);
        const TSearchPanel& p = w.Panel();
        QStringList order;
        for (int i = 0; i < int(p.Boxes.size()); ++i) {
            w.SetBox(i, i == 3 ? "AL" : "x");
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
        TPageFixture w(kMasterCardTable, WriteShortMasterCard);
        w.SetBox(1, "X");
        w.Panel().FilterButton->click();
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(w.Table().RecordCount(), 0);
        w.SetBox(2, "US"); // no such field in this table
        w.Panel().FilterButton->click();
        QCOMPARE(w.Errors.size(), 1);
        QVERIFY2(w.Errors[0].startsWith("TallyTable3: "), qPrintable(w.Errors[0]));
    }

    void panelKeys() {
        TPageFixture w(kAbaTable);
        QVERIFY(w.ShowActive());
        const TSearchPanel& p = w.Panel();
        tally::TTallyTable& t = w.Table();
        // Enter in a box runs Find.
        QLineEdit* city = p.Edit(BankCity);
        city->setFocus();
        QTest::keyClicks(city, "albany");
        QTest::keyClick(city, Qt::Key_Return);
        QCOMPARE(t.RecNo(), 3);
        QVERIFY(w.Page().Grid()->hasFocus());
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
    QApplication app(argc, argv);
    FindFilterTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "FindFilterTest.moc"
