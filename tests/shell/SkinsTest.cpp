// The embedded skins: named, light and dark, every text readable on its background as designed and
// under any brightness and hue; the shifts reach style sheets too.
#include "shell/skins/Skins.h"

#include <QSet>
#include <QtTest>

using namespace tellary;

class SkinsTest : public QObject {
    Q_OBJECT
  private slots:
    void skinsAreNamedLightAndDark() {
        QSet<QString> names;
        int dark = 0;
        for (int i = 0; i < kSkinCount; ++i) {
            QVERIFY(!SkinName(i).isEmpty());
            names.insert(SkinName(i));
            const TSkinColours& s = EmbeddedSkins()[static_cast<size_t>(i)];
            QCOMPARE(s.Dark, QColor(s.Window).lightnessF() < 0.5);
            dark += s.Dark;
        }
        QCOMPARE(names.size(), kSkinCount);
        QVERIFY(dark >= 8 && dark <= kSkinCount - 8);
        QVERIFY(!EmbeddedSkins()[21].Dark); // the default is a light one
    }

    // As designed, the text colours need no correction; shifted, they are corrected where needed.
    void textStaysReadable() {
        for (int i = 0; i < kSkinCount; ++i) {
            const TSkinColours& skin = EmbeddedSkins()[static_cast<size_t>(i)];
            const QPalette plain = SkinPalette(skin, 0, 0);
            QCOMPARE(plain.color(QPalette::Text), QColor(skin.Text));
            QCOMPARE(plain.color(QPalette::Highlight), QColor(skin.Highlight));
            for (int brightness : {-100, -60, 0, 40, 100}) {
                for (int hue : {0, 50, 128, 200, 250}) {
                    const QPalette p = SkinPalette(skin, brightness, hue);
                    for (const TRolePair& pair : ReadablePairs()) {
                        const double ratio = ContrastRatio(p.color(pair.Text), p.color(pair.Background));
                        if (ratio < 4.5)
                            QFAIL(qPrintable(QStringLiteral("%1 at %2/%3: role %4 on %5 is %6")
                                                 .arg(SkinName(i))
                                                 .arg(brightness)
                                                 .arg(hue)
                                                 .arg(pair.Text)
                                                 .arg(pair.Background)
                                                 .arg(ratio)));
                    }
                }
            }
        }
    }

    void shiftsMoveLightnessAndHue() {
        const QColor blue(0x2c, 0x5a, 0x8c);
        QCOMPARE(ShiftColour(blue, 0, 0), blue);
        QVERIFY(ShiftColour(blue, -100, 0).lightnessF() < blue.lightnessF() - 0.1);
        QVERIFY(ShiftColour(blue, 100, 0).lightnessF() > blue.lightnessF() + 0.1);
        const QColor turned = ShiftColour(blue, 0, 128); // half a turn: blue goes orange-brown
        QVERIFY(turned.red() > turned.blue());
        // A grey has no hue to turn.
        const QColor grey(0x80, 0x80, 0x80);
        QVERIFY(std::abs(ShiftColour(grey, 0, 100).red() - 0x80) <= 1);
        QCOMPARE(ShiftColour(blue, 0, 128).alpha(), 255);
    }

    void styleSheetColoursShift() {
        const QString sheet = QStringLiteral("QToolBar { background: #2c5a8c; border: 1px solid #fff; "
                                             "color: rgb(10, 20, 30); } /* #zz stays */");
        QCOMPARE(ShiftStyleSheet(sheet, 0, 0), sheet);
        const QString dark = ShiftStyleSheet(sheet, -100, 0);
        QVERIFY(!dark.contains(QStringLiteral("#2c5a8c")));
        QVERIFY(!dark.contains(QStringLiteral("rgb(")));
        QVERIFY(dark.contains(QStringLiteral("/* #zz stays */")));
        QVERIFY(dark.startsWith(QStringLiteral("QToolBar { background: #")));
        QCOMPARE(dark.count(QLatin1Char('#')), sheet.count(QLatin1Char('#')) + 1);
    }
};

QTEST_MAIN(SkinsTest)
#include "SkinsTest.moc"
