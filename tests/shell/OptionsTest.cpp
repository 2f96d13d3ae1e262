// The main window with its settings, options dialog, skins and tray: what a user leaves is what the
// next start gives back, in both stores; the dialog's bindings; the skin reset; the tray and its
// fallback; a settings file that cannot be written.
#include "browser/RollUpPanel.h"
#include "browser/TablePage.h"
#include "shell/app/Tellary.h"
#include "shell/skins/SkinEngine.h"
#include "shell/skins/WindowFade.h"
#include "shell/window/Conf.h"
#include "shell/window/MainForm.h"
#include "shell/window/WindowFrame.h"
#include "tests/browser/TableFixture.h"
#include "ui/ErrorHandler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace tellary;
using namespace tellary::test;

namespace {

// The tables in a temporary current directory (also the program folder) and a native store of its own.
struct TRun {
    TTempCurrentDir cwd;
    QTemporaryDir native;
    QStringList errors;
    TErrorHook oldHook;
    TRun() {
        // Where the native format is a file, QSettings::setPath sends the user-scope native store
        // into this temporary folder, so each run starts with an empty store of its own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, native.path());
        // The hook captures this, so it must not outlive the run; the destructor puts the previous
        // hook back. Every message from the hook or from ShowStartError lands in errors, which a
        // clean test expects to stay empty.
        oldHook = SetErrorHook([this](const QString& m) { errors << m; });
    }
    ~TRun() { SetErrorHook(oldHook); }
    // Writes every table into the current directory; each test checks this before Start, because
    // the form opens the tables as it is built.
    bool Ready() { return WriteAllTables(cwd.Dir()); }
    // Each call builds a new form over the same folder and native store, so two calls in one run
    // behave like a close and a restart.
    std::unique_ptr<TMainForm> Start() {
        TMainForm::TOptions o;
        o.ProgramDir = cwd.Path();
        o.ShowStartError = [this](const QString& m) { errors << m; };
        // The same organisation and application pair that NativeKeys and the test for an
        // unwritable file open, so they all see one native store.
        o.Native = {QStringLiteral("Vorn Software Test"), QStringLiteral("Tellary")};
        auto form = std::make_unique<TMainForm>(o);
        SetWindowAnimation(form.get(), false); // no fades to wait for, unless a test asks
        return form;
    }
    // The file store sits in the program folder; whether this file exists after a close tells
    // which store that close wrote.
    QString Ini() const { return cwd.Dir().filePath(QStringLiteral("Tellary.ini")); }
    // Opens the native store afresh on each call; an empty list means nothing has been written
    // there yet.
    QStringList NativeKeys() const {
        QSettings s(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorn Software Test"),
                    QStringLiteral("Tellary"));
        return s.allKeys();
    }
};

// Maps a table number to its page tag with TagOfTable and returns that page's grid.
QTableView* Grid(TMainForm& f, int table) {
    return f.PageOfTag(TagOfTable(table))->Grid();
}

// The roll-up panel inside the page's search panel, whose rolled-up state is saved and restored.
TRollUpPanel* Panel(TMainForm& f, int table) {
    return f.PageOfTag(TagOfTable(table))->SearchPanel()->Panel;
}

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { UseCompactFont(); }

    // With no saved settings, the window is 650 by 420 and centred: on a 1920 by 1080 desktop that
    // is (1270 / 2, 660 / 2) = (635, 330).
    void firstRunUsesTheDefaultsAndWritesTheNativeStore() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        const QSize desktop = QGuiApplication::primaryScreen()->virtualSize();
        QCOMPARE(form->geometry(),
                 QRect((desktop.width() - 650) / 2, (desktop.height() - 420) / 2, 650, 420));
        QCOMPARE(form->minimumSize(), QSize(650, 300));
        // Skin 21 is what a first run and a missing skin file both fall back to.
        QCOMPARE(form->SkinEngine().SkinIndex(), 21);
        QVERIFY(form->Settings().WinAnimate);
        QVERIFY(!Panel(*form, 1)->RolledUp());
        QCOMPARE(Grid(*form, 1)->columnWidth(1), form->PageOfTag(0)->DefaultColumnWidth(1));
        // The default choice is the native store, so the close writes keys there and no ini file.
        QVERIFY(form->close());
        QVERIFY(!QFile::exists(run.Ini()));
        QVERIFY(run.NativeKeys().contains(QStringLiteral("MainWindowSizeX")));
        QVERIFY(run.errors.isEmpty());
    }

    // Widths, a rolled-up panel, the window's place, the skin and its shifts come back after a close,
    // first through the file store and then, the choice undone, through the native one.
    void whatTheUserLeftComesBackInBothStores() {
        TRun run;
        QVERIFY(run.Ready());
        const QRect bounds(40, 50, 720, 480);
        {
            auto form = run.Start();
            Grid(*form, 4)->setColumnWidth(2, 123);
            Panel(*form, 9)->SetRolledUp(true);
            form->setGeometry(bounds);
            TConfig& conf = *form->OptionsDialog();
            // Setting the index does not emit activated, which Qt emits only for a user's choice,
            // so the test emits it itself to reach the dialog's handler.
            conf.SkinSwitcher()->setCurrentIndex(3);
            emit conf.SkinSwitcher()->activated(3);
            conf.BrightnessBar()->setValue(-30);
            conf.HueBar()->setValue(90);
            // Moves the settings to the file store; the close below then writes the ini file and
            // leaves the native store empty.
            conf.FileButton()->click();
            QVERIFY(form->close());
        }
        QVERIFY(QFile::exists(run.Ini()));
        QVERIFY(run.NativeKeys().isEmpty());
        // The first pass reads from the file and switches back to the native store, so its close
        // removes the ini file. The second pass must then find the same values in the native
        // store, with the file button unchecked.
        for (bool secondRun : {false, true}) {
            auto form = run.Start();
            QCOMPARE(Grid(*form, 4)->columnWidth(2), 123);
            QVERIFY(Panel(*form, 9)->RolledUp());
            QVERIFY(!Panel(*form, 1)->RolledUp());
            QCOMPARE(form->geometry(), bounds);
            QCOMPARE(form->SkinEngine().SkinIndex(), 3);
            QCOMPARE(form->SkinEngine().Brightness(), -30);
            QCOMPARE(form->SkinEngine().Hue(), 90);
            // The dialog starts from what was read.
            QCOMPARE(form->OptionsDialog()->BrightnessBar()->value(), -30);
            QCOMPARE(form->OptionsDialog()->SkinSwitcher()->currentData().toInt(), 3);
            QCOMPARE(form->OptionsDialog()->FileButton()->isChecked(), !secondRun);
            if (!secondRun) form->OptionsDialog()->RegistryButton()->click();
            QVERIFY(form->close());
            QCOMPARE(QFile::exists(run.Ini()), false);
            QVERIFY(!run.NativeKeys().isEmpty());
        }
    }

    void maximisedCloseKeepsTheNormalBounds() {
        TRun run;
        QVERIFY(run.Ready());
        const QRect normal(60, 70, 700, 400);
        {
            auto form = run.Start();
            form->setGeometry(normal);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->showMaximized();
            QTRY_VERIFY(form->isMaximized());
            // While the window is maximised, SavedBounds keeps the normal rectangle, which is what
            // the close stores.
            QCOMPARE(form->Settings().SavedBounds, normal);
            QVERIFY(form->close());
        }
        auto form = run.Start();
        // The restart applies the maximised state before the window is shown; showNormal must then
        // return to the saved rectangle.
        QVERIFY(form->windowState() & Qt::WindowMaximized);
        QCOMPARE(form->Settings().SavedBounds, normal);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->showNormal();
        // The window system applies geometry asynchronously, hence the retrying compare.
        QTRY_COMPARE(form->geometry(), normal);
    }

    // The close that cannot write its file says so, stays open, and loses nothing: once the file can
    // be written the same close goes through with what the user left.
    void unwritableSettingsFileKeepsTheWindowOpen() {
        TRun run;
        QVERIFY(run.Ready());
        {
            auto form = run.Start();
            form->setGeometry(QRect(10, 20, 800, 500));
            QVERIFY(form->close()); // the native store holds the first run's place
        }
        // A directory with the ini file's name makes writing the file store fail.
        QVERIFY(run.cwd.Dir().mkdir(QStringLiteral("Tellary.ini"))); // in the way of the file
        auto form = run.Start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Choosing the file store makes the next close try to write the blocked file.
        form->OptionsDialog()->FileButton()->click();
        Grid(*form, 1)->setColumnWidth(0, 77);
        // close returns false, so the close is refused and the window stays open.
        QVERIFY(!form->close());
        QCOMPARE(run.errors,
                 QStringList{QStringLiteral("Unable to write to %1\nIs a directory").arg(run.Ini())});
        QVERIFY(form->isVisible());
        QVERIFY(run.NativeKeys().contains(QStringLiteral("MainWindowSizeX"))); // last run's store stays
        QSettings native(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorn Software Test"),
                         QStringLiteral("Tellary"));
        // 800 is the width the first run stored, so the failed close left the native store as it
        // was.
        QCOMPARE(native.value(QStringLiteral("MainWindowSizeX")).toInt(), 800);

        // With the directory gone, the same form's second close succeeds, and the width set before
        // the failed close (77, column 0 of table 1) reaches the file.
        QVERIFY(run.cwd.Dir().rmdir(QStringLiteral("Tellary.ini")));
        QVERIFY(form->close());
        QCOMPARE(TFileStore(run.Ini(), "m/d/yyyy")
                     .ReadInteger({QStringLiteral("Base 1"), {}}, QStringLiteral("Size0"), 0),
                 77);
    }

    void optionsDialogBindings() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        TConfig& conf = *form->OptionsDialog();
        QCOMPARE(conf.windowTitle(), QStringLiteral("Program Options"));
        QStringList captions;
        for (QGroupBox* g : conf.findChildren<QGroupBox*>())
            captions << g->title();
        // Titles are compared in the order findChildren returns the group boxes, spaces included.
        QCOMPARE(captions, (QStringList{" Change Skin ", " Change brightness ", " Change hue ",
                                        " Other options ", " Save options to "}));
        QCOMPARE(conf.StartFolder(), run.cwd.Path() + QStringLiteral("/Themes/"));
        struct {
            QSlider* bar;
            int min, max;
        } bars[] = {{conf.BrightnessBar(), -100, 100}, {conf.HueBar(), 0, 250}};
        for (auto& b : bars) {
            QCOMPARE(b.bar->minimum(), b.min);
            QCOMPARE(b.bar->maximum(), b.max);
            QCOMPARE(b.bar->singleStep(), 10);
            QCOMPARE(b.bar->pageStep(), 30);
            QCOMPARE(b.bar->tickInterval(), 10);
        }
        QCOMPARE(conf.SkinSwitcher()->count(), 22 + 3); // the skins, a separator, "No theme", "Browse..."

        // Every box and button acts on the settings at once; nothing is written.
        TAppSettings& s = form->Settings();
        // Each box is paired with the setting it drives. Two clicks flip the setting and flip it
        // back, so the loop leaves the settings as it found them.
        const std::pair<QCheckBox*, bool*> boxes[] = {{conf.MinimizeTrayBox(), &s.MinimizeTray},
                                                      {conf.CloseTrayBox(), &s.CloseTray},
                                                      {conf.AutoCheckBox(), &s.CheckNewVersion},
                                                      {conf.AnimationBox(), &s.WinAnimate}};
        for (auto [box, setting] : boxes) {
            const bool before = *setting;
            box->click();
            QCOMPARE(*setting, !before);
            box->click();
            QCOMPARE(*setting, before);
        }
        // The two radio buttons set ConfigToFile to true or false respectively.
        conf.FileButton()->click();
        QVERIFY(s.ConfigToFile);
        conf.RegistryButton()->click();
        QVERIFY(!s.ConfigToFile);
        conf.BrightnessBar()->setValue(40);
        conf.HueBar()->setValue(200);
        QCOMPARE(form->SkinEngine().Brightness(), 40);
        QCOMPARE(form->SkinEngine().Hue(), 200);
        // All the changes above stay in memory; nothing reaches either store until a close.
        QVERIFY(!QFile::exists(run.Ini()));
        QVERIFY(run.NativeKeys().isEmpty());

        // The detector follows the box, except after today's answer.
        TINetDetector& detector = form->VersionCheck().Detector();
        // Starting from an unchecked box, the first click checks it and must enable the detector.
        conf.AutoCheckBox()->setChecked(false);
        conf.AutoCheckBox()->click();
        QVERIFY(detector.Enabled());
        conf.AutoCheckBox()->click();
        QVERIFY(!detector.Enabled());
        // Once today's answer is recorded, checking the box still sets CheckNewVersion but leaves
        // the detector off.
        form->VersionCheck().SetNewVersionChecked(QDate::currentDate());
        conf.AutoCheckBox()->click();
        QVERIFY(s.CheckNewVersion);
        QVERIFY(!detector.Enabled());

        // Animation: the main window and every registered dialog, shown or not, switch together.
        QDialog about;
        form->RegisterDialog(&about);
        // Starting from a checked box, the first click turns animation off for the form, the
        // registered dialog and the options dialog alike.
        conf.AnimationBox()->setChecked(true);
        conf.AnimationBox()->click();
        QVERIFY(!WindowAnimation(form.get()) && !WindowAnimation(&about) && !WindowAnimation(&conf));
        conf.AnimationBox()->click();
        QVERIFY(WindowAnimation(form.get()) && WindowAnimation(&about) && WindowAnimation(&conf));
    }

    // Opened from the toolbar or the tray, the dialog disables the main window until any close.
    void optionsDialogOpensAndCloses() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        TConfig& conf = *form->OptionsDialog();
        // Without the fade, hiding the dialog is immediate, so each check can follow at once.
        SetWindowAnimation(&conf, false);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Each opener, the toolbar action and the tray menu item, is tried with both ways of
        // closing: Apply and the frame's close.
        for (QAction* opener : {form->ToolAction(TToolButton::Options), form->Frame().OptionsItem()}) {
            for (bool viaApply : {true, false}) {
                opener->trigger();
                QVERIFY(conf.isVisible());
                // The dialog is not modal; the main window is disabled while it is open, and every
                // way of closing enables the window again.
                QVERIFY(!conf.isModal());
                QVERIFY(!form->isEnabled());
                if (viaApply)
                    conf.ApplyButton()->click();
                else
                    conf.close(); // the frame's close button
                QVERIFY(!conf.isVisible());
                QVERIFY(form->isEnabled());
            }
        }
        // With the animation on, the dialog fades out before it goes.
        SetWindowAnimation(&conf, true);
        form->ToolAction(TToolButton::Options)->trigger();
        conf.close();
        // With the fade on, the dialog stays visible until the animation ends, so the check
        // retries.
        QTRY_VERIFY(!conf.isVisible());
        QVERIFY(form->isEnabled());
    }

    void newSkinResetsTheShifts() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        TConfig& conf = *form->OptionsDialog();
        TSkinEngine& engine = form->SkinEngine();
        QComboBox* sw = conf.SkinSwitcher();
        // Finds the row by its item data (a skin index or one of the entry constants), selects it
        // and emits activated as a user's pick would.
        auto choose = [&](int entry) {
            const int row = sw->findData(entry);
            sw->setCurrentIndex(row);
            emit sw->activated(row);
        };
        const QPalette before = QApplication::palette();
        conf.BrightnessBar()->setValue(-50);
        conf.HueBar()->setValue(120);
        // The shifts recolour the application palette, showing they act at once.
        QVERIFY(QApplication::palette().color(QPalette::Window) != before.color(QPalette::Window));
        // Any new skin sets both shifts back to 0, in the engine and on the sliders.
        choose(7);
        QCOMPARE(engine.SkinIndex(), 7);
        QCOMPARE(engine.Brightness(), 0);
        QCOMPARE(engine.Hue(), 0);
        QCOMPARE(conf.BrightnessBar()->value(), 0);
        QCOMPARE(conf.HueBar()->value(), 0);

        // A skin file through "Browse...", started in the Themes folder; a cancelled one changes nothing.
        const QString qss = run.cwd.Dir().filePath(QStringLiteral("green.qss"));
        {
            QFile f(qss);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("QToolBar { background: #208040; }");
        }
        QString askedIn;
        // Replaces the file dialog; returning an empty path stands for a cancelled dialog.
        conf.ChooseSkinFile = [&](const QString& dir) {
            askedIn = dir;
            return QString();
        };
        // A brightness set just before the cancelled browse must survive it, along with skin 7 and
        // the switcher's row.
        conf.BrightnessBar()->setValue(20);
        choose(TConfig::kBrowseEntry);
        QCOMPARE(askedIn, conf.StartFolder());
        QCOMPARE(engine.SkinIndex(), 7);
        QCOMPARE(engine.Brightness(), 20);
        QCOMPARE(sw->currentData().toInt(), 7);
        conf.ChooseSkinFile = [&](const QString&) { return qss; };
        choose(TConfig::kBrowseEntry);
        // A skin file has index -1; its name is shown in the switcher and its sheet becomes the
        // application's.
        QCOMPARE(engine.SkinIndex(), -1);
        QCOMPARE(engine.SkinFile(), qss);
        QCOMPARE(engine.Brightness(), 0);
        QCOMPARE(sw->currentText(), QStringLiteral("green.qss"));
        QVERIFY(qApp->styleSheet().contains(QStringLiteral("#208040")));
        conf.HueBar()->setValue(128); // the sheet's colours turn with the hue
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("#208040")));

        // No theme clears the application style sheet and removes the switcher's entry for the
        // skin file.
        choose(TConfig::kNoThemeEntry);
        QVERIFY(engine.NoTheme());
        QVERIFY(qApp->styleSheet().isEmpty());
        QCOMPARE(sw->findData(TConfig::kSkinFileEntry), -1);
        // The palette and style sheet belong to the application, which later tests share, so the
        // test ends on the default skin.
        choose(21);
    }

    // Restarting after a skin file was chosen loads it again; once the file is gone, skin 21.
    void skinFileSurvivesARestart() {
        TRun run;
        QVERIFY(run.Ready());
        const QString qss = run.cwd.Dir().filePath(QStringLiteral("mine.qss"));
        {
            QFile f(qss);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("QStatusBar { color: #102030; }");
        }
        {
            auto form = run.Start();
            // LoadSkinFile reports whether the file was read; the close then stores its path.
            QVERIFY(form->SkinEngine().LoadSkinFile(qss));
            QVERIFY(form->close());
        }
        {
            auto form = run.Start();
            QCOMPARE(form->SkinEngine().SkinFile(), qss);
            QVERIFY(form->close());
        }
        // Without the file, the next start falls back to skin 21 and forgets the path.
        QVERIFY(QFile::remove(qss));
        auto form = run.Start();
        QCOMPARE(form->SkinEngine().SkinIndex(), 21);
        QVERIFY(form->SkinEngine().SkinFile().isEmpty());
    }

    void trayMenuAndRestore() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        TWindowFrame& frame = form->Frame();
        // Forces the tray branch, whatever the test desktop offers.
        frame.TrayAvailable = [] { return true; };
        QStringList items;
        for (QAction* a : frame.TrayMenu()->actions())
            items << (a->isSeparator() ? QStringLiteral("|") : a->text());
        // Each "|" stands for a separator in the tray menu.
        QCOMPARE(items, (QStringList{"Restore", "|", "Options", "About", "|", "Exit"}));

        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->showMaximized();
        QTRY_VERIFY(form->isMaximized());
        // With a tray, sending to the tray hides the window and shows the tray icon.
        frame.SendToTrayAction()->trigger();
        QVERIFY(!form->isVisible());
        QVERIFY(frame.InTray());
        QVERIFY(frame.TrayIcon()->isVisible());

        // Restore closes the options dialog, enables the window and brings it back maximised.
        TConfig& conf = *form->OptionsDialog();
        SetWindowAnimation(&conf, false);
        frame.OptionsItem()->trigger();
        QVERIFY(conf.isVisible());
        // Restoring closes the options dialog, enables the window and keeps the maximised state,
        // and the icon goes away.
        frame.RestoreItem()->trigger();
        QVERIFY(!conf.isVisible());
        QVERIFY(form->isEnabled());
        QVERIFY(form->isVisible());
        QVERIFY(form->isMaximized());
        QVERIFY(!frame.TrayIcon()->isVisible());
    }

    // Close and minimise go to the tray only when their settings say so; Exit always ends the
    // program and writes; without a tray the window is minimised, never hidden.
    void closeMinimiseAndExit() {
        TRun run;
        QVERIFY(run.Ready());
        auto form = run.Start();
        TWindowFrame& frame = form->Frame();
        frame.TrayAvailable = [] { return true; };
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        form->Settings().MinimizeTray = true;
        // With MinimizeTray set, a minimise ends in the tray; the state change arrives
        // asynchronously, hence the retrying check.
        form->showMinimized();
        QTRY_VERIFY(frame.InTray());
        QVERIFY(!form->isVisible());
        frame.RestoreItem()->trigger();
        QVERIFY(form->isVisible());
        QVERIFY(!form->isMinimized());

        form->Settings().CloseTray = true;
        // With CloseTray set, close is refused and the window goes to the tray without writing
        // anything.
        QVERIFY(!form->close());
        QVERIFY(frame.InTray());
        QVERIFY(run.NativeKeys().isEmpty()); // nothing written
        // Exit writes the settings and hides the window, whatever CloseTray says.
        frame.ExitItem()->trigger();
        QVERIFY(!run.NativeKeys().isEmpty());
        QVERIFY(!form->isVisible());

        auto second = run.Start();
        // Without a tray, sending to the tray only minimises the window, which stays visible.
        second->Frame().TrayAvailable = [] { return false; };
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        second->Frame().SendToTrayAction()->trigger();
        QVERIFY(!second->Frame().InTray());
        QVERIFY(second->isVisible());
        QTRY_VERIFY(second->isMinimized());
    }
};

// QTEST_MAIN supplies main, creating the application object whose palette and style sheet the
// tests read, and runs each private slot in turn.
QTEST_MAIN(OptionsTest)
#include "OptionsTest.moc"
