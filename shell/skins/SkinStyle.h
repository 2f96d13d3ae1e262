// The style the embedded skins draw with: Fusion, but with the frames of input boxes, lists, buttons,
// check boxes, radio buttons and sliders (groove, handle and ticks) in the palette's frame colour, and
// the grid's lines in its line colour, so that every control stands out in dark skins as in light ones.
#pragma once
#include <QProxyStyle>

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
};

} // namespace tellary
