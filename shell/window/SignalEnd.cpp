// The main window ending by a signal: nobody is there to answer a message, so nothing waits for one.
// What the close cannot write in its place is written where it can be and named on standard error;
// the program then ends within seconds whatever else is open.
#include "notes/NotesKeeper.h"
#include "shell/window/MainForm.h"
#include "ui/ErrorHandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace tellary {
namespace {

// The longest the writing may take before the process ends regardless (a disk that hangs).
constexpr unsigned kEndWithinSeconds = 10;
// How long a message loop of a dialog may go on after being told to end.
constexpr int kLoopGraceMs = 3000;

void ToStandardError(const QString& message) {
    std::fprintf(stderr, "Vorn Tellary: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

void TMainForm::Tell(const QString& message) {
    if (endingSignal_ != 0)
        ToStandardError(QString(message).replace(QLatin1Char('\n'), QStringLiteral(": ")));
    else
        ReportError(message);
}

QString TMainForm::SettingsUnreadMessage() const {
    return QStringLiteral("%1 was not read (%2): the default settings are in use, and the file is left as it "
                          "is at close")
        .arg(QDir::toNativeSeparators(storePlaces_.IniFile), settingsUnread_);
}

void TMainForm::EndBySignal(int sig) {
    if (endingSignal_ != 0) return; // already ending
    endingSignal_ = sig;
    // A write that hangs (a disk gone away) must not hold the end: the alarm's default action ends it.
    ::alarm(kEndWithinSeconds);
    bool written = closeSequence_.Done();
    if (!written && !startFailed_ && !closeSequence_.Running()) written = closeSequence_.Run();
    if (!written && !startFailed_) {
        // A step refused, or one waits on its message: the notes may not have had their turn. Where
        // they cannot go, they go to a file of their own.
        QString failed, reason;
        if (!notesKeeper_->Save(&failed, &reason)) {
            QString why;
            const QString kept = notesKeeper_->Rescue(&why);
            if (kept.isEmpty())
                ToStandardError(
                    QStringLiteral("the notes could not be saved to %1 (%2), nor anywhere else (%3)")
                        .arg(QDir::toNativeSeparators(failed), reason, why));
            else
                ToStandardError(
                    QStringLiteral("the notes could not be saved to %1 (%2); they are kept in %3")
                        .arg(QDir::toNativeSeparators(failed), reason, QDir::toNativeSeparators(kept)));
        }
    }
    const int status = written ? 0 : 128 + sig;
    closedSent_ = true;
    hide();
    // Ends every message loop, a dialog's included; one that goes on regardless ends with the process.
    QCoreApplication::exit(status);
    QTimer::singleShot(kLoopGraceMs, [status] { ::_exit(status); });
}

} // namespace tellary
