// The formatting toolbar's pictures and the colour menu's swatches.
#include "notes/NotesIcons.h"

#include "notes/NotesDocument.h"

#include <QPainter>

namespace tellary::notes {
namespace {

// Every toolbar picture is a kSize square (20 by 20 pixels); swatches use their own 16 by 16.
constexpr int kSize = 20;
const QColor kDefaultInk(40, 40, 48);

// A transparent fill means only the drawn strokes show, over any toolbar background.
QPixmap Blank() {
    QPixmap pm(kSize, kSize);
    pm.fill(Qt::transparent);
    return pm;
}

// One glyph, centred in the whole square at 15 pixels, whose bold, italic or underline shows what
// its button does. If the family is missing, Qt's font matching picks a substitute.
QPixmap Letter(const QString& text, bool bold, bool italic, bool underline, const QColor& ink) {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(15);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
    return pm;
}

// Four text lines laid out as the alignment shows them; `indent` shifts the lines right.
QPixmap Lines(const QColor& ink, Qt::Alignment align, int indent = 0) {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setPen(QPen(ink, 2));
    // Uneven widths give the ragged edge of plain left-aligned text. Rows fall at y 4, 8, 12 and
    // 16.
    const int widths[4] = {14, 10, 14, 8};
    for (int i = 0; i < 4; ++i) {
        int w = widths[i];
        // Justify makes every row 14 wide; an indent forces 10. Centre: x = (20 - w) / 2, so w 10
        // gives 5. Right: x = 20 - 3 - w, so w 14 gives 3. Left with indent 7: x 10, a line from
        // 10 to 20.
        if (align == Qt::AlignJustify) w = 14;
        if (indent) w = 10;
        int x = 3 + indent;
        if (align == Qt::AlignHCenter) x = (kSize - w) / 2;
        if (align == Qt::AlignRight) x = kSize - 3 - w;
        const int y = 4 + i * 4;
        p.drawLine(x, y, x + w, y);
    }
    return pm;
}

// The lines shifted right by 7 leave columns 1 to 6 free for the arrow. Both arrows span y 6 to
// 14; increase points right (tip at x 6) and decrease points left (tip at x 1).
QPixmap Indent(bool increase, const QColor& ink) {
    QPixmap pm = Lines(ink, Qt::AlignLeft, 7);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 90, 200));
    QPolygon arrow;
    if (increase)
        arrow << QPoint(1, 6) << QPoint(6, 10) << QPoint(1, 14);
    else
        arrow << QPoint(6, 6) << QPoint(1, 10) << QPoint(6, 14);
    p.drawPolygon(arrow);
    return pm;
}

QPixmap Bullets(const QColor& ink) {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Three rows at y 4, 10 and 16, each a dot of radius 1.8 at x 4 and a line from x 8 to 18. The
    // pen is off while the dot is filled, so it has no outline.
    for (int i = 0; i < 3; ++i) {
        const int y = 4 + i * 6;
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QPointF(4, y), 1.8, 1.8);
        p.setPen(QPen(ink, 2));
        p.drawLine(8, y, 18, y);
    }
    return pm;
}

// A letter over a coloured bar (text colour) or on a coloured ground (background colour).
QPixmap ColorFace(bool background, const QColor& ink) {
    QPixmap pm = Blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (background) {
        // A yellow ground, 16 by 12, sits behind the letter only for the background button.
        p.fillRect(QRect(2, 2, 16, 12), QColor(255, 240, 0));
    }
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(12);
    f.setBold(true);
    p.setFont(f);
    p.setPen(ink);
    // The letter stays in rows 1 to 13, above the bar at rows 15 to 18. The bar is yellow for
    // background and red for text colour.
    p.drawText(QRect(0, 1, kSize, 13), Qt::AlignCenter, QStringLiteral("A"));
    p.fillRect(QRect(2, 15, 16, 4), background ? QColor(255, 240, 0) : QColor(220, 0, 0));
    return pm;
}

} // namespace

QIcon NotesButtonIcon(TNotesButton button, const QColor& given) {
    // An invalid colour, which is the default argument, falls back to kDefaultInk.
    const QColor ink = given.isValid() ? given : kDefaultInk;
    switch (button) {
    case TNotesButton::Bold:
        return QIcon(Letter(QStringLiteral("B"), true, false, false, ink));
    case TNotesButton::Italic:
        return QIcon(Letter(QStringLiteral("I"), false, true, false, ink));
    case TNotesButton::Underline:
        return QIcon(Letter(QStringLiteral("U"), false, false, true, ink));
    case TNotesButton::TextColor:
        return QIcon(ColorFace(false, ink));
    case TNotesButton::BackColor:
        return QIcon(ColorFace(true, ink));
    case TNotesButton::AlignLeft:
        return QIcon(Lines(ink, Qt::AlignLeft));
    case TNotesButton::AlignCenter:
        return QIcon(Lines(ink, Qt::AlignHCenter));
    case TNotesButton::AlignRight:
        return QIcon(Lines(ink, Qt::AlignRight));
    case TNotesButton::Justify:
        return QIcon(Lines(ink, Qt::AlignJustify));
    case TNotesButton::DecreaseIndent:
        return QIcon(Indent(false, ink));
    case TNotesButton::IncreaseIndent:
        return QIcon(Indent(true, ink));
    case TNotesButton::Bullets:
        return QIcon(Bullets(ink));
    }
    // Reached only for a value outside the listed buttons, which gets an empty icon.
    return QIcon();
}

QPixmap ColorSwatch(uint32_t color) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(90, 90, 90));
    // "Auto" is a white square crossed by a red diagonal from bottom left to top right.
    // Antialiasing is turned on only for the diagonal, so the square's edges stay sharp.
    if (color == kNoColor) {
        p.setBrush(Qt::white);
        p.drawRect(1, 1, 13, 13);
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.setRenderHint(QPainter::Antialiasing);
        p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
    } else {
        p.setBrush(ColorOf(color));
        p.drawRect(1, 1, 13, 13);
    }
    return pm;
}

} // namespace tellary::notes
