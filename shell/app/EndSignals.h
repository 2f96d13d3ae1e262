// Ending the program by a signal as by its Exit button: SIGTERM (a desktop ending the session without a
// session manager, kill), SIGINT (Ctrl + C in a terminal) and SIGHUP (the terminal gone) run the main
// window's close sequence instead of killing the process with the user's notes unsaved.
#pragma once
#include <functional>

class QObject;

namespace tellary {

// From now on those three signals call `onSignal` with the signal's number on the user-interface
// thread, from the message loop, while `context` lives. The handler itself only writes the number to
// a pipe that a socket notifier watches: nothing else is safe inside a signal handler. When `context`
// goes, the signals end the process again; a later call replaces the earlier one.
void WatchEndSignals(QObject* context, std::function<void(int)> onSignal);

} // namespace tellary
