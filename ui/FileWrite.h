// Writing the program's own files (settings, notes) whole or not at all, through the engine's safe write.
#pragma once
#include <QByteArray>
#include <QString>

namespace tellary {

// Replaces the file at `path` with `bytes`: a new file beside it, every byte checked on its way to the
// disk (the final flush and fsync included), renamed over it only then; on any failure the old file
// stays as it was. False with the cause (the system's reason, without the file's name) in `error`.
// With `replace` false an existing file is never replaced: the write then fails as "File exists".
bool WriteFileSafely(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                     bool replace = true);

// What the user is told when one of the program's files cannot be written: "Unable to write to <path>"
// and, on a line of its own, why (when known).
QString UnableToWrite(const QString& path, const QString& reason);

} // namespace tellary
