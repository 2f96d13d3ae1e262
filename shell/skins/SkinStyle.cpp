// Fusion with frames that stand out: each frame is drawn over Fusion's own in the frame colour.
#include "shell/skins/SkinStyle.h"

#include "shell/skins/Skins.h"

#include <QPainter>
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
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) {
        const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (combo && combo->frame) DrawFrame(painter, option->rect, FramePen(option), 2);
    }
}

} // namespace tellary
