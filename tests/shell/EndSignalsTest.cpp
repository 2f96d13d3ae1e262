// Ending by a signal, in a real process: this program starts itself as a child that shows the main
// window over the fixture tables and types into the notes, then sends it real signals. SIGKILL after an
// idle moment finds the notes saved already; SIGTERM, SIGINT and SIGHUP run the close sequence, and
// end the program even when the notes cannot be written, their text then kept in a file that is named.
// Two children in one folder are two copies of the program: neither saves over the other's notes.
#include "shell/app/EndSignals.h"
#include "notes/NotesEditor.h"
#include "notes/NotesKeeper.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>

using namespace tellary;
using namespace tellary::test;

namespace {

constexpr char kChild[] = "--child";

// The child: the main window with the program's signal handling, the text typed, "typed" said.
int RunChild(const QString& dir, const QString& text) {
    if (!QDir::setCurrent(dir)) return 2;
    TMainForm form(
        {.ProgramDir = dir, .ShowStartError = [](const QString& m) { qWarning("%s", qPrintable(m)); }});
    if (form.StartFailed()) return 3;
    WatchEndSignals(&form, [&form](int sig) { form.EndBySignal(sig); });
    QObject::connect(&form, &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    form.ShowPageOfTag(kNotesTag);
    QTest::keyClicks(form.NotesEditor()->Editor(), text);
    std::fputs("typed\n", stdout);
    std::fflush(stdout);
    return QApplication::exec();
}

QString FirstText(const QByteArray& bytes) {
    const notes::TNotesData d = notes::ReadNotes(bytes);
    return d.Paragraphs.empty() || d.Paragraphs[0].Runs.empty() ? QString() : d.Paragraphs[0].Runs[0].Text;
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct TChild {
    QTemporaryDir ownDir;
    QString dirPath = ownDir.path();
    QProcess process;
    QByteArray errors; // the child's standard error, once it has ended
    QString NotesPath() const { return QDir(dirPath).filePath(QStringLiteral("notes.dat")); }
    // Starts the child and waits until it has typed `text`.
    bool Start(const QString& text) {
        if (!QFileInfo::exists(QDir(dirPath).filePath(QStringLiteral("aba.dat"))) &&
            !WriteAllTables(QDir(dirPath)))
            return false;
        process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild), dirPath, text});
        QByteArray out;
        while (!out.contains("typed\n")) {
            if (!process.waitForReadyRead(60000)) return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }
    void Signal(int sig) { ::kill(static_cast<pid_t>(process.processId()), sig); }
    bool Ended(int ms) {
        const bool ended = process.waitForFinished(ms);
        errors = process.readAllStandardError();
        return ended;
    }
    QString SavedText() const {
        if (!QFileInfo::exists(NotesPath())) return QStringLiteral("(no notes.dat)");
        return FirstText(ReadBytes(NotesPath()));
    }
    // The file that standard error names as holding the notes ("... kept in PATH").
    QString KeptIn() const {
        const QString text = QString::fromLocal8Bit(errors);
        const qsizetype at = text.lastIndexOf(QStringLiteral("kept in "));
        return at < 0 ? QString() : text.mid(at + 8).section(QLatin1Char('\n'), 0, 0).trimmed();
    }
};

} // namespace

class EndSignalsTest : public QObject {
    Q_OBJECT
  private slots:
    void idleNotesSurviveAKill() {
        TChild child;
        QVERIFY(child.Start(QStringLiteral("typed before the kill")));
        QTest::qWait(10000);
        child.Signal(SIGKILL);
        QVERIFY(child.Ended(30000));
        QCOMPARE(child.process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.SavedText(), QStringLiteral("typed before the kill"));
    }

    void signalsRunTheClose_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    // Sent the moment the text is in, before any idle save: the close saves it and the process ends
    // normally.
    void signalsRunTheClose() {
        QFETCH(int, sig);
        TChild child;
        QVERIFY(child.Start(QStringLiteral("typed just now")));
        child.Signal(sig);
        QVERIFY(child.Ended(30000));
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QCOMPARE(child.SavedText(), QStringLiteral("typed just now"));
    }

    void signalsEndWhenNotesCannotBeWritten_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only, SIGTERM") << int(SIGTERM) << "read-only";
        QTest::newRow("read-only, SIGINT") << int(SIGINT) << "read-only";
        QTest::newRow("read-only, SIGHUP") << int(SIGHUP) << "read-only";
        QTest::newRow("dangling link, SIGTERM") << int(SIGTERM) << "dangling link";
        QTest::newRow("linked newer read-only, SIGTERM") << int(SIGTERM) << "linked newer";
    }

    // The reported hang: the close said "Unable to write to ..." in a box nobody could answer, again at
    // every signal, until SIGKILL took the typed text with it. Now the process ends within seconds with
    // a status that says something was not written, the file it could not write is as it was, and the
    // typed text is in the file that standard error names.
    void signalsEndWhenNotesCannotBeWritten() {
        QFETCH(int, sig);
        QFETCH(QString, kind);
        TChild child;
        QTemporaryDir elsewhere;
        const QString path = child.NotesPath();
        QByteArray original = notes::WriteNotes({});
        QString real = path;
        if (kind == QLatin1String("dangling link")) {
            QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("unmounted/notes.dat")), path));
        } else {
            if (kind == QLatin1String("linked newer")) {
                original[8] = 2; // a later version of the file
                real = elsewhere.filePath(QStringLiteral("real-notes.dat"));
                QVERIFY(QFile::link(real, path));
            }
            QFile f(real);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(original) == original.size());
            f.close();
            QVERIFY(
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        QVERIFY(child.Start(QStringLiteral("typed where it cannot go")));
        QElapsedTimer clock;
        clock.start();
        child.Signal(sig);
        QVERIFY2(child.Ended(15000), "still running 15 s after the signal");
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 128 + sig);
        if (kind != QLatin1String("dangling link")) QCOMPARE(ReadBytes(real), original);
        if (kind == QLatin1String("linked newer")) {
            QVERIFY(!QFileInfo(path + QStringLiteral(".bak")).isSymLink());
            QCOMPARE(ReadBytes(path + QStringLiteral(".bak")), original);
        }
        const QString kept = child.KeptIn();
        QVERIFY2(!kept.isEmpty(), child.errors.constData());
        QCOMPARE(FirstText(ReadBytes(kept)), QStringLiteral("typed where it cannot go"));

        // The next start names that file on the Notes page.
        notes::TNotesEditor ed;
        notes::TNotesKeeper next(ed, path);
        next.Load();
        QVERIFY(next.StartNotices().join(QLatin1Char('\n')).contains(kept));
    }

    // Two copies in one folder: A saves its text, B starts from it and saves its own over it; A's close
    // finds the file changed under it, leaves B's notes standing and keeps its own in a file it names.
    void twoCopiesNeverOverwriteEachOther() {
        TChild a;
        QVERIFY(a.Start(QStringLiteral("alpha")));
        QTRY_COMPARE_WITH_TIMEOUT(a.SavedText(), QStringLiteral("alpha"), 30000);
        TChild b;
        b.dirPath = a.dirPath;
        QVERIFY(b.Start(QStringLiteral("beta ")));
        QTRY_COMPARE_WITH_TIMEOUT(b.SavedText(), QStringLiteral("beta alpha"), 30000);

        a.Signal(SIGTERM);
        QVERIFY(a.Ended(15000));
        QCOMPARE(a.SavedText(), QStringLiteral("beta alpha"));
        const QString kept = a.KeptIn();
        QVERIFY2(!kept.isEmpty(), a.errors.constData());
        QCOMPARE(FirstText(ReadBytes(kept)), QStringLiteral("alpha"));

        b.Signal(SIGTERM);
        QVERIFY(b.Ended(15000));
        QCOMPARE(b.process.exitCode(), 0);
        QCOMPARE(b.SavedText(), QStringLiteral("beta alpha"));
        QCOMPARE(FirstText(ReadBytes(kept)), QStringLiteral("alpha"));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], kChild) == 0)
        return RunChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    EndSignalsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "EndSignalsTest.moc"
