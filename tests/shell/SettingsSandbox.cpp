// Linked into every Qt test program: its settings live in a folder of its own for the run, so no test
// ever reads or writes the user's real settings or data folders.
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

void SandboxSettings() {
    static QTemporaryDir dir;
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(SandboxSettings)
