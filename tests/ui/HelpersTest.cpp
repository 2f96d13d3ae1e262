// The shared Qt helpers: engine text conversion both ways, and guarded connections reporting a
// handler's error without losing later signals.
#include "tests/ui/ErrorLog.h"
#include "ui/EngineText.h"
#include "ui/ErrorHandler.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QtTest>

#include <stdexcept>

using namespace tellary;

namespace {

// Throws a message holding a raw 0xE9 byte; the test expects the shown text to read it as é.
class TReceiver : public QObject {
  public:
    int calls = 0;
    void Fail() {
        ++calls;
        throw std::runtime_error("TallyTable1: Error opening file caf\xe9.dat");
    }
};

} // namespace

class HelpersTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row gives a string, the engine bytes it should become, and what those bytes turn back
    // into. Where a character has no single-byte form it becomes '?', so the round trip then
    // yields '?' rather than the original.
    void engineTextBothWays_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("engine");
        QTest::addColumn<QString>("back");
        QTest::newRow("ascii") << QStringLiteral("ABA 021000021") << QByteArray("ABA 021000021")
                               << QStringLiteral("ABA 021000021");
        QTest::newRow("accents and euro") << QStringLiteral("caf\u00e9 \u20ac5 \u0152uvre")
                                          << QByteArray("caf\xe9 \x80"
                                                        "5 \x8cuvre")
                                          << QStringLiteral("caf\u00e9 \u20ac5 \u0152uvre");
        // Two characters without a byte form give exactly two '?', one each.
        QTest::newRow("no form: one '?' per character")
            << QStringLiteral("H\u6642mm\u5206") << QByteArray("H?mm?") << QStringLiteral("H?mm?");
        // The emoji is two UTF-16 units, yet it yields a single '?'.
        QTest::newRow("pair outside the BMP is one character")
            << QString::fromUcs4(U"a\U0001F600b") << QByteArray("a?b") << QStringLiteral("a?b");
        // An unpaired high surrogate still yields one '?', and the following 'x' is kept.
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + QLatin1Char('x') << QByteArray("?x") << QStringLiteral("?x");
        // The length 3 is given so the NUL is part of the bytes and not an end marker.
        QTest::newRow("embedded NUL kept")
            << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << QByteArray("a\0b", 3)
            << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void engineTextBothWays() {
        QFETCH(QString, text);
        QFETCH(QByteArray, engine);
        QFETCH(QString, back);
        const std::string bytes = ToEngineText(text);
        // The explicit size keeps any embedded NUL in the comparison.
        QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), engine);
        QCOMPARE(FromEngineText(bytes), back);
    }

    // Every byte from 1 to 255 must decode to a character that encodes back to that same byte; NUL
    // is covered by the embedded-NUL row.
    void everyEngineByteSurvivesTheRoundTrip() {
        std::string all;
        for (int b = 1; b < 256; ++b)
            all += static_cast<char>(b);
        QCOMPARE(ToEngineText(FromEngineText(all)), all);
    }

    // Two handlers on one signal both throw; each trigger must report both messages in connection
    // order, and the second trigger must still reach both.
    void guardedHandlersReportAndLaterSignalsStillArrive() {
        test::TErrorLog shown;
        QAction action;
        action.setCheckable(true);
        TReceiver receiver;
        int lambdaCalls = 0;
        bool lastChecked = false;
        GuardedConnect(&action, &QAction::triggered, &receiver, &TReceiver::Fail);
        GuardedConnect(&action, &QAction::triggered, &receiver, [&](bool checked) {
            ++lambdaCalls;
            lastChecked = checked;
            throw std::out_of_range("List index out of bounds (7)");
        });
        action.trigger();
        action.trigger();
        QCOMPARE(receiver.calls, 2);
        QCOMPARE(lambdaCalls, 2);
        // The checkable action starts unchecked: the first trigger checks it and the second
        // unchecks it, so the last value passed is false.
        QCOMPARE(lastChecked, false); // the signal's argument reaches the handler (checked, then not)
        QCOMPARE(shown.Errors, (QStringList{QStringLiteral("TallyTable1: Error opening file caf\u00e9.dat"),
                                            QStringLiteral("List index out of bounds (7)"),
                                            QStringLiteral("TallyTable1: Error opening file caf\u00e9.dat"),
                                            QStringLiteral("List index out of bounds (7)")}));
    }

    // Once the receiver is deleted the second trigger must neither call into it nor report
    // anything, which leaves just one error.
    void guardedConnectionEndsWithItsContext() {
        test::TErrorLog shown;
        QAction action;
        auto* receiver = new TReceiver;
        GuardedConnect(&action, &QAction::triggered, receiver, &TReceiver::Fail);
        action.trigger();
        delete receiver;
        action.trigger();
        QCOMPARE(shown.Errors.size(), 1);
    }
};

QTEST_MAIN(HelpersTest)
#include "HelpersTest.moc"
