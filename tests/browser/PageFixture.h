// A main window over the fixture tables with a small ABA table of known banks, for the find, filter,
// sort and copy tests.
#pragma once
#include "browser/TablePage.h"
#include "shell/MainForm.h"
#include "tests/browser/TableFixture.h"
#include "ui/ErrorHandler.h"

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

// The window, its directory and the errors the general handler showed.
class TPageWindow {
  public:
    // `extra` may overwrite fixture tables before the window opens them.
    explicit TPageWindow(const std::function<void(const QDir&)>& extra = {}) {
        if (!WriteAllTables(cwd_.Dir())) Warn("fixture tables");
        const auto& fields = TableFields(1);
        if (!WriteTable(cwd_.Dir().filePath("aba.dat"), fields, static_cast<int>(Banks().size()),
                        [](int r, int f) { return Banks()[size_t(r)][size_t(f)]; }))
            Warn("aba table");
        if (extra) extra(cwd_.Dir());
        oldHook_ = SetErrorHook([this](const QString& m) { Errors << m; });
        TMainForm::TOptions o;
        o.ProgramDir = cwd_.Path();
        o.ShowStartError = [this](const QString& m) { Errors << m; };
        Form = std::make_unique<TMainForm>(std::move(o));
    }
    ~TPageWindow() {
        Form.reset();
        SetErrorHook(std::move(oldHook_));
    }
    TPageWindow(const TPageWindow&) = delete;
    TPageWindow& operator=(const TPageWindow&) = delete;

    bool ShowActive() {
        Form->show();
        Form->activateWindow();
        return QTest::qWaitForWindowActive(Form.get());
    }
    TTablePage& Page(int tag) const { return *Form->PageOfTag(tag); }
    tally::TTallyTable& Table(int tag) const { return *Form->TableOfTag(tag); }
    QString Panel(int i) const { return Form->Status().Text(i); }
    // A record's value by view row.
    QString Value(int tag, int row, const char* field) const {
        tally::TTallyTable& t = Table(tag);
        return QString::fromStdString(t.DisplayTextAt(row, t.FieldByName(field).Index()));
    }
    QStringList Column(int tag, const char* field) const {
        QStringList out;
        for (int r = 0; r < Table(tag).RecordCount(); ++r)
            out << Value(tag, r, field);
        return out;
    }

    std::unique_ptr<TMainForm> Form;
    QStringList Errors;

  private:
    static void Warn(const char* what) { qWarning("cannot write the %s", what); }
    TTempCurrentDir cwd_;
    TErrorHook oldHook_;
};

} // namespace tellary::test
