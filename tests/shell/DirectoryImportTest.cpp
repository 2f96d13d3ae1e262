// The user's own tables folder in the program: a table there takes the place of the bundled one at
// start, and "Import directory..." builds the ABA and routing tables there from the directory files,
// shown at once, while the bundled tables stay as they are.
#include "shell/window/DirectoryImport.h"
#include "browser/GridModel.h"
#include "engine/TallyCursor.h"
#include "engine/TallySession.h"
#include "exchange/Importers.h"
#include "shell/app/Tellary.h"
#include "shell/dialogs/Info.h"
#include "shell/dialogs/PasswordDialog.h"
#include "shell/window/LookupBox.h"
#include "shell/window/MainForm.h"
#include "tests/browser/PageFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sstream>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kAba = 0, kZip = 1, kRouting = 8; // page tags

QString Fixture(const char* name) {
    return QStringLiteral(EXCHANGE_FIXTURES "/") + QLatin1String(name);
}

// A table of the bundled kind: a few rows under the samples' comment.
bool WriteSampleTable(const QString& path, int table) {
    tally::TTallyCursor store;
    std::vector<tally::TTallyFieldDef> defs;
    for (const std::string& f : TableFields(table))
        defs.push_back(tally::FieldDef(f, 's', 40));
    store.DefineFields(defs);
    store.TableComment = "Sample rows only: build the real table with tally-table import-fedach";
    for (int r = 0; r < 2; ++r) {
        tally::TTallyRecord* rec = store.AppendRecord();
        for (int f = 0; f < static_cast<int>(defs.size()); ++f)
            store.StoreText(*rec, f, f == 1 ? "SAMPLE ROW - NOT A REAL BANK" : "0");
    }
    std::string reason;
    return store.SaveToFile(path.toStdString(), 0, false, "", reason);
}

// A table of the fixture's fields, protected by `password`.
bool WriteProtectedTable(const QString& path, int table, const std::string& password) {
    tally::TTallyCursor store;
    std::vector<tally::TTallyFieldDef> defs;
    for (const std::string& f : TableFields(table))
        defs.push_back(tally::FieldDef(f, 's', 40));
    store.DefineFields(defs);
    store.StoreText(*store.AppendRecord(), 0, "PROTECTED");
    store.SetPassword(password);
    std::string reason;
    return store.SaveToFile(path.toStdString(), 0, false, "", reason);
}

QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString WriteText(const QDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QLatin1String(name)));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qWarning("cannot write %s", name);
    return f.fileName();
}

// The main window over the fixture tables of the current directory, with a user's tables folder of its own.
class TImportWindow {
  public:
    // The bundled ABA and routing tables are the samples when `samples` is set.
    explicit TImportWindow(bool samples = false) {
        WriteAllTables(cwd_.Dir());
        if (samples)
            for (int table : {1, 9})
                WriteSampleTable(cwd_.Dir().filePath(Latin(TableSpec(table).FileName)), table);
    }
    static QString Latin(std::string_view s) { return QString::fromLatin1(s.data(), qsizetype(s.size())); }
    void Start() {
        TMainForm::TOptions o;
        o.ProgramDir = cwd_.Path();
        o.ShowStartError = [this](const QString& m) { StartErrors << m; };
        o.UserTablesDir = UserDir();
        Form = std::make_unique<TMainForm>(std::move(o));
        Import().SetFileChooser([this](int) { return Chosen; });
    }
    TDirectoryImport& Import() const { return Form->DirectoryImport(); }
    QString UserTable(const char* name) const { return UserDir() + QLatin1Char('/') + QLatin1String(name); }
    // The line above a page's grid, when it shows.
    bool NoticeShown(int tag) const {
        QWidget* notice = Form->PageOfTag(tag)->Notice();
        return notice && !notice->isHidden();
    }
    QString Message() const { return Form->Status().Text(TStatusPanels::kMessage); }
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
    QString Chosen; // what the file question answers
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

    // The sample pages say so and offer the import; the import shows the real records at once, the
    // totals and the about box follow, and the next start opens the imported tables.
    void importReplacesTheSamplesAtOnce() {
        TImportWindow w(true);
        const auto bundled = w.Bundled();
        w.Start();
        QVERIFY(!w.Form->StartFailed());
        TAbout about(w.Form->RecordTotals(), {.MainWindow = w.Form.get()});
        OpenAboutFrom(*w.Form, about);
        w.Form->resize(1000, 700);
        w.Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));

        for (int tag : {kAba, kRouting}) {
            QVERIFY(w.NoticeShown(tag));
            TTablePage* page = w.Form->PageOfTag(tag);
            QVERIFY(page->NoticeLabel()->text().contains(QStringLiteral("sample rows")));
            QCOMPARE(page->NoticeButton()->text(), QStringLiteral("Import directory..."));
            // The grid's context menu holds the same action.
            QVERIFY(page->Grid()->actions().contains(w.Import().Item(tag)));
        }
        QVERIFY(!w.NoticeShown(kZip));
        QVERIFY(!w.Import().Item(kZip));
        QVERIFY(!w.Form->PageOfTag(kZip)->Grid()->actions().contains(w.Import().Item(kAba)));

        // The ABA page's button: a FedACH directory with a repeated number and a line of another office.
        w.Chosen = Fixture("fedach-sample.txt");
        QTest::mouseClick(w.Form->PageOfTag(kAba)->NoticeButton(), Qt::LeftButton);
        QVERIFY2(w.Errors.isEmpty(), qPrintable(w.Errors.join(QLatin1Char('\n'))));
        QCOMPARE(w.Table(kAba).RecordCount(), 3);
        QCOMPARE(w.Cell(kAba, 1, "BankName"), QStringLiteral("SAMPLE BANK TWO, N.A."));
        QCOMPARE(w.Cell(kAba, 1, "BankZip"), QStringLiteral("60601-1234"));
        QCOMPARE(w.Form->PageOfTag(kAba)->Model()->rowCount(), 3);
        QCOMPARE(w.Form->RecordTotals()[kAba], 3);
        QCOMPARE(w.Form->Status().Text(2), QStringLiteral("Total Records: 3"));
        QCOMPARE(about.CountLabel(0)->text(), QStringLiteral("3"));
        QVERIFY2(w.Message().startsWith(QStringLiteral("3 records imported from fedach-sample.txt")),
                 qPrintable(w.Message()));
        QVERIFY(!w.NoticeShown(kAba));
        QVERIFY(w.NoticeShown(kRouting));
        QVERIFY(QFileInfo(w.UserTable("aba.dat")).isFile());
        QCOMPARE(w.Bundled(), bundled);

        // The lookup answers from the new table.
        w.Form->LookupBox().Edit()->setText(QStringLiteral("021000021"));
        w.Form->LookupBox().LookupClick();
        QCOMPARE(w.Form->ActiveTag(), kAba);
        QCOMPARE(w.Cell(kAba, w.Table(kAba).RecNo() - 1, "ABANumber"), QStringLiteral("021000021"));

        // The routing page from the grid's menu item: the Fedwire directory, with a repeated number.
        w.Form->ShowPageOfTag(kRouting);
        w.Chosen = Fixture("fedwire-sample.txt");
        w.Import().Item(kRouting)->trigger();
        QVERIFY2(w.Errors.isEmpty(), qPrintable(w.Errors.join(QLatin1Char('\n'))));
        QCOMPARE(w.Table(kRouting).RecordCount(), 4);
        QCOMPARE(w.Form->Status().Text(2), QStringLiteral("Total Records: 4"));
        QCOMPARE(about.CountLabel(1)->text(), QStringLiteral("4"));
        QVERIFY(!w.NoticeShown(kRouting));
        about.close();
        w.Form->hide();

        // The next start opens the user's tables and says nothing about samples.
        TImportWindow again; // another current folder, the same user folder through the options
        w.Form.reset();
        TMainForm::TOptions o;
        o.ProgramDir = again.Cwd().path();
        o.UserTablesDir = w.UserDir();
        o.ShowStartError = [](const QString&) {};
        TMainForm next(std::move(o));
        QCOMPARE(next.RecordTotals()[kAba], 3);
        QCOMPARE(next.RecordTotals()[kRouting], 4);
        QVERIFY(!next.PageOfTag(kAba)->Notice());
    }

    // A refused file is reported by its name and line, and the table open before stays, its file too.
    void refusalsNameTheFileAndLine() {
        TImportWindow w(true);
        w.Start();
        QTemporaryDir dir;
        QByteArray fedach = Bytes(Fixture("fedach-sample.txt"));
        const qsizetype third = fedach.indexOf('\n', fedach.indexOf('\n') + 1) + 1;
        fedach.remove(third + 40, 5); // line 3 is five characters short
        struct Case {
            int tag;
            QString file;
            QString says;
        };
        const Case cases[] = {
            {kAba, WriteText(QDir(dir.path()), "FedACHdir.txt", fedach),
             QStringLiteral("line 3: 150 characters")},
            {kRouting, WriteText(QDir(dir.path()), "FedACHdir.txt", fedach),
             QStringLiteral("line 3: 150 characters")},
            {kAba, Fixture("fedwire-sample.txt"), QStringLiteral("Fedwire directory")},
            {kRouting, WriteText(QDir(dir.path()), "fpddir.txt", "\n"), QStringLiteral("holds no records")},
            {kAba, dir.filePath(QStringLiteral("missing.txt")), QString()},
        };
        for (const Case& c : cases) {
            w.Errors.clear();
            w.Chosen = c.file;
            w.Import().Item(c.tag)->trigger();
            QCOMPARE(w.Errors.size(), 1);
            QVERIFY2(w.Errors.front().contains(QDir::toNativeSeparators(c.file)) &&
                         w.Errors.front().contains(c.says),
                     qPrintable(w.Errors.front()));
            QCOMPARE(w.Table(c.tag).RecordCount(), 2);
            QVERIFY(w.NoticeShown(c.tag));
            QVERIFY(!QFileInfo::exists(w.UserTable("aba.dat")) &&
                    !QFileInfo::exists(w.UserTable("routings.dat")));
        }
    }

    // Started from a folder without tables, the program finds the bundled ones beside itself.
    void bundledTablesBesideTheProgram() {
        TTempCurrentDir cwd; // empty
        QTemporaryDir program, user;
        QVERIFY(WriteAllTables(QDir(program.path())));
        TMainForm::TOptions o;
        o.ProgramDir = program.path();
        o.UserTablesDir = user.path();
        QStringList errors;
        o.ShowStartError = [&errors](const QString& m) { errors << m; };
        TMainForm form(std::move(o));
        QVERIFY2(!form.StartFailed(), qPrintable(errors.join(QLatin1Char('\n'))));
        for (int tag : {kAba, kZip, kRouting})
            QCOMPARE(form.RecordTotals()[tag], FixtureRecords(TableOfTag(tag)));
        QCOMPARE(QString::fromStdString(form.TableOfTag(kZip)->TableName()),
                 QDir(program.path()).filePath(QStringLiteral("zips.dat")));
    }

    // The user's own protected table names itself in the prompt; Cancel opens the bundled table in
    // its place and says so. A bundled protected table cancelled still ends the start.
    void cancelledUserTableGivesWayToTheBundledOne() {
        tally::TTallySession::Instance().ClearPasswords();
        InstallPasswordDialog();
        QStringList prompts;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TPasswordDialog*>(QApplication::activeModalWidget())) {
                prompts << d->Label()->text();
                d->CancelButton()->click();
            }
        });
        driver.start(20);

        TImportWindow w;
        QVERIFY(QDir().mkpath(w.UserDir()));
        QVERIFY(WriteProtectedTable(w.UserTable("aba.dat"), 1, "secret"));
        w.Start();
        QCOMPARE(prompts, QStringList{QStringLiteral("Enter password for aba.dat:")});
        QVERIFY2(!w.Form->StartFailed(), qPrintable(w.StartErrors.join(QLatin1Char('\n'))));
        QCOMPARE(w.Form->RecordTotals()[kAba], FixtureRecords(1));
        QCOMPARE(QString::fromStdString(w.Table(kAba).TableName()), QStringLiteral("aba.dat"));
        QVERIFY2(w.Message().contains(QDir::toNativeSeparators(w.UserTable("aba.dat"))) &&
                     w.Message().contains(QStringLiteral("bundled")),
                 qPrintable(w.Message()));

        prompts.clear();
        TImportWindow bundled;
        QVERIFY(WriteProtectedTable(bundled.Cwd().filePath(QStringLiteral("aba.dat")), 1, "secret"));
        bundled.Start();
        QCOMPARE(prompts, QStringList{QStringLiteral("Enter password for aba.dat:")});
        QVERIFY(bundled.Form->StartFailed());
        QVERIFY2(bundled.StartErrors.value(0).contains(QStringLiteral("\n\raba.dat")),
                 qPrintable(bundled.StartErrors.value(0)));
        driver.stop();
        tally::TTallySession::Instance().OnPasswordRequest = nullptr;
        tally::TTallySession::Instance().OnWrongPassword = nullptr;
    }

    // A directory as an editor or a download leaves it (a byte-order mark, the records' trailing blanks
    // cut) imports; a city cut to the field's length is counted in the status as the tool counts it.
    void editedDirectoryImportsAndCutCitiesAreCounted() {
        TImportWindow w(true);
        w.Start();
        QTemporaryDir dir;
        QByteArray fedwire = "\xEF\xBB\xBF";
        const QList<QByteArray> lines = Bytes(Fixture("fedwire-sample.txt")).split('\n');
        for (QByteArray line : lines) {
            if (line.isEmpty()) continue;
            line.replace(93, 8, QByteArray(8, ' ')); // no date: the record ends in blanks
            while (line.endsWith(' '))
                line.chop(1);
            fedwire += line + "\r\n";
        }
        w.Chosen = WriteText(QDir(dir.path()), "fpddir.txt", fedwire);
        w.Import().Item(kRouting)->trigger();
        QVERIFY2(w.Errors.isEmpty(), qPrintable(w.Errors.join(QLatin1Char('\n'))));
        std::ostringstream log;
        const exchange::TImportReport tool = exchange::ImportFedwire(
            fedwire.toStdString(), QDir(dir.path()).filePath(QStringLiteral("tool.dat")).toStdString(), {},
            log);
        QCOMPARE(tool.CutCities, size_t(1));
        QCOMPARE(w.Table(kRouting).RecordCount(), int(tool.Written));
        QVERIFY2(w.Message().contains(QStringLiteral("1 city names cut to 21 characters")),
                 qPrintable(w.Message()));
        QVERIFY(
            QString::fromStdString(log.str()).contains(QStringLiteral("city names cut to 21 characters: 1")));
    }

    // Cancel in the progress dialog leaves the table as it was, in the window and on disk.
    void cancelLeavesTheOldTable() {
        TImportWindow w(true);
        w.Start();
        w.Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.Form.get()));
        w.Chosen = Fixture("fedach-sample.txt");
        w.Import().Item(kAba)->trigger();
        QCOMPARE(w.Table(kAba).RecordCount(), 3);
        const QByteArray before = Bytes(w.UserTable("aba.dat"));

        // A directory of 20,000 records; the dialog shows, and Cancel is pressed while it does.
        QTemporaryDir dir;
        const QByteArray line = Bytes(Fixture("fedach-sample.txt")).left(156);
        QByteArray big;
        for (int i = 0; i < 20000; ++i)
            big += QByteArray::number(100000000 + i) + line.mid(9);
        w.Chosen = WriteText(QDir(dir.path()), "FedACHdir.txt", big);
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (auto* d : w.Form->findChildren<QProgressDialog*>())
                if (d->isVisible() && !d->wasCanceled()) {
                    seen = true;
                    QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
                }
        });
        poll.start(0);
        w.Import().Item(kAba)->trigger();
        poll.stop();
        QVERIFY(seen);
        QVERIFY(w.Errors.isEmpty());
        QCOMPARE(w.Table(kAba).RecordCount(), 3);
        QCOMPARE(Bytes(w.UserTable("aba.dat")), before);
        QCOMPARE(w.Message(), QStringLiteral("Import cancelled; the table stays as it was"));

        // Without Cancel the same directory goes in whole.
        QVERIFY(w.Import().ImportFile(kAba, w.Chosen));
        QCOMPARE(w.Table(kAba).RecordCount(), 20000);
        QCOMPARE(w.Form->RecordTotals()[kAba], 20000);
    }
};

QTEST_MAIN(DirectoryImportTest)
#include "DirectoryImportTest.moc"
