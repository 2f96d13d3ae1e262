// The formatting toolbar's pictures and the colour menu's swatches, drawn in code.
#pragma once
#include "notes/NotesEditor.h"

#include <QIcon>
#include <QPixmap>

namespace tellary::notes {

// Drawn in `ink` (the toolbar's text colour, so they show in dark skins too); invalid: the default ink.
QIcon NotesButtonIcon(TNotesButton button, const QColor& ink = QColor());
// A 16 x 16 swatch of the colour; kNoColor draws the "Auto" swatch.
QPixmap ColorSwatch(uint32_t color);

} // namespace tellary::notes
