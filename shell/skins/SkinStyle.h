// The style the embedded skins draw with: Fusion, but with the frames of input boxes, lists, buttons,
// check boxes and radio buttons in the palette's frame colour, so that every control stands out from
// the window in dark skins as well as light ones.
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
};

} // namespace tellary
