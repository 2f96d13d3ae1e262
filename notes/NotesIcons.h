// The formatting toolbar's pictures and the colour menu's swatches, drawn in code.
#pragma once
#include "notes/NotesEditor.h"

#include <QIcon>
#include <QPixmap>

namespace tellary::notes {

QIcon NotesButtonIcon(TNotesButton button);
// A 16 x 16 swatch of the colour; kNoColor draws the "Auto" swatch.
QPixmap ColorSwatch(uint32_t color);

} // namespace tellary::notes
