// Reading the program's own files (settings, notes, skins) whole, without ever waiting on them.
#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace tellary {

// The bytes of a regular file; nothing when it is missing, cannot be read or is not a regular file: a
// named pipe in its place would otherwise hold the program until some other program wrote to it.
std::optional<QByteArray> ReadRegularFile(const QString& path);

} // namespace tellary
