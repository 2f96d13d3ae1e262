// Reading the program's own files (settings, notes, skins) whole, without ever waiting on them.
#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

namespace tellary {

// The largest of the program's own files it reads (settings, notes): far beyond any real one, and a
// larger file is refused whole rather than read half or read at any cost.
inline constexpr qint64 kMaxOwnFileBytes = qint64{16} * 1024 * 1024;

// The bytes of a regular file of at most `maxBytes`; nothing when it is missing, cannot be read, is
// larger or is not a regular file: a named pipe in its place would otherwise hold the program until
// some other program wrote to it. `why` (when given) gets the reason, empty for a missing file.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes = kMaxOwnFileBytes,
                                          QString* why = nullptr);

} // namespace tellary
