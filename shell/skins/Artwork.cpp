// The program's pictures drawn in code: icon, header picture and toolbar images.
#include "shell/skins/Artwork.h"

#include "shell/skins/Skins.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tellary {
namespace {

// The default ink: the emblem's strokes and the lower end of its background, ToolIcon's ink when
// none is given, ToolInk's choice on light backgrounds, and the About dot's colour when the ink is
// light.
const QColor kInk(0x1f, 0x3a, 0x5f);
// Used for the emblem's slash, the header's rule, and the highlights in the CopyField, Options and
// Tray images.
const QColor kAccent(0xd9, 0x8c, 0x1f);

// A ledger card with tally marks: the program's emblem, drawn into a square of side s.
void DrawEmblem(QPainter& p, const QRectF& r) {
    // Every size comes from the width alone, so the rectangle must be square; after the translate,
    // shapes are drawn from 0 to s.
    const qreal s = r.width();
    p.save();
    p.translate(r.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    // In the translated coordinates the gradient runs from top to bottom of the square.
    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, QColor(0x3b, 0x6e, 0xa8));
    bg.setColorAt(1, kInk);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);
    // The card.
    const QRectF card(s * 0.16, s * 0.2, s * 0.68, s * 0.6);
    p.setBrush(QColor(0xf7, 0xf4, 0xea));
    p.drawRoundedRect(card, s * 0.05, s * 0.05);
    // Four strokes and a slash across them.
    QPen stroke(kInk, std::max<qreal>(1.0, s * 0.055), Qt::SolidLine, Qt::RoundCap);
    p.setPen(stroke);
    for (int i = 0; i < 4; ++i) {
        // The strokes sit at 22, 39, 56 and 73 per cent of the card's width (for i = 3: 0.22 +
        // 0.17 * 3 = 0.73).
        const qreal x = card.left() + card.width() * (0.22 + 0.17 * i);
        p.drawLine(QPointF(x, card.top() + card.height() * 0.2),
                   QPointF(x, card.bottom() - card.height() * 0.2));
    }
    // The slash keeps the strokes' width and round caps and changes only the colour. It is drawn
    // last, so it lies over them, rising from lower left to upper right.
    stroke.setColor(kAccent);
    p.setPen(stroke);
    p.drawLine(QPointF(card.left() + card.width() * 0.12, card.bottom() - card.height() * 0.25),
               QPointF(card.right() - card.width() * 0.12, card.top() + card.height() * 0.25));
    // Undoes the translate, pen and brush, so HeaderPicture goes on drawing in its own
    // coordinates.
    p.restore();
}

// The fill is needed because a new pixmap's contents are undefined; it keeps whatever lies outside
// the drawn shapes clear.
QPixmap Canvas(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// s is the icon's side in pixels, and every shape is a fraction of it. Filled shapes use the ink
// with no outline unless a case sets a pen.
void DrawTool(QPainter& p, TToolImage image, int s, const QColor& ink) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    // tipX is the point of the triangle, and its base lies w to the right when left is true. At s
    // = 32, w = 10.24.
    auto triangle = [&](qreal tipX, bool left) {
        QPainterPath path;
        const qreal w = s * 0.32;
        if (left) {
            path.moveTo(tipX, s * 0.5);
            path.lineTo(tipX + w, s * 0.22);
            path.lineTo(tipX + w, s * 0.78);
        } else {
            path.moveTo(tipX, s * 0.5);
            path.lineTo(tipX - w, s * 0.22);
            path.lineTo(tipX - w, s * 0.78);
        }
        path.closeSubpath();
        p.drawPath(path);
    };
    // First puts a bar from 0.2 s to 0.3 s and the triangle's tip at 0.32 s, just right of it.
    // Last mirrors this: tip at 0.68 s, bar from 0.7 s.
    auto bar = [&](qreal x) { p.drawRect(QRectF(x, s * 0.22, s * 0.1, s * 0.56)); };
    // The pen and brush set here stay set afterwards, so CopyField resets them before drawing its
    // accent bar.
    auto sheet = [&](qreal x, qreal y, bool lines) {
        p.setPen(QPen(ink, s / 16.0));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(x, y, s * 0.46, s * 0.56));
        if (lines) {
            // The lines fall 0.14, 0.28 and 0.42 s below the sheet's top, all within its 0.56 s
            // height.
            for (int i = 1; i <= 3; ++i)
                p.drawLine(QPointF(x + s * 0.08, y + s * 0.14 * i), QPointF(x + s * 0.38, y + s * 0.14 * i));
        }
    };
    switch (image) {
    case TToolImage::First:
        bar(s * 0.2);
        triangle(s * 0.32, true);
        break;
    case TToolImage::Prior:
        triangle(s * 0.3, true);
        break;
    case TToolImage::Next:
        triangle(s * 0.7, false);
        break;
    case TToolImage::Last:
        triangle(s * 0.68, false);
        bar(s * 0.7);
        break;
    case TToolImage::CopyField:
        sheet(s * 0.12, s * 0.1, false);
        // The second sheet is drawn later, so its white fill covers the first sheet's lower right
        // corner.
        sheet(s * 0.42, s * 0.34, false);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccent);
        p.drawRect(QRectF(s * 0.5, s * 0.52, s * 0.3, s * 0.12));
        break;
    case TToolImage::CopyRecord:
        sheet(s * 0.12, s * 0.1, true);
        sheet(s * 0.42, s * 0.34, true);
        break;
    case TToolImage::Options: {
        p.setPen(QPen(ink, s / 12.0, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < 3; ++i) {
            const qreal y = s * (0.25 + 0.25 * i);
            p.drawLine(QPointF(s * 0.15, y), QPointF(s * 0.85, y));
        }
        p.setPen(QPen(ink, s / 16.0));
        p.setBrush(kAccent);
        // Each knob sits on its own rail: rails at 0.25, 0.5 and 0.75 s, knobs at x = 0.35, 0.65
        // and 0.45 s.
        const qreal knobs[3] = {0.35, 0.65, 0.45};
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(s * knobs[i], s * (0.25 + 0.25 * i)), s * 0.09, s * 0.09);
        break;
    }
    case TToolImage::About: {
        p.setBrush(ink);
        p.drawEllipse(QRectF(s * 0.12, s * 0.12, s * 0.76, s * 0.76));
        // The dot and bar stand out from the disc: kInk when the ink's lightness is above 0.5,
        // white otherwise.
        p.setBrush(ink.lightnessF() > 0.5 ? kInk : QColor(Qt::white));
        p.drawEllipse(QPointF(s * 0.5, s * 0.32), s * 0.06, s * 0.06);
        p.drawRoundedRect(QRectF(s * 0.44, s * 0.43, s * 0.12, s * 0.32), s * 0.03, s * 0.03);
        break;
    }
    case TToolImage::Exit: {
        p.setPen(QPen(ink, s / 14.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s * 0.16, s * 0.14, s * 0.38, s * 0.72));
        // The arrow keeps its own colour whatever ink is passed.
        p.setPen(QPen(QColor(0xb0, 0x30, 0x30), s / 10.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(s * 0.4, s * 0.5), QPointF(s * 0.86, s * 0.5));
        p.drawLine(QPointF(s * 0.72, s * 0.36), QPointF(s * 0.86, s * 0.5));
        p.drawLine(QPointF(s * 0.72, s * 0.64), QPointF(s * 0.86, s * 0.5));
        break;
    }
    case TToolImage::Tray: {
        // A window dropping into the corner of the screen.
        p.setPen(QPen(ink, s / 14.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(s * 0.1, s * 0.12, s * 0.62, s * 0.46));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawRect(QRectF(s * 0.1, s * 0.12, s * 0.62, s * 0.1));
        p.drawRect(QRectF(s * 0.06, s * 0.8, s * 0.88, s * 0.1));
        p.setBrush(kAccent);
        p.drawRect(QRectF(s * 0.7, s * 0.68, s * 0.2, s * 0.1));
        break;
    }
    }
}

} // namespace

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn on its own canvas rather than scaled from one picture.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm = Canvas(size);
        QPainter p(&pm);
        DrawEmblem(p, QRectF(0, 0, size, size));
        // Painting is ended before the pixmap goes into the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap HeaderPicture() {
    QPixmap pm(340, 60);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 340, 60);
    bg.setColorAt(0, QColor(0x24, 0x47, 0x72));
    bg.setColorAt(1, QColor(0x12, 0x24, 0x3d));
    p.fillRect(pm.rect(), bg);
    // Faint ledger lines behind the name.
    p.setPen(QPen(QColor(255, 255, 255, 28), 1));
    // Seven lines, at y = 8, 16, ..., 56.
    for (int y = 8; y < 60; y += 8)
        p.drawLine(0, y, 340, y);
    // A 44-pixel emblem at y = 8 leaves 8 pixels above and below it in the 60-pixel height.
    DrawEmblem(p, QRectF(10, 8, 44, 44));
    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(22);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    // The text starts at x = 64, 10 pixels right of the emblem's right edge at 54.
    p.drawText(QRect(64, 4, 270, 30), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vorn Tellary"));
    p.setPen(kAccent);
    // A half-pixel y puts the one-pixel pen on a single pixel row under antialiasing.
    p.drawLine(QPointF(64, 33.5), QPointF(330, 33.5));
    p.end();
    return pm;
}

QIcon ToolIcon(TToolImage image) {
    return ToolIcon(image, kInk);
}

QColor ToolInk(const QColor& background) {
    // Dark skins get their own text colour for the strokes; light ones keep the program's ink; either
    // is moved as far as it takes to stand out under any brightness and hue.
    const QColor ink = background.lightnessF() < 0.45 ? QColor(0xe6, 0xea, 0xf0) : kInk;
    return Readable(ink, background, kFrameContrast);
}

QIcon ToolIcon(TToolImage image, const QColor& ink) {
    QIcon icon;
    // The toolbar images are drawn at 16, 24 and 32 pixels only.
    for (int size : {16, 24, 32}) {
        QPixmap pm = Canvas(size);
        QPainter p(&pm);
        DrawTool(p, image, size, ink);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace tellary
