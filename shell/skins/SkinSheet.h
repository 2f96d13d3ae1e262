// A skin file's style sheet made safe to put on the application: every url() in it names one of the
// program's own resources or a checked copy of a small regular file, never a pipe, a device or a
// file of any size that Qt would open and read itself.
#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace tellary {

// The largest skin file and the largest picture a skin names (a skin is a few kilobytes of text; Qt
// spends minutes on a sheet of a megabyte).
inline constexpr qint64 kMaxSkinSheetBytes = 256 * 1024;
inline constexpr qint64 kMaxSkinPictureBytes = 16 * 1024 * 1024;

// Given the file a url() names, the file Qt may open in its place (a private copy), or an empty text
// when it must not be opened at all; `why` tells the user why.
using TSkinPictureCopy = std::function<QString(const QString& file, QString& why)>;

struct TSafeSheet {
    QString Sheet;       // the sheet to put on
    QStringList Refused; // one line per url() left out, naming the file and why
};

// Rewrites every url() of `sheet`: a resource of the program (":/..." or "qrc:/...") stays, any other
// name goes through `copy`; a name it refuses becomes `none`. A sheet with a backslash escape is taken
// without any url() at all, since an escape could spell a url() that no rewrite here would see.
TSafeSheet SafeSkinSheet(const QString& sheet, const TSkinPictureCopy& copy);

} // namespace tellary
