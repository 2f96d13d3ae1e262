// The program's general error handling: an error raised in a handler is shown to the user and the
// handler's remaining steps are skipped; the program goes on. Exceptions never unwind through Qt.
#pragma once
#include <QString>

#include <exception>
#include <functional>

namespace tellary {

using TErrorHook = std::function<void(const QString& message)>;

// Replaces the routine that shows an error (tests read the text instead of blocking); returns the old one.
TErrorHook SetErrorHook(TErrorHook hook);
// Shows the message of an error through the hook (engine texts are Windows-1252 bytes).
void ReportError(const std::exception& e);
void ReportError(const QString& message);

// Runs a handler body; an error it raises is reported and goes no further.
template <class F> void Guarded(F&& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ReportError(e);
    }
}

} // namespace tellary
