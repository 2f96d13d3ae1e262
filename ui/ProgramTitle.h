// The program's title: the main window's caption, the task bar's name and the caption of the program's
// message boxes. It is deliberately not the application's display name, which the desktop would add
// to every dialog's caption ("About" would read "About — Vorn Tellary").
#pragma once
#include <QString>

namespace tellary {

inline QString ProgramTitle() {
    return QStringLiteral("Vorn Tellary");
}

} // namespace tellary
