// Default widths that fit our font: the pages' column widths and the status panels were laid out in
// pixels for a narrower 8-point font, so they are scaled by how much wider our characters are.
#pragma once
class QFont;

namespace tellary {

// The mean advance of the 52 Latin letters, in pixels, of the 8-point font the default widths were
// laid out for (at 96 dots per inch).
inline constexpr double kDesignAverageCharWidth = 5.5;

// The same mean for `font`, in the widget's logical pixels.
double AverageCharWidth(const QFont& font);
// How much wider `font`'s characters are than the design font's.
double WidthScale(const QFont& font);
// A designed width in pixels scaled for `font`, so the content it was made for fits.
int ScaledWidth(int designWidth, const QFont& font);

} // namespace tellary
