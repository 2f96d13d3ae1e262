// One table page as the main window holds it, in a plain window: the page over a small table, its
// search controller, the status panels and the message timer, for the find, filter, copy and sort tests.
#pragma once
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "tests/browser/TableFixture.h"
#include "tests/ui/ErrorLog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QStatusBar>
#include <QTableView>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace tellary::test {

// ABANumber, BankName, BankAddress, BankCity, BankState, BankZip, BankPhone.
inline const std::vector<std::vector<std::string>>& Banks() {
    static const std::vector<std::vector<std::string>> kRows = {
        {"021000021", "FIRST NATIONAL BANK", "1 MAIN ST", "NEW YORK", "NY", "10001", "(212)555-0100"},
        {"021000089", "FIRST \"QUOTED\" BANK", "2 ELM ST", "BOSTON", "MA", "02101", "(617)555-0101"},
        {"011000015", "SECOND BANK", "3 OAK AVE", "ALBANY", "NY", "12201", "(518)555-0102"},
        {"026009593", "FIRST NATIONAL TRUST", "4 PINE RD", "BUFFALO", "NY", "14201", "(716)555-0103"},
        {"031000053", "FIRST_N BANK", "5 BIRCH LN", "PHILADELPHIA", "PA", "19101", "(215)555-0104"},
        {"021000322", "Third Savings", "6 Cedar Ct", "Yonkers", "NY", "10701", "(914)555-0105"},
    };
    return kRows;
}

class TPageFixture {
    TTempCurrentDir cwd_; // first in, last out: the table lives in it

  public:
    // The page of table 1..11 over its fixture table; the ABA page over the known banks. `write`, when
    // given, writes the table file (its path) instead.
    explicit TPageFixture(int table, const std::function<void(const QString& path)>& write = {}) {
        const TTableEntry& entry = TableSpec(table);
        const QString path =
            cwd_.Dir().filePath(QString::fromLatin1(entry.FileName.data(), entry.FileName.size()));
        bool written = true;
        if (write)
            write(path);
        else if (table == 1)
            written = WriteTable(path, TableFields(1), static_cast<int>(Banks().size()),
                                 [](int r, int f) { return Banks()[size_t(r)][size_t(f)]; });
        else
            written = WriteTable(path, TableFields(table), FixtureRecords(table), [table](int r, int f) {
                return FixtureValue(TableFields(table)[size_t(f)], r);
            });
        if (!written) qWarning("cannot write the table of page %d", table);

        Window.resize(1000, 640);
        page_ = new TTablePage(entry, &Window);
        Window.setCentralWidget(page_);
        status_ = std::make_unique<TStatusPanels>(Window.statusBar());
        timer_ = new TMessageTimer([this] { status_->SetText(TStatusPanels::kMessage, QString()); }, &Window);
        if (page_->SearchPanel()) controller_ = new TSearchController(*page_, *status_, *timer_, &Window);
        tally::TTallyTable& t = page_->Table();
        page_->DataSource().OnDataChange = [this, &t] {
            status_->ShowRecord(t.Active() ? t.RecNo() : 0, t.RecordCount());
        };
        t.Open();
        status_->ShowTotal(t.RecordCount());
        status_->ShowRecord(t.RecNo(), t.RecordCount());
    }

    bool ShowActive() {
        Window.show();
        Window.activateWindow();
        return QTest::qWaitForWindowActive(&Window);
    }
    TTablePage& Page() const { return *page_; }
    tally::TTallyTable& Table() const { return page_->Table(); }
    QTableView* Grid() const { return page_->Grid(); }
    // Find and Filter of a page with a search panel.
    TSearchController& Controller() const { return *controller_; }
    const TSearchPanel& Panel() const { return controller_->Panel(); }
    TMessageTimer& Timer() const { return *timer_; }
    QString Status(int panel) const { return status_->Text(panel); }
    // Fills box `box` of the panel: an edit box's text, or a list's entry.
    void SetBox(int box, const QString& text) const {
        if (QLineEdit* e = Panel().Edit(box))
            e->setText(text);
        else
            Panel().List(box)->setCurrentIndex(Panel().List(box)->findText(text));
    }
    // A record's value by view row, and a field's values in view order.
    QString Value(int row, const char* field) const {
        tally::TTallyTable& t = Table();
        return QString::fromStdString(t.DisplayTextAt(row, t.FieldByName(field).Index()));
    }
    QStringList Column(const char* field) const {
        QStringList out;
        for (int r = 0; r < Table().RecordCount(); ++r)
            out << Value(r, field);
        return out;
    }

    TErrorLog Log;
    QStringList& Errors = Log.Errors;
    QMainWindow Window;

  private:
    TTablePage* page_ = nullptr;
    std::unique_ptr<TStatusPanels> status_;
    TMessageTimer* timer_ = nullptr;
    TSearchController* controller_ = nullptr;
};

} // namespace tellary::test
