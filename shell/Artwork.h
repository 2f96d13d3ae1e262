// The program's pictures, drawn in code: the application icon, the 340 x 60 header picture of the
// splash window (and later the about dialog), and the toolbar images.
#pragma once
#include <QIcon>
#include <QPixmap>

namespace tellary {

enum class TToolImage { First, Prior, Next, Last, CopyField, CopyRecord, Options, About, Exit };

QIcon AppIcon();
QPixmap HeaderPicture(); // 340 x 60
QIcon ToolIcon(TToolImage image);

} // namespace tellary
