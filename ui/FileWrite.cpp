// The program's own files written through the engine's safe write.
#include "ui/FileWrite.h"

#include "engine/TallySafeFile.h"

#include <QDir>
#include <QFile>

namespace tellary {

bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error, bool replace) {
    tally::TTallySafeFile file;
    std::string reason;
    // The && chain stops at the first step that fails, so nothing is written or committed after a
    // failed Begin; only Commit sees `replace`.
    const bool ok = file.Begin(QFile::encodeName(path).toStdString(), reason) &&
                    file.Write(bytes.constData(), static_cast<size_t>(bytes.size()), reason) &&
                    file.Commit(reason, replace);
    // On failure the text comes from the file's Cause, decoded as local 8-bit; `error` is left
    // untouched on success.
    if (!ok && error) *error = QString::fromLocal8Bit(file.Cause());
    return ok;
}

QString UnableToWrite(const QString& path, const QString& reason) {
    const QString text = QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path));
    // An empty reason leaves the single line.
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

} // namespace tellary
