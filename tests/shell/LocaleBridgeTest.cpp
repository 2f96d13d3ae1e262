// The locale bridge: the engine formats taken from a table of locales, and a date-time written in each
// locale's formats reading back as the same value.
#include "engine/TallyDates.h"
#include "shell/settings/LocaleSettings.h"

#include <QtTest>

class LocaleBridgeTest : public QObject {
    Q_OBJECT
  private slots:
    void localesGiveEngineFormats_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QByteArray>("date");
        QTest::addColumn<QByteArray>("time");
        QTest::addColumn<char>("decimal");
        // Qt's patterns in the comments; the time zone has no engine letter and goes with its blank.
        QTest::newRow("C") << "C" << QByteArray("d mm yyyy") << QByteArray("hh:nn:ss") << '.';
        // "M/d/yy", "h:mm:ss AP t"
        QTest::newRow("en_US") << "en_US" << QByteArray("m/d/yy") << QByteArray("h:nn:ss AM/PM") << '.';
        QTest::newRow("de_DE") << "de_DE" << QByteArray("dd.mm.yy") << QByteArray("hh:nn:ss") << ',';
        // "H時mm分ss秒 t": characters without a Windows-1252 form stand as '?', not NUL.
        QTest::newRow("ja_JP") << "ja_JP" << QByteArray("yyyy/mm/dd") << QByteArray("h?nn?ss?") << '.';
        // "AP h시 m분 s초 t"
        QTest::newRow("ko_KR") << "ko_KR" << QByteArray("yy. m. d.") << QByteArray("AM/PM h? n? s?") << '.';
        // "t HH:mm:ss": a leading zone takes the blank after it.
        QTest::newRow("zh_CN") << "zh_CN" << QByteArray("yyyy/m/d") << QByteArray("hh:nn:ss") << '.';
        // "H:mm:ss (t)": the brackets go too; a decimal sign outside ASCII keeps the engine's '.'.
        QTest::newRow("fa_IR") << "fa_IR" << QByteArray("yyyy/m/d") << QByteArray("h:nn:ss") << '.';
        // Right-to-left marks inside the date pattern.
        QTest::newRow("ar_EG") << "ar_EG" << QByteArray("d?/m?/yyyy") << QByteArray("h:nn:ss AM/PM") << '.';
    }
    void localesGiveEngineFormats() {
        QFETCH(QString, locale);
        QFETCH(QByteArray, date);
        QFETCH(QByteArray, time);
        QFETCH(char, decimal);
        const tally::TFormatSettings fs = tellary::FormatSettingsFor(QLocale(locale));
        QCOMPARE(QByteArray::fromStdString(fs.ShortDateFormat), date);
        QCOMPARE(QByteArray::fromStdString(fs.LongTimeFormat), time);
        QCOMPARE(fs.DecimalSeparator, decimal);

        // The engine reads back what it writes in these formats, afternoon hours included.
        double value = 0;
        QVERIFY(tally::ParseDateTime("2026-12-13 21:30:05", tally::TFormatSettings{}, value));
        const std::string text = tally::DateTimeAsText(value, fs);
        double back = 0;
        QVERIFY2(tally::ParseDateTime(text, fs, back), text.c_str());
        QCOMPARE(back, value);
    }

    void quotedTextStaysLiteral() {
        // Letters the engine would read as a pattern keep their quotes; other quoted text goes in as it is.
        QCOMPARE(tellary::EngineDateFormat(QStringLiteral("d 'de' MM 'a\u00f1o' yyyy")),
                 std::string("d \"de\" mm \"a\xf1o\" yyyy"));
        QCOMPARE(tellary::EngineTimeFormat(QStringLiteral("HH'h'mm")), std::string("hh\"h\"nn"));
        QCOMPARE(tellary::EngineTimeFormat(QStringLiteral("HH:mm '\u6642'")), std::string("hh:nn ?"));
    }
};

QTEST_GUILESS_MAIN(LocaleBridgeTest)
#include "LocaleBridgeTest.moc"
