// The style the embedded skins draw with: Fusion, but with the frames of input boxes, lists, buttons,
// check boxes, radio buttons and sliders (groove, handle and ticks) in the palette's frame colour, and
// the grid's lines in its line colour, so that every control stands out in dark skins as in light ones;
// and the text colours its palettes need to stay readable on what it draws.
#pragma once
#include <QColor>
#include <QPalette>
#include <QProxyStyle>

#include <vector>

namespace tellary {

class TSkinStyle : public QProxyStyle {
  public:
    TSkinStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

    // `palette` with its window and button text readable on what this style really paints behind them,
    // not only on the palette's own colours: Fusion draws tab pages, tabs, buttons and column titles in
    // shades of the button colour of its own, lighter or darker than it. Each is drawn once, small,
    // and read back.
    // Where no one text colour reads on every shade, the button colour the shades come from gives way.
    QPalette WithReadableText(QPalette palette) const;

  private:
    // The colours window text and button text lie on, as drawn with `palette`'s `group`: the palette's
    // own and the lightest and darkest shade of each drawing.
    struct TTextSurfaces {
        std::vector<QColor> WindowText, ButtonText;
    };
    TTextSurfaces TextSurfaces(const QPalette& palette, QPalette::ColorGroup group) const;
};

} // namespace tellary
