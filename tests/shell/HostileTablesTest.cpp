// The whole program over table files that are not what they should be: pipes, sockets and folders in
// place of a table, damaged and cut files, huge declared lengths and fields that do not fit the page.
// Each must end in the program's own message, never a hang or a crash.
#include "browser/FindFilter.h"
#include "browser/SearchPanel.h"
#include "browser/TablePage.h"
#include "engine/TallyCursor.h"
#include "shell/app/Tellary.h"
#include "shell/app/TellaryApp.h"
#include "shell/skins/SkinEngine.h"
#include "shell/window/LookupBox.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"
#include "tests/ui/ErrorLog.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr int kMasterCardTag = 2; // table 3, "mc.dat": Bin, BankName, BankCountry, BankPhone

struct TStartRecord {
    QStringList messages;
    TMainForm::TOptions Options(const QString& dir) {
        return {.ProgramDir = dir, .ShowStartError = [this](const QString& m) { messages << m; }};
    }
};

// Writes a table of the given fields; each value "<field>-<record>" unless `value` says otherwise.
using TCellFn = std::function<std::string(int record, const std::string& field)>;

bool WriteDefs(
    const QString& path, const std::vector<tally::TTallyFieldDef>& defs, int records,
    const TCellFn& value = [](int r, const std::string& f) { return FixtureValue(f, r); }) {
    tally::TTallyCursor store;
    store.DefineFields(defs);
    for (int r = 0; r < records; ++r) {
        tally::TTallyRecord* rec = store.AppendRecord();
        for (size_t f = 0; f < defs.size(); ++f)
            store.StoreText(*rec, static_cast<int>(f), value(r, defs[f].Name));
    }
    std::string reason;
    if (store.SaveToFile(path.toStdString(), 0, false, "", reason)) return true;
    qWarning("cannot write %s: %s", qPrintable(path), reason.c_str());
    return false;
}

bool MakeSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (static_cast<size_t>(name.size()) >= sizeof addr.sun_path) return ::close(fd), false;
    std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd); // the socket file stays behind
    return bound;
}

// The highest resident memory of the process so far, in MB.
long PeakMb() {
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return use.ru_maxrss / 1024;
}

QString Panel(TMainForm& form, int i) {
    return form.Status().Text(i);
}

void SetBox(const TSearchPanel& panel, int box, const QString& text) {
    panel.Edit(box)->setText(text);
}

} // namespace

class HostileTablesTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { UseCompactFont(); }

    // Whatever stands in place of "mc.dat", start-up ends, names the file and says why, and the other
    // tables are open and whole.
    void aTableThatCannotBeReadFailsAlone_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString damaged = QStringLiteral("mc.dat: Error opening table: ");
        QTest::newRow("named pipe") << "fifo" << QStringLiteral("mc.dat is not a regular file");
        QTest::newRow("socket") << "socket" << QStringLiteral("mc.dat is not a regular file");
        QTest::newRow("directory") << "directory" << QStringLiteral("Error opening file mc.dat");
        QTest::newRow("cut in its records") << "half" << damaged;
        QTest::newRow("cut in its header") << "head" << damaged;
        QTest::newRow("empty") << "empty" << damaged;
        QTest::newRow("unreadable") << "mode000" << QStringLiteral("Cannot open file \"mc.dat\"");
    }

    void aTableThatCannotBeReadFailsAlone() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        const QString path = cwd.Dir().filePath(QStringLiteral("mc.dat"));
        const QByteArray local = QFile::encodeName(path);
        if (kind == "half" || kind == "head") {
            const qint64 size = QFileInfo(path).size();
            QVERIFY(::truncate(local.constData(), kind == "half" ? size / 2 + 3 : 20) == 0);
        } else if (kind == "mode000") {
            QVERIFY(::chmod(local.constData(), 0) == 0);
            if (::access(local.constData(), R_OK) == 0) QSKIP("running as a user who reads any file");
        } else {
            QVERIFY(QFile::remove(path));
            if (kind == "fifo") QVERIFY(::mkfifo(local.constData(), 0600) == 0);
            if (kind == "socket") QVERIFY(MakeSocket(path));
            if (kind == "directory") QVERIFY(cwd.Dir().mkdir(QStringLiteral("mc.dat")));
            if (kind == "empty") QVERIFY(QFile(path).open(QIODevice::WriteOnly));
        }
        const auto before = cwd.Snapshot();

        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(form.StartFailed());
        QCOMPARE(rec.messages,
                 QStringList(QStringLiteral(
                     "Can not open these databases:\n\r\n\rmc.dat\n\r\n\rProgram terminates.")));
        QCOMPARE(form.StartFailures().size(), 1);
        QVERIFY2(form.StartFailures()[0].startsWith(reason), qPrintable(form.StartFailures()[0]));
        for (int table = 1; table <= kTableCount; ++table) {
            if (table == 3) continue;
            const tally::TTallyTable* t = form.TableOfTag(TagOfTable(table));
            QVERIFY(t->Active());
            QCOMPARE(t->RecordCount(), FixtureRecords(table));
        }
        QCOMPARE(cwd.Snapshot(), before);
    }

    // A table larger than the memory the program may take: the reason says so and names the table.
    void aTableLargerThanMemoryIsNamed() {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the address sanitizer needs more address space than this test leaves");
#endif
#endif
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir(), {"mc.dat"}));
        QFile big(cwd.Dir().filePath("mc.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(4) << 30)); // sparse: takes no room on the disk
        big.close();

        // The address space the process has now, and a little more, is all it gets for the start.
        QFile statm(QStringLiteral("/proc/self/statm"));
        QVERIFY(statm.open(QIODevice::ReadOnly));
        const rlim_t used =
            statm.readAll().split(' ').value(0).toULongLong() * rlim_t(::sysconf(_SC_PAGESIZE));
        rlimit old{};
        QVERIFY(::getrlimit(RLIMIT_AS, &old) == 0);
        rlimit tight = old;
        tight.rlim_cur = used + (rlim_t(512) << 20);
        QVERIFY(::setrlimit(RLIMIT_AS, &tight) == 0);
        TStartRecord rec;
        std::unique_ptr<TMainForm> form;
        try {
            form = std::make_unique<TMainForm>(rec.Options(cwd.Path()));
        } catch (...) {
        }
        ::setrlimit(RLIMIT_AS, &old);
        QVERIFY(form);
        QVERIFY(form->StartFailed());
        QCOMPARE(form->StartFailures(),
                 QStringList(QStringLiteral("not enough memory to open mc.dat (4295 MB)")));
    }

    // Fields declared a billion characters long hold short values: opening, finding, filtering and
    // sorting take what the values need, not what the declaration says.
    void hugeDeclaredLengthsCostWhatTheValuesHold() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir(), {"mc.dat"}));
        std::vector<tally::TTallyFieldDef> defs;
        for (const std::string& f : TableFields(3))
            defs.push_back(tally::FieldDef(f, 's', 999999999));
        constexpr int kRecords = 40;
        QVERIFY(WriteDefs(cwd.Dir().filePath("mc.dat"), defs, kRecords,
                          [](int r, const std::string&) { return std::to_string(100000 + r); }));

        TErrorLog log;
        TStartRecord rec;
        const long peakBefore = PeakMb();
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(rec.messages.isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowPageOfTag(kMasterCardTag);
        tally::TTallyTable& t = *form.TableOfTag(kMasterCardTag);
        TSearchController& c = *form.SearchControllerOfTag(kMasterCardTag);
        const TSearchPanel& p = c.Panel();
        QCOMPARE(t.RecordCount(), kRecords);

        // Find: the exact value, then a value found nowhere.
        SetBox(p, 0, QStringLiteral("100017"));
        p.FindButton->click();
        QCOMPARE(t.RecNo(), 18);
        SetBox(p, 0, QStringLiteral("100999"));
        p.FindButton->click();
        QCOMPARE(Panel(form, 3), QStringLiteral("Nothing Found"));
        // Filter by prefix, then Auto Filter key by key.
        SetBox(p, 0, QStringLiteral("10001"));
        p.FilterButton->click();
        QCOMPARE(t.RecordCount(), 10);
        QCOMPARE(Panel(form, 1), QStringLiteral("Records Found: 10"));
        p.AutoFilter->trigger();
        p.Edit(0)->clear();
        QCOMPARE(t.RecordCount(), kRecords);
        QTest::keyClicks(p.Edit(0), QStringLiteral("10003"));
        QCOMPARE(t.RecordCount(), 10);
        QTest::keyClick(p.Edit(0), Qt::Key_9);
        QCOMPARE(t.RecordCount(), 1);
        p.ClearFilters->trigger();
        QCOMPARE(t.RecordCount(), kRecords);
        // Title sort, both ways.
        QHeaderView* titles = form.PageOfTag(kMasterCardTag)->Grid()->horizontalHeader();
        emit titles->sectionClicked(0);
        QCOMPARE(QString::fromStdString(t.DisplayTextAt(0, 0)), QStringLiteral("100000"));
        emit titles->sectionClicked(0);
        QCOMPARE(QString::fromStdString(t.DisplayTextAt(0, 0)), QStringLiteral("100039"));
        QCOMPARE(log.Errors, QStringList());
        // A single zero-filled buffer of the declared length would be close to a gigabyte.
        const long grown = PeakMb() - peakBefore;
        QVERIFY2(grown < 200, qPrintable(QStringLiteral("peak memory grew by %1 MB").arg(grown)));
    }

    // A table whose fields are not the page's opens; whatever names a missing field tells which one
    // through the general handler, and the page goes on working with the fields it has.
    void fieldsMissingFromTheTableAreNamed() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir(), {"mc.dat"}));
        QVERIFY(WriteDefs(cwd.Dir().filePath("mc.dat"),
                          {tally::FieldDef("Bin", 's', 30), tally::FieldDef("Spare", 's', 30),
                           tally::FieldDef("BankPhone", 's', 30)},
                          6));
        TErrorLog log;
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(rec.messages.isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowPageOfTag(kMasterCardTag);
        tally::TTallyTable& t = *form.TableOfTag(kMasterCardTag);
        const TSearchPanel& p = form.SearchControllerOfTag(kMasterCardTag)->Panel();
        QTableView* grid = form.PageOfTag(kMasterCardTag)->Grid();
        grid->viewport()->repaint(); // cells of a missing field paint empty

        // Find and sort say it as the dataset does, Filter as the filter language does.
        const QString missing = QStringLiteral("TallyTable3: Field 'BankName' not found");
        SetBox(p, 1, QStringLiteral("X"));
        p.FindButton->click();
        p.FilterButton->click();
        QCOMPARE(log.Errors,
                 QStringList({missing, QStringLiteral("TallyTable3: Field BankName is not found")}));
        // The view stays as it was until the boxes are cleared.
        QCOMPARE(t.RecordCount(), 6);
        grid->viewport()->repaint();
        log.Errors.clear();
        p.ClearFilters->trigger();
        QCOMPARE(log.Errors, QStringList());
        QVERIFY(!t.Filtered());
        emit grid->horizontalHeader()->sectionClicked(1); // "Bank Name"
        QCOMPARE(log.Errors, QStringList({missing}));

        // The fields the table has still work.
        log.Errors.clear();
        p.Edit(1)->clear();
        SetBox(p, 0, QStringLiteral("Bin-4"));
        p.FindButton->click();
        QCOMPARE(t.RecNo(), 5);
        p.FilterButton->click();
        QCOMPARE(t.RecordCount(), 1);
        emit grid->horizontalHeader()->sectionClicked(0);
        QCOMPARE(t.IndexFieldNames(), std::string("Bin"));
        QCOMPARE(log.Errors, QStringList());
        QVERIFY(form.isVisible());
    }

    // Fields of the page's names but of kinds it does not expect: a long memo where the BIN should be,
    // a number, a date and a BLOB. Find and sort on a BLOB kind say so; the rest works by the values.
    void fieldsOfOtherKindsAreHandled() {
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir(), {"mc.dat"}));
        tally::TTallyCursor store;
        store.DefineFields({tally::FieldDef("Bin", 'm'), tally::FieldDef("BankName", 'i'),
                            tally::FieldDef("BankCountry", 'd'), tally::FieldDef("BankPhone", 'o')});
        for (int r = 0; r < 5; ++r) {
            tally::TTallyRecord* rec = store.AppendRecord();
            store.StoreText(*rec, 0, std::string(100000, char('A' + r)));
            store.StoreNumber<int32_t>(*rec, 1, r * 7);
            store.StoreNumber<int32_t>(*rec, 2, 700000 + r);
            store.StoreText(*rec, 3, "blob");
        }
        std::string reason;
        QVERIFY2(store.SaveToFile(cwd.Dir().filePath("mc.dat").toStdString(), 0, false, "", reason),
                 reason.c_str());

        TErrorLog log;
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(rec.messages.isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.ShowPageOfTag(kMasterCardTag);
        tally::TTallyTable& t = *form.TableOfTag(kMasterCardTag);
        const TSearchPanel& p = form.SearchControllerOfTag(kMasterCardTag)->Panel();
        QTableView* grid = form.PageOfTag(kMasterCardTag)->Grid();
        grid->viewport()->repaint();
        const QString blobKey =
            QStringLiteral("TallyTable3: There are calc or BLOB fields in list of key fields");

        SetBox(p, 0, QStringLiteral("1"));
        p.FindButton->click();
        emit grid->horizontalHeader()->sectionClicked(0);
        QCOMPARE(log.Errors, QStringList({blobKey, blobKey}));
        p.FilterButton->click(); // a memo is matched by its text
        QCOMPARE(t.RecordCount(), 0);
        p.ClearFilters->trigger();
        log.Errors.clear();

        SetBox(p, 1, QStringLiteral("14")); // the number field, found by its value
        p.FindButton->click();
        QCOMPARE(t.RecNo(), 3);
        emit grid->horizontalHeader()->sectionClicked(1);
        emit grid->horizontalHeader()->sectionClicked(1);
        QCOMPARE(QString::fromStdString(t.DisplayTextAt(0, 1)), QStringLiteral("28"));
        grid->setCurrentIndex(grid->model()->index(1, 0));
        form.CopySelectedItem()->trigger();
        form.CopyWholeRecordItem()->trigger();
        grid->viewport()->repaint();
        // The lookup box reads the memo's text as a BIN: no digits, no hit.
        form.LookupBox().Edit()->setText(QStringLiteral("9999999999999995"));
        QTest::keyClick(form.LookupBox().Edit(), Qt::Key_Return);
        QCOMPARE(Panel(form, 3), QStringLiteral("Nothing Found"));
        QCOMPARE(log.Errors, QStringList());
    }

    // Tables with their fields and no records: a page with a search panel, a row-select page and a
    // cell page. Moving, copying, finding, filtering and sorting have no record to stand on, and say
    // nothing but "Nothing Found".
    void tablesWithoutRecordsStayQuiet() {
        TTempCurrentDir cwd;
        const int tables[] = {3, 10, 8};
        QVERIFY(WriteAllTables(cwd.Dir(), {"mc.dat", "ssn.dat", "statesuk.dat"}));
        for (int table : tables) {
            std::vector<tally::TTallyFieldDef> defs;
            for (const std::string& f : TableFields(table))
                defs.push_back(tally::FieldDef(f, 's', 30));
            const TTableEntry& entry = TableSpec(table);
            QVERIFY(WriteDefs(
                cwd.Dir().filePath(QString::fromLatin1(entry.FileName.data(), entry.FileName.size())), defs,
                0));
        }
        TErrorLog log;
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path()));
        QVERIFY(rec.messages.isEmpty());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        for (int table : tables) {
            const int tag = TagOfTable(table);
            form.ShowPageOfTag(tag);
            QTableView* grid = form.PageOfTag(tag)->Grid();
            grid->viewport()->repaint();
            for (TToolButton b :
                 {TToolButton::Next, TToolButton::Last, TToolButton::Prior, TToolButton::First})
                form.ToolAction(b)->trigger();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            grid->selectAll();
            form.CopySelectedItem()->trigger();
            form.CopyWholeRecordItem()->trigger();
            emit grid->horizontalHeader()->sectionClicked(0);
            if (TSearchController* c = form.SearchControllerOfTag(tag)) {
                SetBox(c->Panel(), 0, QStringLiteral("1"));
                c->Panel().FindButton->click();
                QCOMPARE(Panel(form, 3), QStringLiteral("Nothing Found"));
                c->Panel().FilterButton->click();
                c->Panel().ClearFilters->trigger();
            }
            QCOMPARE(Panel(form, 2), QStringLiteral("Total Records: 0"));
            QCOMPARE(log.Errors, QStringList());
        }
    }

    // The files the program keeps beside it are read at start too: a pipe in place of the notes, the
    // settings or a skin file reads as no file, and the program starts with its defaults.
    void programFilesThatArePipesReadAsAbsent_data() {
        QTest::addColumn<QString>("pipe");
        QTest::newRow("notes") << QStringLiteral("notes.dat");
        QTest::newRow("settings") << QStringLiteral("Tellary.ini");
        QTest::newRow("skin") << QStringLiteral("mine.skin");
    }

    void programFilesThatArePipesReadAsAbsent() {
        QFETCH(QString, pipe);
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        if (pipe == "mine.skin") {
            QFile ini(cwd.Dir().filePath("Tellary.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Main]\nThemeIndex=-1\nThemeFile=" + QFile::encodeName(cwd.Dir().filePath(pipe)) +
                      "\n");
        }
        QVERIFY(::mkfifo(QFile::encodeName(cwd.Dir().filePath(pipe)).constData(), 0600) == 0);

        TErrorLog log;
        TStartRecord rec;
        TMainForm form(rec.Options(cwd.Path() + QLatin1Char('/')));
        QVERIFY(!form.StartFailed());
        QCOMPARE(form.SkinEngine().SkinFile(), QString());
        // The close writes the notes and the settings; it must not wait on the pipe either. The notes
        // are never written in the pipe's place: the close says so, naming the file, and stays.
        const QString fifo = cwd.Dir().filePath(pipe);
        if (pipe == "notes.dat") {
            QVERIFY(!form.RequestExit());
            QCOMPARE(log.Errors.size(), 1);
            QVERIFY2(log.Errors[0].contains(QStringLiteral("Unable to write to ") + fifo) &&
                         log.Errors[0].contains(QStringLiteral("not a regular file")),
                     qPrintable(log.Errors[0]));
            QVERIFY(QFileInfo(fifo).isFile() == false && QFileInfo::exists(fifo));
            return;
        }
        QVERIFY(form.RequestExit());
        QCOMPARE(log.Errors, QStringList());
    }
};

int main(int argc, char** argv) {
    TTellaryApplication app(argc, argv);
    HostileTablesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "HostileTablesTest.moc"
