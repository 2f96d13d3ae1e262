// Fusion with frames that stand out: each frame is drawn over Fusion's own in the frame colour.
#include "shell/skins/SkinStyle.h"

#include "shell/skins/Skins.h"

#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>

namespace tellary {
namespace {

// The focused box keeps the selection colour for its frame where that colour stands out too.
QColor FramePen(const QStyleOption* option) {
    const QPalette& p = option->palette;
    const QColor frame = FrameColour(p);
    if (option->state & QStyle::State_HasFocus) {
        const QColor focus = p.color(QPalette::Highlight);
        if (ContrastRatio(focus, p.color(QPalette::Window)) >= kFrameContrast &&
            ContrastRatio(focus, p.color(QPalette::Base)) >= kFrameContrast)
            return focus;
    }
    return frame;
}

void DrawFrame(QPainter* painter, const QRect& rect, const QColor& colour, qreal radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(colour, 1));
    const QRectF r = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (radius > 0)
        painter->drawRoundedRect(r, radius, radius);
    else
        painter->drawRect(r);
    painter->restore();
}

// A slider's ticks, where Fusion puts them, in the frame colour.
void DrawTicks(const QStyle* style, const QStyleOptionSlider* slider, QPainter* painter,
               const QWidget* widget) {
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const bool above = slider->tickPosition & QSlider::TicksAbove;
    const bool below = slider->tickPosition & QSlider::TicksBelow;
    const int tickSize = style->pixelMetric(QStyle::PM_SliderTickmarkOffset, slider, widget);
    const int length = style->pixelMetric(QStyle::PM_SliderLength, slider, widget);
    const int span = (horizontal ? slider->rect.width() : slider->rect.height()) - length;
    int interval = slider->tickInterval > 0 ? slider->tickInterval : slider->singleStep;
    if (interval <= 0) interval = 1;
    painter->save();
    painter->setPen(QPen(FrameColour(slider->palette), 1));
    // Every interval from the minimum, and the maximum itself.
    for (int v = slider->minimum;; v += interval) {
        const int value = std::min(v, slider->maximum);
        const int pos = QStyle::sliderPositionFromValue(slider->minimum, slider->maximum, value, span,
                                                        slider->upsideDown) +
                        length / 2;
        const QRect r = slider->rect;
        if (horizontal) {
            if (above) painter->drawLine(r.left() + pos, r.top() + 1, r.left() + pos, r.top() + tickSize);
            if (below)
                painter->drawLine(r.left() + pos, r.bottom() - 1, r.left() + pos, r.bottom() - tickSize);
        } else {
            if (above) painter->drawLine(r.left() + 1, r.top() + pos, r.left() + tickSize, r.top() + pos);
            if (below) painter->drawLine(r.right() - 1, r.top() + pos, r.right() - tickSize, r.top() + pos);
        }
        if (value >= slider->maximum) break;
    }
    painter->restore();
}

} // namespace

TSkinStyle::TSkinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    setObjectName(QStringLiteral("SkinStyle"));
}

void TSkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
    case PE_FrameLineEdit:
        DrawFrame(painter, option->rect, FramePen(option), 2);
        break;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
        DrawFrame(painter, option->rect, FrameColour(option->palette), 0);
        break;
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(FrameColour(option->palette), 1));
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal side = std::min(r.width(), r.height());
        const QRectF circle(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        painter->drawEllipse(circle);
        if (option->state & State_On) {
            // The dot in the text colour itself (Fusion darkens it, which dark skins cannot spare).
            painter->setPen(Qt::NoPen);
            painter->setBrush(option->palette.color(QPalette::Text));
            painter->drawEllipse(circle.adjusted(side / 4, side / 4, -side / 4, -side / 4));
        }
        painter->restore();
        break;
    }
    case PE_PanelButtonCommand:
        DrawFrame(painter, option->rect, FramePen(option), 2);
        break;
    default:
        break;
    }
}

void TSkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
        slider && control == CC_Slider) {
        // Fusion's groove, handle and ticks fade into a dark window: framed and drawn again to stand out.
        QStyleOptionSlider plain(*slider);
        plain.subControls &= ~SC_SliderTickmarks;
        QProxyStyle::drawComplexControl(control, &plain, painter, widget);
        const QColor frame = FrameColour(slider->palette);
        if (slider->subControls & SC_SliderGroove)
            DrawFrame(painter, subControlRect(CC_Slider, slider, SC_SliderGroove, widget), frame, 2);
        if (slider->subControls & SC_SliderHandle)
            DrawFrame(painter, subControlRect(CC_Slider, slider, SC_SliderHandle, widget), FramePen(slider),
                      2);
        if ((slider->subControls & SC_SliderTickmarks) && slider->tickPosition != QSlider::NoTicks)
            DrawTicks(this, slider, painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && combo->frame) DrawFrame(painter, option->rect, FramePen(option), 2);
    }
}

int TSkinStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                          QStyleHintReturn* returnData) const {
    // The grid's lines in the line colour of the palette the grid draws with.
    if (hint == SH_Table_GridLineColor && option)
        return static_cast<int>(GridLineColour(option->palette).rgba());
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

} // namespace tellary
