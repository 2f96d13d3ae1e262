// The program entry: splash, application title, main window, message loop.
#pragma once

namespace tellary {

class TAbout;
class TMainForm;

// The program's font size, set once the application object exists.
void UseCompactFont();

// The main toolbar's "About..." button opens the about dialog, whose counts follow the record totals.
void OpenAboutFrom(TMainForm& mainForm, TAbout& about);

// Runs the program; returns the process exit code (1 when the tables could not be opened).
int RunTellary(char* programPath);

} // namespace tellary
