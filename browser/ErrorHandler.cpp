/*
 * Sends every error message through one replaceable hook, which shows a critical message box over
 * the active window until replaced. An exception's text is converted from code page 1252 to UTF-8
 * first.
 */
#include "browser/ErrorHandler.h"

#include "engine/Win1252.h"

#include <QApplication>
#include <QMessageBox>

namespace tellary {
namespace {

void DefaultShow(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), message);
}

TErrorHook& Hook() {
    static TErrorHook hook = DefaultShow;
    return hook;
}

} // namespace

TErrorHook SetErrorHook(TErrorHook hook) {
    TErrorHook old = std::move(Hook());
    // Passing an empty hook puts the default message box back.
    Hook() = hook ? std::move(hook) : TErrorHook(DefaultShow);
    return old;
}

void ReportError(const QString& message) {
    Hook()(message);
}

void ReportError(const std::exception& e) {
    ReportError(QString::fromStdString(tally::cp1252::ToUtf8(e.what())));
}

} // namespace tellary
