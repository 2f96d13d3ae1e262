// Whole-file reads that refuse pipes, sockets and devices before reading a byte.
#include "ui/FileRead.h"

#include "engine/TallyImageFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace tellary {

std::optional<QByteArray> ReadRegularFile(const QString& path) {
    // Resources are Qt's own and never block.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        return f.readAll();
    }
    // The type is checked on what was opened, so nothing can be swapped in between.
    struct stat st {};
    const int fd = tally::OpenRegularFile(QFile::encodeName(path).toStdString(), st);
    if (fd < 0) return std::nullopt;
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return f.readAll();
}

} // namespace tellary
