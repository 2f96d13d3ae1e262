// The settings stores and their orders: what each store holds on disk, every key read back, defaults,
// the centred position, dates under another format, skin files that are gone, and the close's choice
// of store with a store that cannot be written.
#include "shell/settings/Settings.h"
#include "exchange/UserTables.h"
#include "shell/settings/ProgramPlaces.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

using namespace tellary;

namespace {

// A temporary folder for the INI file and a native store of its own.
struct TStoreSandbox {
    // Removed with the sandbox, so each test starts with an empty INI file place and an empty
    // native store.
    QTemporaryDir dir;
    TStorePlaces places;
    TStoreSandbox() {
        // Each sandbox points the native store at its own folder, replacing the run-wide path set
        // at startup. Later tests that redirect it again therefore reach no further than the next
        // sandbox.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           dir.filePath(QStringLiteral("native")));
        places.IniFile = dir.filePath(QStringLiteral("Tellary.ini"));
        // NativeKeys opens the store under these two names, so it sees exactly what SaveSettings
        // wrote to the native store.
        places.Native = {QStringLiteral("Vorn Software Test"), QStringLiteral("Tellary")};
        // The date format for NewVersionChecked in the INI file. With it, 28 February 2025 is
        // written as "2/28/2025", with no leading zeros.
        places.ShortDateFormat = "m/d/yyyy";
    }
    // Keys of groups come back with their group prefix, as in "Base 4/Size5". An empty list means
    // nothing is held natively.
    QStringList NativeKeys() const {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, places.Native.Organization,
                    places.Native.Application);
        return s.allKeys();
    }
    // A missing or unreadable file gives an empty string rather than failing the test here.
    QString IniText() const {
        QFile f(places.IniFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Passed to ReadSettings for centring the default window.
const QSize kDesktop(1280, 1024);
// A fixed day, so the default check date (the day before) is always 12 December 2026.
const QDate kToday(2026, 12, 13);

// Different from every default in every field.
TSettingsValues Unusual(const QString& skinFile) {
    TSettingsValues v;
    // An index of -1 with an existing ThemeFile keeps the file as the skin, so both fields survive
    // the round trip.
    v.ThemeIndex = -1;
    v.ThemeFile = skinFile;
    v.ThemeBrightness = -40;
    v.ThemeHue = 130;
    v.WindowState = true;
    v.App.WinAnimate = false;
    v.App.MinimizeTray = true;
    v.App.CloseTray = true;
    v.App.CheckNewVersion = true;
    v.NewVersionChecked = QDate(2025, 2, 28);
    // A negative left edge, so the round trip must keep signs as well as sizes.
    v.App.SavedBounds = QRect(-20, 33, 801, 456);
    // Tables are indexed by their number from 1, so slot 0 is left alone. RolledUp is set only
    // where a search panel exists, and MatchAnywhere only on the odd tables among them. Widths are
    // 10 * table + column, so table 3 column 2 gives 32 and no two tables share a width list.
    for (int table = 1; table <= kTableCount; ++table) {
        auto& t = v.Tables[static_cast<size_t>(table)];
        t.RolledUp = TableSpec(table).HasSearchPanel();
        t.MatchAnywhere = TableSpec(table).HasSearchPanel() && table % 2 == 1;
        for (size_t c = 0; c < TableSpec(table).Columns.size(); ++c)
            t.Widths.push_back(10 * table + static_cast<int>(c));
    }
    return v;
}

} // namespace

class SettingsTest : public QObject {
    Q_OBJECT
  private slots:
    void decimalIntegers_data() {
        QTest::addColumn<QString>("text");
        // Rows with "not an integer" expect the -999 that value_or gives for an empty optional.
        QTest::addColumn<int>("expected"); // -999 for "not an integer"
        QTest::newRow("plain") << "650" << 650;
        QTest::newRow("negative") << "-100" << -100;
        QTest::newRow("blanks") << "  42 " << 42;
        QTest::newRow("plus") << "+7" << 7;
        QTest::newRow("empty") << "" << -999;
        QTest::newRow("sign only") << "-" << -999;
        QTest::newRow("hex") << "0x1F" << -999;
        QTest::newRow("trailing text") << "12px" << -999;
        QTest::newRow("fraction") << "1.5" << -999;
        // One past the largest 32-bit unsigned value, and far beyond int: refused rather than
        // wrapped.
        QTest::newRow("too large") << "4294967296" << -999;
    }
    void decimalIntegers() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(ParseDecimal(text).value_or(-999), expected);
    }

    void iniFileKeepsWhatItDoesNotKnow() {
        // Section and key names match without regard to case, so "[main]" and "themeindex" are
        // found under "Main" and "ThemeIndex".
        TIniFile ini = TIniFile::Parse(QStringLiteral("; written by hand\n[main]\nthemeindex = 3\nOther=x\n\n"
                                                      "[Elsewhere]\nA=1\n"));
        QCOMPARE(ini.Value(QStringLiteral("Main"), QStringLiteral("ThemeIndex")), QStringLiteral("3"));
        ini.SetValue(QStringLiteral("Main"), QStringLiteral("ThemeIndex"), QStringLiteral("5"));
        ini.SetValue(QStringLiteral("Main"), QStringLiteral("ThemeHue"), QStringLiteral("0"));
        ini.SetValue(QStringLiteral("Base 1"), QStringLiteral("Size0"), QStringLiteral("90"));
        // The existing key is rewritten in place with the caller's spelling and no blanks around
        // "=", while the header keeps "[main]". The new key goes to the end of its section, before
        // the blank line, and the unknown section becomes the last one. The comment and the keys
        // the program does not know stay untouched.
        QCOMPARE(ini.Text(), QStringLiteral("; written by hand\n[main]\nThemeIndex=5\nOther=x\nThemeHue=0\n\n"
                                            "[Elsewhere]\nA=1\n[Base 1]\nSize0=90\n"));
    }

    // Every key written by the close comes back at the next start, in both stores, and the INI file
    // holds exactly the program's keys in its writing order.
    void everyKeyReadsBack_data() {
        QTest::addColumn<bool>("toFile");
        QTest::newRow("file store") << true;
        QTest::newRow("native store") << false;
    }
    void everyKeyReadsBack() {
        QFETCH(bool, toFile);
        TStoreSandbox box;
        // A name with a blank and a non-ASCII letter. The file is created because a skin file that
        // is gone falls back (see skinChoicesSurviveOrFallBack).
        const QString skin = box.dir.filePath(QStringLiteral("blue ä.qss"));
        QVERIFY(QFile(skin).open(QIODevice::WriteOnly));
        TSettingsValues written = Unusual(skin);
        written.App.ConfigToFile = toFile;
        QString failed;
        // On failure SaveSettings returns false and names the place it could not write in failed.
        QVERIFY(SaveSettings(box.places, written, failed));
        // Exactly one store holds data after the close: the INI file exists only for the file
        // store, and native keys exist only for the native one, so the other store is emptied.
        QCOMPARE(QFile::exists(box.places.IniFile), toFile);
        QCOMPARE(box.NativeKeys().isEmpty(), toFile);

        // The store is chosen by what is on disk, not by a flag handed in.
        const auto store = OpenStoreForReading(box.places);
        QCOMPARE(store->Kind(), toFile ? TStoreKind::File : TStoreKind::Native);
        const TSettingsValues read = ReadSettings(*store, kDesktop, kToday);
        QCOMPARE(read.ThemeIndex, -1);
        QCOMPARE(read.ThemeFile, skin);
        QCOMPARE(read.ThemeBrightness, -40);
        QCOMPARE(read.ThemeHue, 130);
        // SavedBounds written at the close come back as Bounds.
        QCOMPARE(read.Bounds, written.App.SavedBounds);
        QCOMPARE(read.WindowState, true);
        QCOMPARE(read.App.WinAnimate, false);
        QCOMPARE(read.App.MinimizeTray, true);
        QCOMPARE(read.App.CloseTray, true);
        QCOMPARE(read.App.CheckNewVersion, true);
        QCOMPARE(read.NewVersionChecked, QDate(2025, 2, 28));
        QCOMPARE(read.App.ConfigToFile, toFile);
        for (int table = 1; table <= kTableCount; ++table) {
            const auto& t = read.Tables[static_cast<size_t>(table)];
            QCOMPARE(t.RolledUp, TableSpec(table).HasSearchPanel());
            QCOMPARE(t.MatchAnywhere, written.Tables[static_cast<size_t>(table)].MatchAnywhere);
            QCOMPARE(t.Widths, written.Tables[static_cast<size_t>(table)].Widths);
        }

        if (toFile) {
            // Booleans are written as 1 and 0, the date in the sandbox's m/d/yyyy format, and
            // ThemeFile last in [Main].
            QString expected =
                QStringLiteral("[Main]\nMainWindowX=-20\nMainWindowY=33\nMainWindowSizeX=801\n"
                               "MainWindowSizeY=456\nWindowState=1\nWinAnimate=0\nMinimizeTray=1\n"
                               "CloseTray=1\nCheckNewVersion=1\nNewVersionChecked=2/28/2025\n"
                               "ConfigToFile=1\nThemeIndex=-1\nThemeBrightness=-40\nThemeHue=130\n"
                               "ThemeFile=%1\n")
                    .arg(skin);
            // Every table gets a [Base n] section, even without a panel. SearchOptions and
            // MatchAnywhere appear only for tables with a search panel, and MatchAnywhere is table
            // % 2, as in Unusual.
            for (int table = 1; table <= kTableCount; ++table) {
                expected += QStringLiteral("[Base %1]\n").arg(table);
                if (TableSpec(table).HasSearchPanel())
                    expected += QStringLiteral("SearchOptions=1\nMatchAnywhere=%1\n").arg(table % 2);
                for (size_t c = 0; c < TableSpec(table).Columns.size(); ++c)
                    expected += QStringLiteral("Size%1=%2\n").arg(c).arg(10 * table + static_cast<int>(c));
            }
            // An exact comparison, so no extra key and no other order passes.
            QCOMPARE(box.IniText(), expected);
        } else {
            // Only the checked day has a group of its own; the other main keys sit at the top level.
            const QStringList keys = box.NativeKeys();
            QVERIFY(keys.contains(QStringLiteral("Main/NewVersionChecked")));
            QVERIFY(keys.contains(QStringLiteral("ThemeIndex")));
            QVERIFY(keys.contains(QStringLiteral("Base 4/Size5")));
            // Table 10 has no search panel, so its panel keys are never written.
            QVERIFY(!keys.contains(QStringLiteral("Base 10/SearchOptions")));
            // Fifteen main keys, two per panel, and the widths 7, 4, 4, 6, 4, 3, 2, 5, 5, 2, 2 of tables
            // 1-11.
            QCOMPARE(keys.size(), 15 + 2 * 7 + 44);
        }
    }

    void firstRunGivesTheDefaults() {
        TStoreSandbox box;
        // A desktop of odd width with no store on disk, so every value read is a default.
        const TSettingsValues v = ReadSettings(*OpenStoreForReading(box.places), QSize(1023, 768), kToday);
        QCOMPARE(v.ThemeIndex, kDefaultSkin);
        QCOMPARE(v.ThemeFile, QString());
        // Centred in 1023 x 768 at the default 650 x 420: x = (1023 - 650) / 2 = 186.5, truncated
        // to 186, and y = (768 - 420) / 2 = 174.
        QCOMPARE(v.Bounds, QRect(186, 174, 650, 420));
        QVERIFY(!v.WindowState);
        QVERIFY(v.App.WinAnimate);
        QVERIFY(!v.App.MinimizeTray && !v.App.CloseTray && !v.App.CheckNewVersion && !v.App.ConfigToFile);
        // With no date stored, the default check date is the day before the given today.
        QCOMPARE(v.NewVersionChecked, kToday.addDays(-1));
        for (int table = 1; table <= kTableCount; ++table) {
            const TTableEntry& e = TableSpec(table);
            const auto& t = v.Tables[static_cast<size_t>(table)];
            QVERIFY(!t.RolledUp);
            QVERIFY(!t.MatchAnywhere);
            QCOMPARE(t.Widths.size(), e.Columns.size());
            for (size_t c = 0; c < e.Columns.size(); ++c)
                QCOMPARE(t.Widths[c], e.Columns[c].Width);
        }
        // Reading created nothing: the close decides what is written.
        QVERIFY(!QFile::exists(box.places.IniFile));
    }

    // The centred edge truncates toward zero and uses the size after the minimum applied.
    void centredPosition_data() {
        QTest::addColumn<int>("desktopWidth");
        QTest::addColumn<QString>("storedWidth");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("left");
        // (1023 - 650) / 2 = 186.5, truncated to 186.
        QTest::newRow("odd room") << 1023 << "650" << 650 << 186;
        // (800 - 1001) / 2 = -100.5, truncated toward zero to -100 rather than floored to -101.
        QTest::newRow("window wider than the desktop") << 800 << "1001" << 1001 << -100;
        // A stored width of 500 is raised to the 650 minimum before centring: (1280 - 650) / 2 =
        // 315.
        QTest::newRow("below the minimum") << 1280 << "500" << 650 << 315;
        // A width that does not parse falls back to 650, giving the same 315 as the row above.
        QTest::newRow("not a number") << 1280 << "wide" << 650 << 315;
        // The width is capped at QWIDGETSIZE_MAX (16777215), then (1280 - 16777215) / 2 =
        // -8387967.5, truncated to -8387967.
        QTest::newRow("beyond any window") << 1280 << "2147483647" << QWIDGETSIZE_MAX << -8387967;
    }
    void centredPosition() {
        QFETCH(int, desktopWidth);
        QFETCH(QString, storedWidth);
        QFETCH(int, width);
        QFETCH(int, left);
        TStoreSandbox box;
        QVERIFY(QFile(box.places.IniFile).open(QIODevice::WriteOnly));
        {
            QFile f(box.places.IniFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A stored height of 100 is below the minimum, so the height read is kMinWindowHeight.
            // The y of 150 is then the desktop height 600 less that height, halved and truncated.
            f.write(QStringLiteral("[Main]\nMainWindowSizeX=%1\nMainWindowSizeY=100\n")
                        .arg(storedWidth)
                        .toUtf8());
        }
        const TSettingsValues v =
            ReadSettings(*OpenStoreForReading(box.places), QSize(desktopWidth, 600), kToday);
        QCOMPARE(v.Bounds.width(), width);
        QCOMPARE(v.Bounds.x(), left);
        QCOMPARE(v.Bounds.height(), kMinWindowHeight);
        QCOMPARE(v.Bounds.y(), 150);
    }

    // Edges and sizes at the ends of the integer range: the window keeps its minimum and its right and
    // bottom edges do not wrap round.
    void extremeBoundsStayAWindow() {
        TStoreSandbox box;
        {
            QFile f(box.places.IniFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Left near INT_MAX, top at INT_MIN, width at INT_MAX and height at INT_MIN.
            f.write("[Main]\nMainWindowX=2147483000\nMainWindowY=-2147483648\nMainWindowSizeX=2147483647\n"
                    "MainWindowSizeY=-2147483648\n");
        }
        const TSettingsValues v = ReadSettings(*OpenStoreForReading(box.places), QSize(1280, 600), kToday);
        // The edges are clamped to plus or minus QWIDGETSIZE_MAX, the width to QWIDGETSIZE_MAX,
        // and the height raised to the minimum. The right edge x + w - 1 is then 33554429, which
        // still fits in an int.
        QCOMPARE(v.Bounds, QRect(QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, kMinWindowHeight));
        QVERIFY(v.Bounds.right() > v.Bounds.left());
    }

    // Applied, the bounds stay on the available desktop: no larger than it (the minimum still holds)
    // and wholly on it where they fit.
    void boundsFitTheDesktop_data() {
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("fitted");
        QTest::newRow("fits") << QRect(110, 70, 650, 420) << QRect(110, 70, 650, 420);
        // The width shrinks to the desktop's 1280, and the window moves to the desktop's top-left
        // corner (100, 50).
        QTest::newRow("beyond any screen")
            << QRect(QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, 300) << QRect(100, 50, 1280, 300);
        // Only the horizontal position moves, to the left edge 100; y = 60 already lies on the
        // desktop.
        QTest::newRow("off to the left") << QRect(-5000, 60, 700, 400) << QRect(100, 60, 700, 400);
        // On a 600 x 250 desktop the 650 x 300 minimum is kept and not shrunk, so the window only
        // moves to the corner.
        QTest::newRow("desktop below the minimum") << QRect(0, 0, 650, 300) << QRect(100, 50, 650, 300);
    }
    void boundsFitTheDesktop() {
        QFETCH(QRect, stored);
        QFETCH(QRect, fitted);
        // The data table has no desktop column, so the one row with a smaller desktop is
        // recognised by its tag.
        const QRect desktop = QTest::currentDataTag() == QByteArray("desktop below the minimum")
                                  ? QRect(100, 50, 600, 250)
                                  : QRect(100, 50, 1280, 974);
        QCOMPARE(FitToDesktop(stored, desktop), fitted);
    }

    // A settings file larger than the program reads is refused whole: the defaults, never half of it.
    void aSettingsFileTooLargeGivesTheDefaults() {
        TStoreSandbox box;
        {
            QFile f(box.places.IniFile);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Main]\nThemeIndex=3\n");
            // 17 MiB of blank lines after a valid key. Reading only the start would yield
            // ThemeIndex 3.
            f.write(QByteArray(qsizetype{17} * 1024 * 1024, '\n'));
        }
        QCOMPARE(ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday).ThemeIndex, kDefaultSkin);
    }

    void dateUnderAnotherFormatFallsBackToYesterday() {
        TStoreSandbox box;
        TSettingsValues v;
        v.App.ConfigToFile = true;
        v.NewVersionChecked = kToday;
        QString failed;
        box.places.ShortDateFormat = "dd.mm.yyyy";
        QVERIFY(SaveSettings(box.places, v, failed));
        // The date is written in the store's own format: 13 December 2026 as 13.12.2026.
        QVERIFY(box.IniText().contains(QStringLiteral("NewVersionChecked=13.12.2026\n")));
        QCOMPARE(
            ReadSettings(TFileStore(box.places.IniFile, "dd.mm.yyyy"), kDesktop, kToday).NewVersionChecked,
            kToday);
        // Read as month/day/year, the 13th month is not a date.
        QCOMPARE(ReadSettings(TFileStore(box.places.IniFile, "m/d/yyyy"), kDesktop, kToday).NewVersionChecked,
                 kToday.addDays(-1));
    }

    void skinChoicesSurviveOrFallBack_data() {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("keepsFile");
        // An index of -1 with an existing file keeps both the index and the file.
        QTest::newRow("skin file there") << "ThemeIndex=-1\nThemeFile=%1" << true << -1 << true;
        // If the file is gone, the index becomes 21, as for an index out of range, and the file
        // name is dropped.
        QTest::newRow("skin file gone") << "ThemeIndex=-1\nThemeFile=%1" << false << 21 << false;
        // An empty ThemeFile keeps -1 without falling back.
        QTest::newRow("no theme") << "ThemeIndex=-1\nThemeFile=" << false << -1 << false;
        // An embedded index wins, and the file name is cleared even though the file exists.
        QTest::newRow("embedded skin ignores a file") << "ThemeIndex=4\nThemeFile=%1" << true << 4 << false;
        QTest::newRow("index past the list") << "ThemeIndex=22" << false << 21 << false;
        QTest::newRow("index below -1") << "ThemeIndex=-2" << false << 21 << false;
    }
    void skinChoicesSurviveOrFallBack() {
        QFETCH(QString, ini);
        QFETCH(bool, fileExists);
        QFETCH(int, index);
        QFETCH(bool, keepsFile);
        TStoreSandbox box;
        const QString skin = box.dir.filePath(QStringLiteral("Themes/mine.qss"));
        if (fileExists) {
            QDir(box.dir.path()).mkpath(QStringLiteral("Themes"));
            QVERIFY(QFile(skin).open(QIODevice::WriteOnly));
        }
        QFile f(box.places.IniFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Only the rows holding "%1" get the skin path. Calling arg on the other rows would find
        // no place marker.
        f.write((QStringLiteral("[Main]\n") + (ini.contains(QStringLiteral("%1")) ? ini.arg(skin) : ini))
                    .toUtf8());
        f.close();
        const TSettingsValues v = ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday);
        QCOMPARE(v.ThemeIndex, index);
        QCOMPARE(v.ThemeFile, keepsFile ? skin : QString());
    }

    // The stores change places over two runs, and the close that cannot write its file keeps the store
    // in use exactly as it was.
    void closeChoosesTheStore() {
        TStoreSandbox box;
        TSettingsValues v;
        v.App.SavedBounds = QRect(10, 20, 700, 500);
        QString failed;
        // ConfigToFile defaults to false, so the first close writes only the native store.
        QVERIFY(SaveSettings(box.places, v, failed)); // first close: native store
        QVERIFY(!QFile::exists(box.places.IniFile));
        QVERIFY(!box.NativeKeys().isEmpty());

        v.App.ConfigToFile = true; // "File" chosen in this run
        // Switching to the file writes the INI file and empties the native store.
        QVERIFY(SaveSettings(box.places, v, failed));
        QVERIFY(QFile::exists(box.places.IniFile));
        QVERIFY(box.NativeKeys().isEmpty());
        QCOMPARE(OpenStoreForReading(box.places)->Kind(), TStoreKind::File);

        v.App.ConfigToFile = false; // back to "Registry"
        // Switching back removes the INI file, and the bounds are read back from the native store.
        QVERIFY(SaveSettings(box.places, v, failed));
        QVERIFY(!QFile::exists(box.places.IniFile));
        QCOMPARE(OpenStoreForReading(box.places)->Kind(), TStoreKind::Native);
        QCOMPARE(ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday).Bounds, v.App.SavedBounds);

        // An INI file in a folder that cannot be made: the write fails and the native store stays.
        TStorePlaces broken = box.places;
        // A plain file named "blocker", so no folder can be made at a path beneath it.
        QFile blocker(box.dir.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        broken.IniFile = box.dir.filePath(QStringLiteral("blocker/Tellary.ini"));
        TSettingsValues changed = v;
        changed.App.ConfigToFile = true;
        changed.App.SavedBounds = QRect(1, 2, 900, 600);
        // The failing close names the INI path in failed.
        QVERIFY(!SaveSettings(broken, changed, failed));
        QCOMPARE(failed, broken.IniFile);
        // The original places still read the earlier bounds, so the failed switch left the native
        // store unchanged.
        QCOMPARE(ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday).Bounds, v.App.SavedBounds);

        // The native store in a folder that cannot be made: its message says why, as the file's does.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           box.dir.filePath(QStringLiteral("blocker/native")));
        QString reason;
        // With a reason pointer, SaveSettings also fills in why the write failed.
        QVERIFY(!SaveSettings(box.places, v, failed, &reason));
        QVERIFY(failed.startsWith(box.dir.filePath(QStringLiteral("blocker/native"))));
        QVERIFY2(!reason.isEmpty(), qPrintable(failed));
    }

    // A date never set (a null QDate) is saved as no date by either store and reads back as the default.
    void unsetDateReadsBackAsTheDefault() {
        for (const bool toFile : {false, true}) {
            TStoreSandbox box;
            TSettingsValues v;
            v.App.ConfigToFile = toFile;
            QString failed;
            QVERIFY(SaveSettings(box.places, v, failed));
            QCOMPARE(OpenStoreForReading(box.places)->Kind(), toFile ? TStoreKind::File : TStoreKind::Native);
            // Both stores give the default, the day before kToday, for a date never set.
            QCOMPARE(ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday).NewVersionChecked,
                     kToday.addDays(-1));
        }
    }

    void nativeStoreAcceptsIntegerTexts() {
        TStoreSandbox box;
        {
            QSettings s(QSettings::NativeFormat, QSettings::UserScope, box.places.Native.Organization,
                        box.places.Native.Application);
            // Values are written as strings, as another writer might leave them. "120" is read as
            // an integer.
            s.setValue(QStringLiteral("ThemeHue"), QStringLiteral("120"));
            s.setValue(QStringLiteral("ThemeBrightness"), QStringLiteral("dark"));
            s.setValue(QStringLiteral("Main/NewVersionChecked"), QStringLiteral("yesterday"));
        }
        const TSettingsValues v = ReadSettings(*OpenStoreForReading(box.places), kDesktop, kToday);
        QCOMPARE(v.ThemeHue, 120);
        // A brightness that does not parse reads as 0.
        QCOMPARE(v.ThemeBrightness, 0);
        // A date text that does not parse falls back to the day before.
        QCOMPARE(v.NewVersionChecked, kToday.addDays(-1));
    }

    // The program's tables folder is the one the tool computes without Qt, whatever the environment.
    void userTablesFolderIsTheTools() {
        // The names and environment changed below are restored at the end, since other tests
        // depend on them.
        const QString oldOrg = QCoreApplication::organizationName(),
                      oldApp = QCoreApplication::applicationName();
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME"), oldHome = qgetenv("HOME");
        QCoreApplication::setOrganizationName(QStringLiteral("Vorn Software"));
        QCoreApplication::setApplicationName(QStringLiteral("Tellary"));
        // Test mode would redirect QStandardPaths away from XDG_DATA_HOME and HOME. It is turned
        // off so both computations see the same variables.
        QStandardPaths::setTestModeEnabled(false);
        QTemporaryDir dir;
        const QByteArray home = QFile::encodeName(dir.path());
        // A set XDG_DATA_HOME; an empty one with a plain HOME; an empty one with a HOME holding
        // "//" and ".."; and an XDG_DATA_HOME with a trailing slash.
        const QList<QPair<QByteArray, QByteArray>> cases = {{home + "/data", home},
                                                            {QByteArray(), home},
                                                            {QByteArray(), home + "//x/../"},
                                                            {home + "/d/", home}};
        for (const auto& [xdg, h] : cases) {
            qputenv("XDG_DATA_HOME", xdg);
            qputenv("HOME", h);
            const QString expected =
                QFile::decodeName(QByteArray::fromStdString(exchange::DefaultUserTablesDir()));
            // Both paths are cleaned, so doubled or trailing slashes and ".." do not count as a
            // difference.
            QCOMPARE(QDir::cleanPath(ProgramPlaces(dir.path()).UserTablesDir), QDir::cleanPath(expected));
        }
        // Restores the test mode that SettingsSandbox turns on for the run.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("XDG_DATA_HOME", oldXdg);
        qputenv("HOME", oldHome);
        QCoreApplication::setOrganizationName(oldOrg);
        QCoreApplication::setApplicationName(oldApp);
        QVERIFY(ProgramPlaces(dir.path()).UserTablesDir.endsWith(QStringLiteral("/tables/")));
    }

    // A portable program's own folder, else the user's data folder and the tables' folder.
    void programPlaces() {
        // Portable: the INI file, the notes and the themes all live in the program's folder.
        const TProgramPlaces portable = ChoosePlaces(
            QStringLiteral("/opt/t"), true, QStringLiteral("/home/u/data"), QStringLiteral("/usr/share/t"));
        QCOMPARE(portable.IniFile(), QStringLiteral("/opt/t/Tellary.ini"));
        QCOMPARE(portable.NotesFile(), QStringLiteral("/opt/t/notes.dat"));
        QCOMPARE(portable.ThemesDir, QStringLiteral("/opt/t/Themes/"));
        const TProgramPlaces installed =
            ChoosePlaces(QStringLiteral("/usr/bin/"), false, QStringLiteral("/home/u/data"),
                         QStringLiteral("/usr/share/t"));
        // ProgramDir is kept as given, trailing slash included.
        QCOMPARE(installed.ProgramDir, QStringLiteral("/usr/bin/"));
        // Installed: the INI file and the notes go to the data folder, and the themes to the
        // shared folder.
        QCOMPARE(installed.IniFile(), QStringLiteral("/home/u/data/Tellary.ini"));
        QCOMPARE(installed.NotesFile(), QStringLiteral("/home/u/data/notes.dat"));
        QCOMPARE(installed.ThemesDir, QStringLiteral("/usr/share/t/Themes/"));

        QTemporaryDir dir;
        // IsWritableFolder probes by writing in the folder, and the next line checks that the
        // probe was removed.
        QVERIFY(IsWritableFolder(dir.path()));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList()); // the probe is gone
        QFile file(dir.filePath(QStringLiteral("file")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A file, a path beneath a file and a missing path are not writable folders.
        QVERIFY(!IsWritableFolder(file.fileName()));
        QVERIFY(!IsWritableFolder(dir.filePath(QStringLiteral("file/below"))));
        QVERIFY(!IsWritableFolder(dir.filePath(QStringLiteral("missing"))));
        // A writable program folder becomes DataDir, with a '/' appended.
        QCOMPARE(ProgramPlaces(dir.path()).DataDir, dir.path() + QLatin1Char('/'));
        // An unwritable folder falls back to AppDataLocation, which is then created.
        const TProgramPlaces fallback = ProgramPlaces(dir.filePath(QStringLiteral("file/below")));
        QCOMPARE(fallback.DataDir,
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/'));
        QVERIFY(QFileInfo(fallback.DataDir).isDir());
    }

    // Portable: a folder of the program's own that can be written, or one holding the marker. The folder
    // the build installs into never is, even when it can be written (as root can /usr/bin).
    void portableOnlyAwayFromTheInstallFolder() {
        QTemporaryDir dir;
        const QString installed = dir.filePath(QStringLiteral("bin"));
        const QString copy = dir.filePath(QStringLiteral("copy"));
        QVERIFY(QDir().mkpath(installed) && QDir().mkpath(copy));
        // A link to the install folder, to check that links are resolved before comparing.
        QVERIFY(QFile::link(installed, dir.filePath(QStringLiteral("link"))));
        QVERIFY(IsWritableFolder(installed));
        struct Case {
            QString dir;
            bool portable;
        };
        // Only the writable copy is portable. The install folder, written with a trailing slash,
        // through "..", or through the link, is still the install folder. A missing folder is
        // never portable.
        const Case cases[] = {
            {copy, true},
            {installed, false},
            {installed + QStringLiteral("/"), false},
            {dir.filePath(QStringLiteral("copy/../bin")), false},
            {dir.filePath(QStringLiteral("link")), false},
            {dir.filePath(QStringLiteral("missing")), false},
        };
        for (const Case& c : cases)
            QVERIFY2(IsPortableFolder(c.dir, installed) == c.portable, qPrintable(c.dir));
        // The marker makes a portable copy of any folder, the install folder too.
        QFile marker(QDir(installed).filePath(QLatin1String(kPortableMarker)));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        QVERIFY(IsPortableFolder(installed, installed));

        // This build's own install folder (which the tests may well be able to write, as root).
        const TProgramPlaces system = ProgramPlaces(InstalledProgramDir());
        QCOMPARE(system.DataDir,
                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/'));
        QVERIFY(system.ThemesDir != system.ProgramDir + QStringLiteral("Themes/"));
    }
};

// QTEST_MAIN creates the application object, and with it the startup function in SettingsSandbox
// runs, so the settings paths are sandboxed before the first test.
QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
