// The program entry: splash, application title, main window, message loop.
#pragma once

namespace tellary {

// The program's font size, set once the application object exists.
void UseCompactFont();

// Runs the program; returns the process exit code (1 when the tables could not be opened).
int RunTellary(char* programPath);

} // namespace tellary
