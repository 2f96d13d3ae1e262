// Scaling the designed column and panel widths to the width of our font.
#include "browser/TextFit.h"

#include <QFont>
#include <QFontMetricsF>

#include <cmath>

namespace tellary {

double AverageCharWidth(const QFont& font) {
    static const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(kLetters) / kLetters.size();
}

double WidthScale(const QFont& font) {
    return AverageCharWidth(font) / kDesignAverageCharWidth;
}

int ScaledWidth(int designWidth, const QFont& font) {
    return static_cast<int>(std::lround(designWidth * WidthScale(font)));
}

} // namespace tellary
