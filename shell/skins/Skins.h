// The program's embedded skins: named palettes for the Fusion style, and the colour arithmetic of the
// brightness and hue shifts, which keeps every text readable against its background.
#pragma once
#include <QColor>
#include <QPalette>
#include <QString>

#include <span>

namespace tellary {

inline constexpr int kSkinCount = 22;
inline constexpr int kMinBrightness = -100;
inline constexpr int kMaxBrightness = 100;
inline constexpr int kMinHue = 0;
inline constexpr int kMaxHue = 250;

// The few colours a skin is made from; the palette's other roles are derived from them.
struct TSkinColours {
    const char* Name;
    QRgb Window;    // window and panel background
    QRgb Base;      // grids and input boxes
    QRgb Text;      // text everywhere
    QRgb Button;    // buttons, tabs, column titles
    QRgb Highlight; // selection
    QRgb Accent;    // links
    bool Dark;
};

std::span<const TSkinColours> EmbeddedSkins();
QString SkinName(int index);

// The skin's full palette with the shifts applied.
QPalette SkinPalette(const TSkinColours& skin, int brightness, int hue);

// One colour shifted: brightness -100..100 moves its lightness toward black or white, hue 0..250 turns
// it round the colour wheel (250 is almost a full turn); lightness is kept while the hue turns.
QColor ShiftColour(const QColor& c, int brightness, int hue);

// The contrast ratio of two colours, 1 to 21 (4.5 is the usual floor for text).
double ContrastRatio(const QColor& a, const QColor& b);
// `text`, moved as little as needed in lightness to reach `ratio` against `background`.
QColor Readable(const QColor& text, const QColor& background, double ratio = 4.5);
// The lowest contrast `text` has against any of `backgrounds`.
double WeakestContrast(const QColor& text, std::span<const QColor> backgrounds);
// `text` against every one of `backgrounds` (the surfaces one text colour is drawn on); black or
// white when no lightness between them reaches `ratio` on all.
QColor ReadableOnAll(const QColor& text, std::span<const QColor> backgrounds, double ratio = 4.5);

// A roll-up panel's caption bar is the Mid colour behind window text, a colour no text role is made
// for: where the shifts left the two too close, Mid gives way (in lightness) until the caption reads.
void KeepCaptionBarsReadable(QPalette& palette);

// The text pairs of a palette that must stay readable: (text role, background role).
struct TRolePair {
    QPalette::ColorRole Text;
    QPalette::ColorRole Background;
};
std::span<const TRolePair> ReadablePairs();

// What a frame, a check mark or an icon needs against what lies behind it (text needs 4.5).
inline constexpr double kFrameContrast = 3.0;
// The line around input boxes, lists, check boxes and radio buttons: it stands out from the box, the
// window and the buttons of the palette by at least kFrameContrast.
QColor FrameColour(const QPalette& palette);

// The grid's column and row lines: they stand out from the cells (plain and alternate) by at least
// kFrameContrast.
QColor GridLineColour(const QPalette& palette);

// A style sheet's colours (#rgb, #rrggbb, rgb(r, g, b)) shifted like a palette.
QString ShiftStyleSheet(const QString& sheet, int brightness, int hue);

} // namespace tellary
