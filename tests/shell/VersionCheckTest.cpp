// The version check: reading answers under several locales, the exchange with a real loopback HTTP
// server (the request bytes, answers, failures, stalls, early closes, oversized answers), the online
// detector's transitions and the checked day written at close.
#include "shell/online/VersionCheck.h"
#include "shell/online/HttpGet.h"
#include "shell/online/MakerSite.h"
#include "shell/online/NetDetector.h"
#include "shell/online/VersionAnswer.h"
#include "shell/window/MainForm.h"
#include "tests/browser/TableFixture.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <optional>

using namespace tellary;
using namespace tellary::test;

namespace {

// The one day every rig reports as today, so each check on the stored day compares against a fixed
// offset from it and never against the clock.
const QDate kToday(2026, 12, 13);

// A one-page HTTP server on loopback: records each request's bytes and answers as told.
class TLoopbackServer : public QObject {
  public:
    // Answer writes Reply whole and closes; CloseAtOnce drops the connection before reading
    // anything; Stall reads the request but never replies, so only the client's timeout ends the
    // exchange; CloseEarly writes the first half of Reply (a 10-byte reply sends 5) and closes.
    enum class TMode { Answer, CloseAtOnce, Stall, CloseEarly };

    TMode Mode = TMode::Answer;
    QByteArray Reply; // the whole reply, head and body
    // One entry per request whose head reached its blank line, kept byte for byte so tests can
    // compare them with the exact wire format.
    QList<QByteArray> Requests;
    // Counted on accept, before any reading, so connections dropped at once or left stalled are
    // counted too.
    int Connections = 0;

    TLoopbackServer() {
        QVERIFY(server_.listen(QHostAddress::LocalHost));
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection in a loop, since one newConnection signal can stand
            // for several sockets.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++Connections;
                // These sockets get no readyRead handler, so their requests are never recorded.
                if (Mode == TMode::CloseAtOnce) {
                    s->disconnectFromHost();
                    continue;
                }
                // The socket is a child of server_, so it stays alive while the server does and
                // the lambda's pointer stays valid.
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Read(s); });
            }
        });
    }
    quint16 Port() const { return server_.serverPort(); }

    // Builds an HTTP/1.0 200 reply. Ok("abc") gives the head, "Content-Length: 3", a blank line
    // and abc. With withLength false the length header is left out, and the client must read the
    // body until the close.
    static QByteArray Ok(const QByteArray& body, bool withLength = true) {
        QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
        if (withLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        return head + "\r\n" + body;
    }

  private:
    // Bytes are gathered per socket because a request may arrive over several readyRead signals.
    // Nothing is recorded or answered until the head's closing "\r\n\r\n" is seen.
    void Read(QTcpSocket* s) {
        QByteArray& got = pending_[s];
        got += s->readAll();
        if (!got.contains("\r\n\r\n")) return;
        Requests << got;
        switch (Mode) {
        case TMode::Answer:
            s->write(Reply);
            s->disconnectFromHost();
            break;
        case TMode::CloseEarly:
            s->write(Reply.left(Reply.size() / 2));
            s->disconnectFromHost();
            break;
        // The socket stays open and silent. A CloseAtOnce socket never gets here, since it has no
        // handler.
        case TMode::Stall:
        case TMode::CloseAtOnce:
            break;
        }
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// A version check against the loopback server, with a fixed day, a settable online state and a
// recording user who answers as told.
struct TCheckRig {
    // The detector's OnlineSource reads this field on every sample, so a test flips it to let the
    // check go out.
    bool online = false;
    // The reply the recorded user gives. Every question text goes into asked and every opened
    // address into opened.
    bool answerYes = true;
    QStringList asked;
    QList<QUrl> opened;
    TVersionCheck check;

    // The lambdas capture this and read the fields when they are called, not when they are built.
    // The German locale shows that the answer is read the same way under a comma decimal
    // separator.
    explicit TCheckRig(quint16 port, int timeoutMs = 5000)
        : check({.Request = RequestTo(port),
                 .HomePage = QUrl(QStringLiteral("http://home.test/")),
                 .OnlineSource = [this] { return online; },
                 .Today = [] { return kToday; },
                 .Locale = QLocale(QLocale::German, QLocale::Germany),
                 .AskYesNo =
                     [this](const QString& text) {
                         asked << text;
                         return answerYes;
                     },
                 .OpenUrl = [this](const QUrl& url) { opened << url; }}) {
        // A 20 ms sampling interval keeps QTRY waits short. Failure tests pass 400 ms instead of
        // the 5000 ms default, so a stalled server fails the exchange quickly.
        check.Detector().SetInterval(20);
        check.Http().SetTimeoutMs(timeoutMs);
    }

    // Starts from the default request and changes only the host and port, so the path and headers
    // sent to the loopback server stay those of the real request.
    static THTTPGet::TRequest RequestTo(quint16 port) {
        THTTPGet::TRequest r = TVersionCheck::DefaultRequest();
        r.Host = QStringLiteral("127.0.0.1");
        r.Port = port;
        return r;
    }
};

} // namespace

class VersionCheckTest : public QObject {
    Q_OBJECT
  private slots:
    void answers_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("offered"); // empty: nothing offered

        // offered is an empty string when the answer must offer nothing.
        struct TCase {
            const char* name;
            // Answers with embedded NUL bytes give their length outright, since a char pointer
            // would end at the first zero.
            QByteArray answer;
            const char* offered;
        };
        // The running version compares as 1.1: "1.1" and "1.05" offer nothing, the second being
        // smaller as a number. The text is cut to five characters, so "12.345" is offered as
        // "12.34". The first key found decides, so "1.0" hides a later "9.0". The key must match
        // in case, and the value must end with a bar.
        const TCase cases[] = {
            {"ini section and line", "[Versions]\r\nTellary=1.2|2005-06-01\r\n", "1.2"},
            {"same version", "Tellary=1.1|x", ""},
            {"older by digits", "Tellary=1.05|x", ""},
            {"cut to five characters", "Tellary=12.345|", "12.34"},
            {"whole number", "Tellary=2|", "2"},
            {"any one separator", "Tellary:3.0|", "3.0"},
            {"first key wins", "Tellary=1.0|\r\nTellary=9.0|", ""},
            {"key in lower case", "tellary=2.0|", ""},
            {"no bar", "Tellary=2.0\r\n", ""},
            {"key at the very end", "[Versions]\r\nTellary", ""},
            {"key and separator at the end", "Tellary=", ""},
            {"nothing but dots", "Tellary=...|", ""},
            {"overflowing exponent", "Tellary=1e999|", ""},
            {"not a number", "Tellary=abc|", ""},
            {"two points", "Tellary=1.2.3|", ""},
            {"infinity", "Tellary=inf|", ""},
            {"negative", "Tellary=-5|", ""},
            {"grouped digits", "Tellary=1,234|", ""},
            {"binary around a good line", QByteArray("\xff\xfe\x00\x01Tellary=2.0|\x00\x80", 16), "2.0"},
            {"binary version", QByteArray("Tellary=\x00\x01\xff|", 12), ""},
            {"no key at all", QByteArray(5000, '\x07'), ""},
        };
        // Every case runs under five locales, so "1,234" must be refused even under de_DE, where
        // the comma is the decimal point.
        for (const char* locale : {"C", "en_US", "de_DE", "fr_FR", "ru_RU"}) {
            for (const TCase& c : cases) {
                QTest::addRow("%s %s", locale, c.name)
                    << QString::fromLatin1(locale) << c.answer << QString::fromLatin1(c.offered);
            }
        }
    }

    void answers() {
        QFETCH(QString, locale);
        QFETCH(QByteArray, answer);
        QFETCH(QString, offered);
        // An empty optional turns into an empty string, matching the table's empty entry for
        // "nothing offered".
        const std::optional<QString> got = NewerVersionOffered(answer, QLocale(locale));
        QCOMPARE(got.value_or(QString()), offered);
    }

    // The whole exchange: the request on the wire, the offer, Yes and the home page, the day marked.
    void offersNewerVersionOnce() {
        TLoopbackServer server;
        server.Reply = TLoopbackServer::Ok("[Versions]\r\nTellary=1.2|2005-06-01\r\n");
        TCheckRig rig(server.Port());
        // Stored three days back, so today is unchecked and arming at start enables the detector.
        rig.check.SetNewVersionChecked(kToday.addDays(-3));
        rig.check.ArmAtStart(true);
        QVERIFY(rig.check.Detector().Enabled());
        // Still offline: sampling runs every 20 ms, but no connection reaches the server.
        QTest::qWait(100);
        QCOMPARE(server.Connections, 0); // offline: no request

        // Going online lets the next sample send the request. The wait ends when the user has been
        // asked.
        rig.online = true;
        QTRY_COMPARE(rig.asked.size(), 1);
        QCOMPARE(server.Requests.size(), 1);
        // The exact request: a GET line, a Host of the loopback address with its port, the fixed
        // headers and the blank line.
        QCOMPARE(server.Requests[0], "GET /versions.ini HTTP/1.0\r\n"
                                     "Host: 127.0.0.1:" +
                                         QByteArray::number(server.Port()) +
                                         "\r\n"
                                         "User-Agent: VornSoft Tellary\r\n"
                                         "Accept: */*\r\n"
                                         "Referer: VersionCheck\r\n"
                                         "Pragma: no-cache\r\n"
                                         "Cache-Control: no-cache\r\n"
                                         "\r\n");
        QCOMPARE(rig.asked[0],
                 QStringLiteral("New version of Vorn Tellary is available - 1.2\r\n"
                                "Do you want to go to program web site for more information ?"));
        // Answering Yes opens the configured home page once.
        QCOMPARE(rig.opened, QList<QUrl>{QUrl(QStringLiteral("http://home.test/"))});
        QVERIFY(rig.check.VersionCheckDone());
        // A handled answer turns the detector off, so nothing more is sampled this run.
        QVERIFY(!rig.check.Detector().Enabled());

        // Going offline and online again asks nothing more; the day stays checked at close.
        rig.check.CheckOptionChanged(true);
        // Turning the option on again leaves the detector off, because the check is done for the
        // day.
        QVERIFY(!rig.check.Detector().Enabled());
        QTest::qWait(100);
        QCOMPARE(server.Connections, 1);
        // An answer was handled, so closing writes today.
        rig.check.SettleAtClose();
        QCOMPARE(rig.check.NewVersionChecked(), kToday);
    }

    void answeringNoKeepsTheDayChecked() {
        TLoopbackServer server;
        // No Content-Length, so the body runs to the close.
        server.Reply = TLoopbackServer::Ok("Tellary=2.0|", false);
        TCheckRig rig(server.Port());
        rig.answerYes = false;
        rig.online = true;
        rig.check.ArmAtStart(true);
        QTRY_COMPARE(rig.asked.size(), 1);
        // Answering No opens nothing, yet the day still counts as checked.
        QVERIFY(rig.opened.isEmpty());
        rig.check.SettleAtClose();
        QCOMPARE(rig.check.NewVersionChecked(), kToday);
    }

    // Every failed or hostile exchange: silent, no second request this run, yesterday written at close.
    void failedExchanges_data() {
        // The mode is carried as an int and cast back in the test.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("reply");
        const QByteArray newer = "Tellary=9.9|";
        // The body offers 9.9 behind a 404 status. The offer must not be made, so the status
        // decides before the body does.
        QTest::newRow("not found") << int(TLoopbackServer::TMode::Answer)
                                   << QByteArray("HTTP/1.0 404 Not Found\r\n\r\n" + newer);
        QTest::newRow("empty body") << int(TLoopbackServer::TMode::Answer) << TLoopbackServer::Ok("");
        QTest::newRow("closed without a word") << int(TLoopbackServer::TMode::CloseAtOnce) << QByteArray();
        QTest::newRow("stalls") << int(TLoopbackServer::TMode::Stall) << QByteArray();
        // The server sends half of the reply, cutting the body short.
        QTest::newRow("closes mid-body")
            << int(TLoopbackServer::TMode::CloseEarly) << TLoopbackServer::Ok(newer + QByteArray(200, ' '));
        QTest::newRow("closes mid-head") << int(TLoopbackServer::TMode::CloseEarly)
                                         << QByteArray("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        // No status line, only something that looks like an answer.
        QTest::newRow("not http") << int(TLoopbackServer::TMode::Answer)
                                  << QByteArray("Tellary=9.9|\r\n\r\n");
        // Refused on its Content-Length alone, though only a short body follows.
        QTest::newRow("announced too large")
            << int(TLoopbackServer::TMode::Answer)
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 65537\r\n\r\n" + newer);
        // No length is announced, so the body limit has to hold while reading: the body exceeds
        // kMaxBody by the length of the offer line.
        QTest::newRow("too large unannounced")
            << int(TLoopbackServer::TMode::Answer)
            << TLoopbackServer::Ok(newer + QByteArray(THTTPGet::kMaxBody, 'x'), false);
        // A head of 100000 bytes that never reaches its blank line.
        QTest::newRow("endless head") << int(TLoopbackServer::TMode::Answer)
                                      << QByteArray("HTTP/1.0 200 OK\r\nX: " + QByteArray(100000, 'x'));
    }

    void failedExchanges() {
        QFETCH(int, mode);
        QFETCH(QByteArray, reply);
        TLoopbackServer server;
        server.Mode = static_cast<TLoopbackServer::TMode>(mode);
        server.Reply = reply;
        // A 400 ms timeout makes the stalling row fail well within QTRY_COMPARE's default
        // five-second wait.
        TCheckRig rig(server.Port(), 400);
        QSignalSpy failed(&rig.check.Http(), &THTTPGet::Failed);
        rig.online = true;
        rig.check.ArmAtStart(true);
        QTRY_COMPARE(failed.size(), 1);
        QVERIFY(!rig.check.Http().Running());
        // After a further wait there is still only one connection: a failure brings no retry this
        // run.
        QTest::qWait(100);
        QCOMPARE(server.Connections, 1);
        QVERIFY(rig.asked.isEmpty());
        QVERIFY(!rig.check.VersionCheckDone());
        QVERIFY(!rig.check.Detector().Enabled());
        rig.check.SettleAtClose();
        // With no answer handled, closing writes yesterday rather than today.
        QCOMPARE(rig.check.NewVersionChecked(), kToday.addDays(-1));
    }

    void refusedConnectionFails() {
        // The server is destroyed at the closing brace, so nothing listens on the port it took.
        quint16 port = 0;
        {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        THTTPGet http;
        http.SetRequest(TCheckRig::RequestTo(port));
        QSignalSpy failed(&http, &THTTPGet::Failed);
        http.Start();
        QTRY_COMPARE(failed.size(), 1);
    }

    void secondStartWhileRunningIsIgnored() {
        TLoopbackServer server;
        server.Mode = TLoopbackServer::TMode::Stall;
        THTTPGet http;
        http.SetRequest(TCheckRig::RequestTo(server.Port()));
        http.SetTimeoutMs(300);
        QSignalSpy failed(&http, &THTTPGet::Failed);
        http.Start();
        QTRY_COMPARE(server.Requests.size(), 1);
        // A Start while a request is running opens no second connection. Only the timeout ends the
        // first one.
        http.Start();
        QTRY_COMPARE(failed.size(), 1);
        QCOMPARE(server.Connections, 1);
        // Once ended, a new start goes out again.
        http.Start();
        QTRY_COMPARE(server.Connections, 2);
    }

    void detectorReportsEachChange() {
        bool online = false;
        // The detector starts disabled and offline, whatever its source says.
        TINetDetector detector([&online] { return online; });
        detector.SetInterval(20);
        QSignalSpy changed(&detector, &TINetDetector::Changed);
        QVERIFY(!detector.Enabled());
        QVERIFY(!detector.Online());

        // Disabled: no sampling whatever the state.
        online = true;
        QTest::qWait(80);
        QCOMPARE(changed.size(), 0);

        // The first sample comes one interval after enabling. It differs from the initial offline
        // state, so Changed reports true.
        detector.SetEnabled(true);
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toBool(), true);
        QTest::qWait(80);
        QCOMPARE(changed.size(), 1); // unchanged state: no report
        online = false;
        QTRY_COMPARE(changed.size(), 2);
        QCOMPARE(changed[1][0].toBool(), false);
        QVERIFY(!detector.Online());
    }

    void detectorWaitsOneIntervalBeforeSampling() {
        // The interval is left at its default, which must exceed 300 ms for the wait below to see
        // no sample.
        TINetDetector detector([] { return true; });
        QSignalSpy changed(&detector, &TINetDetector::Changed);
        detector.SetEnabled(true);
        QTest::qWait(300);
        QCOMPARE(changed.size(), 0); // the first sample is one interval after enabling
    }

    // Start and options triggers, and the day written at close when no answer was handled.
    void triggers_data() {
        QTest::addColumn<int>("storedDaysAgo");
        QTest::addColumn<bool>("checkOn");
        QTest::addColumn<bool>("detectorOn");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("closeDaysAgo");
        // Checked today: done at start and no detector, whether the option is on or off.
        QTest::newRow("checked today, check on") << 0 << true << false << true << 0;
        QTest::newRow("checked today, check off") << 0 << false << false << true << 0;
        // Checked yesterday with the option on: the detector is armed and the check is not done.
        // Closing without an answer writes yesterday.
        QTest::newRow("checked yesterday, check on") << 1 << true << true << false << 1;
        // With the option off nothing is armed, yet closing still moves a day from long ago to
        // yesterday.
        QTest::newRow("checked long ago, check off") << 30 << false << false << false << 1;
    }

    void triggers() {
        QFETCH(int, storedDaysAgo);
        QFETCH(bool, checkOn);
        QFETCH(bool, detectorOn);
        QFETCH(bool, done);
        QFETCH(int, closeDaysAgo);
        // Port 9 is never reached, because online stays false in this rig.
        TCheckRig rig(9);
        rig.check.SetNewVersionChecked(kToday.addDays(-storedDaysAgo));
        rig.check.ArmAtStart(checkOn);
        QCOMPARE(rig.check.Detector().Enabled(), detectorOn);
        QCOMPARE(rig.check.VersionCheckDone(), done);

        // The options box: on enables the detector only while today is not checked yet.
        rig.check.CheckOptionChanged(false);
        QVERIFY(!rig.check.Detector().Enabled());
        rig.check.CheckOptionChanged(true);
        QCOMPARE(rig.check.Detector().Enabled(), storedDaysAgo != 0);

        // The detector is turned off by hand so that no sample runs before the close.
        rig.check.Detector().SetEnabled(false);
        rig.check.SettleAtClose();
        QCOMPARE(rig.check.NewVersionChecked(), kToday.addDays(-closeDaysAgo));
    }

    // An answer that comes after one was handled changes nothing.
    void secondAnswerIgnored() {
        TCheckRig rig(9);
        // The lower-case key offers nothing, yet the answer counts as handled and marks today.
        rig.check.HandleAnswer("tellary=2.0|");
        QVERIFY(rig.check.VersionCheckDone());
        // A real offer after the first answer asks nothing.
        rig.check.HandleAnswer("Tellary=2.0|");
        QVERIFY(rig.asked.isEmpty());
        QCOMPARE(rig.check.NewVersionChecked(), kToday);
    }

    // The program itself: with the check on, the first run of the day offers the newer version and
    // writes today at close; the next run that day asks nothing.
    void programOffersOncePerDay() {
        TLoopbackServer server;
        server.Reply = TLoopbackServer::Ok("[Versions]\r\nTellary=1.2|2005-06-01\r\n");
        // A temporary working directory holding every table, so the main form can start.
        TTempCurrentDir cwd;
        QVERIFY(WriteAllTables(cwd.Dir()));
        QTemporaryDir native;
        // Native settings go to a temporary directory, so the option and the checked day carry
        // from the first form to the second without touching the user's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, native.path());
        QStringList asked;
        QList<QUrl> opened;
        // Builds each form with the same options. The sampling interval is shortened after
        // construction.
        auto start = [&] {
            TMainForm::TOptions o;
            o.ProgramDir = cwd.Path();
            o.ShowStartError = [](const QString&) {};
            o.Native = {QStringLiteral("Vorn Software Test"), QStringLiteral("Tellary")};
            o.VersionCheck.Request = TCheckRig::RequestTo(server.Port());
            o.VersionCheck.OnlineSource = [] { return true; };
            o.VersionCheck.AskYesNo = [&asked](const QString& text) {
                asked << text;
                return true;
            };
            o.VersionCheck.OpenUrl = [&opened](const QUrl& url) { opened << url; };
            auto form = std::make_unique<TMainForm>(o);
            form->VersionCheck().Detector().SetInterval(20);
            return form;
        };
        {
            auto form = start();
            QVERIFY(!form->VersionCheck().Detector().Enabled()); // the check is off by default
            // Turns the option on in the settings and tells the check, as the options box does.
            form->Settings().CheckNewVersion = true;
            form->VersionCheck().CheckOptionChanged(true);
            QTRY_COMPARE(asked.size(), 1);
            QCOMPARE(opened, QList<QUrl>{MakerHomePage()});
            // Closing settles the check and stores today.
            QVERIFY(form->close());
        }
        {
            auto form = start();
            // The second run reads the option and today's mark back, so it starts done and with
            // the detector off.
            QVERIFY(form->Settings().CheckNewVersion);
            QVERIFY(form->VersionCheck().VersionCheckDone());
            QVERIFY(!form->VersionCheck().Detector().Enabled());
            QTest::qWait(100);
            QVERIFY(form->close());
        }
        // Across both runs one connection went out and one question was asked.
        QCOMPARE(server.Connections, 1);
        QCOMPARE(asked.size(), 1);
    }

    void programRequestIsTheMakersSite() {
        const THTTPGet::TRequest r = TVersionCheck::DefaultRequest();
        QCOMPARE(r.Host, MakerHost());
        QCOMPARE(r.Port, MakerPort());
        // The default request's Host names the maker's host with no port after it, unlike the
        // loopback request's Host.
        QVERIFY(THTTPGet::RequestBytes(r).startsWith(
            "GET /versions.ini HTTP/1.0\r\nHost: " + MakerHost().toLatin1() + "\r\n"));
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(VersionCheckTest)
#include "VersionCheckTest.moc"
