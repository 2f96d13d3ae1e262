// The program's start sequence and message loop.
#include "shell/app/Tellary.h"

#include "shell/app/EndSignals.h"

#include "engine/TallyValues.h"
#include "shell/app/TellaryApp.h"
#include "shell/dialogs/Info.h"
#include "shell/dialogs/PasswordDialog.h"
#include "shell/dialogs/SplashScr.h"
#include "shell/settings/LocaleSettings.h"
#include "shell/skins/Artwork.h"
#include "shell/window/MainForm.h"
#include "ui/ErrorHandler.h"
#include "ui/GuardedConnect.h"

#include <QGuiApplication>

#include <memory>

namespace tellary {

namespace {

constexpr double kCompactPoints = 8.0;

// Whether a desktop session stands behind the display: its platform theme then gives the font the user
// chose. Without one (a bare X server, the offscreen and minimal platforms) the font is Qt's fallback.
bool DesktopNamesFont() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return false;
    return !qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP") ||
           !qEnvironmentVariableIsEmpty("DESKTOP_SESSION");
}

} // namespace

void UseCompactFont() {
    // A compact 8-point font keeps the pages dense; the default column and status panel widths are scaled
    // to whatever font is in use, so their content fits in this one too.
    QApplication::setFont(ProgramFont(QApplication::font(), false));
}

QFont ProgramFont(const QFont& desktop, bool desktopNamesFont) {
    QFont f = desktop;
    // A desktop font sized in pixels is taken as it is; one without a size gets the compact one.
    if (desktopNamesFont && (desktop.pointSizeF() > 0 || desktop.pixelSize() > 0)) return f;
    f.setPointSizeF(kCompactPoints);
    return f;
}

void UseDesktopFont() {
    // The layouts are sized from the font in use (8, 10 and 14 points all fit).
    QApplication::setFont(ProgramFont(QApplication::font(), DesktopNamesFont()));
}

void OpenAboutFrom(TMainForm& mainForm, TAbout& about) {
    QAction* button = mainForm.ToolAction(TToolButton::About);
    button->setEnabled(true);
    GuardedConnect(button, &QAction::triggered, &about, &TAbout::Open);
    // An import replaces a table while the program runs: the counts follow.
    QObject::connect(&mainForm, &TMainForm::RecordTotalsChanged, &about,
                     [&about, &mainForm] { about.ShowCounts(mainForm.RecordTotals()); });
}

int RunTellary(char* programPath) {
    // The program reads no command line: Qt is given the program's own name only.
    int argc = 1;
    char* argv[] = {programPath, nullptr};
    TTellaryApplication app(argc, argv);
    // The skin goes on as the main window reads its settings; until then the desktop's style stays,
    // so "No theme" can go back to it.
    UseDesktopFont();
    // The program ends when the main window's close sequence has run, not when its last window
    // disappears: the main window may be in the tray while a dialog closes.
    QApplication::setQuitOnLastWindowClosed(false);

    // 1. The splash, painted before anything slow happens.
    TSplash splash;
    splash.ShowNow();

    // 2. The application and its title.
    // The task bar takes the name from the desktop entry; the windows' captions stay exactly their own.
    QGuiApplication::setDesktopFileName(QStringLiteral("vorn-tellary"));
    QApplication::setWindowIcon(AppIcon());
    tally::SetCollationLocale(FormatSettingsFor(QLocale::system()).CollationLocale);
    // A protected table asks for its password through the program's own dialog.
    InstallPasswordDialog();

    // 3. The windows: the main window first (its creation opens the tables), then the dialogs.
    std::unique_ptr<TMainForm> mainForm;
    try {
        mainForm = std::make_unique<TMainForm>();
    } catch (const std::exception& e) {
        splash.hide();
        ReportError(e);
        return 1;
    }

    // 4. The splash goes once the windows exist.
    if (mainForm->StartFailed()) {
        splash.hide();
        return 1; // reported already; nothing is shown and nothing written
    }
    TAbout about(mainForm->RecordTotals(), {.MainWindow = mainForm.get()});
    OpenAboutFrom(*mainForm, about);
    mainForm->RegisterDialog(&about); // "Restore" closes it; WinAnimate switches it
    splash.hide();

    // 5. The message loop until the main window closes.
    // Also when the window is closed from the tray, where no visible window is left to close.
    QObject::connect(mainForm.get(), &TMainForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    // SIGTERM, SIGINT and SIGHUP run the close as the Exit button does, but never wait on a message.
    WatchEndSignals(mainForm.get(), [form = mainForm.get()](int sig) { form->EndBySignal(sig); });
    mainForm->show();
    return app.exec();
}

} // namespace tellary
