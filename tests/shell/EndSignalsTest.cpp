// Ending by a signal, in a real process: this program starts itself as a child that shows the main
// window over the fixture tables and types into the notes, then sends it real signals. SIGKILL after an
// idle moment finds the notes saved already; SIGTERM, SIGINT and SIGHUP run the close sequence.
#include "shell/app/EndSignals.h"
#include "notes/NotesEditor.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"

#include <QApplication>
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
    WatchEndSignals(&form, [&form](int) { form.RequestExit(); });
    QObject::connect(&form, &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    form.ShowPageOfTag(kNotesTag);
    QTest::keyClicks(form.NotesEditor()->Editor(), text);
    std::fputs("typed\n", stdout);
    std::fflush(stdout);
    return QApplication::exec();
}

struct TChild {
    QTemporaryDir dir;
    QProcess process;
    QString NotesPath() const { return dir.filePath(QStringLiteral("notes.dat")); }
    // Starts the child and waits until it has typed `text`.
    bool Start(const QString& text) {
        if (!WriteAllTables(QDir(dir.path()))) return false;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kChild), dir.path(), text});
        QByteArray out;
        while (!out.contains("typed\n")) {
            if (!process.waitForReadyRead(60000)) return false;
            out += process.readAllStandardOutput();
        }
        return true;
    }
    void Signal(int sig) { ::kill(static_cast<pid_t>(process.processId()), sig); }
    QString SavedText() const {
        QFile f(NotesPath());
        if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("(no notes.dat)");
        const notes::TNotesData d = notes::ReadNotes(f.readAll());
        return d.Paragraphs.empty() || d.Paragraphs[0].Runs.empty() ? QString()
                                                                    : d.Paragraphs[0].Runs[0].Text;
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
        QVERIFY(child.process.waitForFinished(30000));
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
        QVERIFY(child.process.waitForFinished(30000));
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QCOMPARE(child.SavedText(), QStringLiteral("typed just now"));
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
