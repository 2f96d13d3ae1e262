// The user's own tables folder in the program: a table there takes the place of the bundled one at
// start, while the bundled tables stay as they are.
#include "shell/window/MainForm.h"
#include "tests/browser/PageFixture.h"

#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0, kRouting = 8; // page tags

// The main window over the fixture tables of the current directory, with a user's tables folder of its own.
class TImportWindow {
  public:
    TImportWindow() { WriteAllTables(cwd_.Dir()); }
    void Start() {
        TMainForm::TOptions o;
        o.ProgramDir = cwd_.Path();
        o.ShowStartError = [this](const QString& m) { StartErrors << m; };
        o.UserTablesDir = UserDir();
        Form = std::make_unique<TMainForm>(std::move(o));
    }
    QString UserDir() const { return user_.path() + QStringLiteral("/tables"); }
    QDir Cwd() const { return cwd_.Dir(); }
    std::map<QString, QString> Bundled() const { return cwd_.Snapshot(); }
    tally::TTallyTable& Table(int tag) const { return *Form->TableOfTag(tag); }
    QString Cell(int tag, int row, const char* field) const {
        tally::TTallyTable& t = Table(tag);
        return QString::fromStdString(t.DisplayTextAt(row, t.FieldByName(field).Index()));
    }

  private:
    TTempCurrentDir cwd_; // first in, last out
    QTemporaryDir user_;
    TErrorLog log_;

  public:
    QStringList& Errors = log_.Errors;
    QStringList StartErrors;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

class DirectoryImportTest : public QObject {
    Q_OBJECT
  private slots:
    // A table of the user's folder opens in place of the bundled one; the others stay the bundled ones.
    void usersTableTakesTheBundledOnesPlace() {
        TImportWindow w;
        QVERIFY(QDir().mkpath(w.UserDir()));
        QVERIFY(WriteTable(w.UserDir() + QStringLiteral("/routings.dat"), TableFields(9), 1, [](int, int f) {
            return f == 0 ? std::string("011000015") : std::string("MINE");
        }));
        QVERIFY(QDir().mkpath(w.UserDir() + QStringLiteral("/aba.dat"))); // a folder is no table
        const auto before = w.Bundled();
        w.Start();
        QVERIFY(!w.Form->StartFailed());
        QCOMPARE(w.Form->RecordTotals()[kRouting], 1);
        QCOMPARE(w.Cell(kRouting, 0, "BankName"), QStringLiteral("MINE"));
        QCOMPARE(w.Form->RecordTotals()[kAba], FixtureRecords(1));
        QCOMPARE(w.Bundled(), before);

        // A damaged table of the user's is reported by its full path, like any table that fails.
        TImportWindow broken;
        QVERIFY(QDir().mkpath(broken.UserDir()));
        QFile bad(broken.UserDir() + QStringLiteral("/zips.dat"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("not a table") > 0);
        bad.close();
        broken.Start();
        QVERIFY(broken.Form->StartFailed());
        QCOMPARE(broken.StartErrors.size(), 1);
        QVERIFY2(broken.StartErrors.front().contains(QStringLiteral("\n\r") + bad.fileName() +
                                                     QStringLiteral("\n\r")),
                 qPrintable(broken.StartErrors.front()));
    }
};

QTEST_MAIN(DirectoryImportTest)
#include "DirectoryImportTest.moc"
