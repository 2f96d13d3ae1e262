// The general error handler: the hook that shows an error, and reporting through it.
#include "ui/ErrorHandler.h"

#include "ui/EngineText.h"
#include "ui/ProgramTitle.h"

#include <QApplication>
#include <QMessageBox>

namespace tellary {
namespace {

void DefaultShow(const QString& message) {
    QMessageBox::critical(QApplication::activeWindow(), ProgramTitle(), message);
}

TErrorHook& Hook() {
    static TErrorHook hook = DefaultShow;
    return hook;
}

} // namespace

TErrorHook SetErrorHook(TErrorHook hook) {
    TErrorHook old = std::move(Hook());
    Hook() = hook ? std::move(hook) : TErrorHook(DefaultShow);
    return old;
}

void ReportError(const QString& message) {
    Hook()(message);
}

void ReportError(const std::exception& e) {
    ReportError(FromEngineText(e.what()));
}

} // namespace tellary
