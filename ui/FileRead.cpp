// Whole-file reads that refuse pipes, sockets, devices and files beyond a size before reading a byte.
#include "ui/FileRead.h"

#include "engine/TallyImageFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tellary {

namespace {

QString TooLarge(qint64 maxBytes) {
    return maxBytes >= qint64{1024} * 1024
               ? QStringLiteral("larger than %1 MB").arg(maxBytes / (qint64{1024} * 1024))
               : QStringLiteral("larger than %1 KB").arg(maxBytes / 1024);
}

} // namespace

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes, QString* why) {
    auto refuse = [&](const QString& r) -> std::optional<QByteArray> {
        if (why) *why = r;
        return std::nullopt;
    };
    if (why) why->clear();
    // Resources are Qt's own and never block.
    if (path.startsWith(QLatin1Char(':'))) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
        if (f.size() > maxBytes) return refuse(TooLarge(maxBytes));
        return f.readAll();
    }
    // The type and size are checked on what was opened, so nothing can be swapped in between.
    struct stat st {};
    const int fd = tally::OpenRegularFile(QFile::encodeName(path).toStdString(), st);
    if (fd < 0) {
        if (st.st_mode == 0)
            return refuse(errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno)));
        return refuse(S_ISDIR(st.st_mode) ? QStringLiteral("it is a directory")
                                          : QStringLiteral("it is not a regular file"));
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refuse(TooLarge(maxBytes));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(f.errorString());
    }
    // At most one byte more than taken: a file that grew meanwhile is refused, not read without end.
    QByteArray bytes = f.read(maxBytes + 1);
    if (bytes.size() > maxBytes) return refuse(TooLarge(maxBytes));
    if (f.error() != QFileDevice::NoError) return refuse(f.errorString());
    return bytes;
}

} // namespace tellary
