// The program entry: splash, application title, main window, message loop.
#pragma once
#include <QFont>

namespace tellary {

class TAbout;
class TMainForm;

// The compact 8-point font, set once the application object exists (the font where no desktop names one).
void UseCompactFont();

// The font the program starts from: the desktop's own (`desktop`) when a desktop session names one
// (`desktopNamesFont`), so a user who enlarged it for their eyes gets it here too; else the compact font.
QFont ProgramFont(const QFont& desktop, bool desktopNamesFont);
// Sets ProgramFont for this session's desktop, once the application object exists.
void UseDesktopFont();

// The main toolbar's "About..." button opens the about dialog, whose counts follow the record totals.
void OpenAboutFrom(TMainForm& mainForm, TAbout& about);

// Runs the program; returns the process exit code (1 when the tables could not be opened).
int RunTellary(char* programPath);

} // namespace tellary
