// The program's pictures, drawn in code: the application icon, the 340 x 60 header picture of the
// splash window (and later the about dialog), and the toolbar images.
#pragma once
#include <QIcon>
#include <QPixmap>

namespace tellary {

enum class TToolImage { First, Prior, Next, Last, CopyField, CopyRecord, Options, About, Exit, Tray };

QIcon AppIcon();
QPixmap HeaderPicture(); // 340 x 60
QIcon ToolIcon(TToolImage image);
// The same image drawn in another ink, and the ink that shows on a skin's background.
QIcon ToolIcon(TToolImage image, const QColor& ink);
QColor ToolInk(const QColor& background);

} // namespace tellary
