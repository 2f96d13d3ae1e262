// The application object, which reports an error escaping an event handler instead of ending the program.
#include "shell/app/TellaryApp.h"

#include "ui/ErrorHandler.h"

namespace tellary {

TTellaryApplication::TTellaryApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setOrganizationName(QStringLiteral("Vorn Software"));
    setApplicationName(QStringLiteral("Tellary"));
}

bool TTellaryApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportError(e);
    } catch (...) {
        ReportError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace tellary
