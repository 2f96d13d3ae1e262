// Fusion with frames that stand out: each frame is drawn over Fusion's own in the frame colour; and
// the text colours that stay readable on what Fusion paints.
#include "shell/skins/SkinStyle.h"

#include "shell/skins/Skins.h"

#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>

#include <vector>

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

// The lightest and the darkest colour down the middle of a drawing, between its `top` and `bottom`
// rows left out (where its frame and bevel lines lie, or the space above a plain tab).
void MiddleExtremes(const QImage& image, int top, int bottom, std::vector<QColor>& out) {
    const int x = image.width() / 2;
    QColor lightest, darkest;
    double most = 0, least = 22;
    for (int y = top; y < image.height() - bottom; ++y) {
        const QColor c = image.pixelColor(x, y);
        const double l = ContrastRatio(c, Qt::black); // grows with the luminance
        if (l > most) {
            most = l;
            lightest = c;
        }
        if (l < least) {
            least = l;
            darkest = c;
        }
    }
    out.push_back(lightest);
    out.push_back(darkest);
}

} // namespace

TSkinStyle::TTextSurfaces TSkinStyle::TextSurfaces(const QPalette& palette,
                                                   QPalette::ColorGroup group) const {
    QPalette p = palette;
    p.setCurrentColorGroup(group);
    TTextSurfaces out{{p.color(QPalette::Window)}, {p.color(QPalette::Button)}};
    // Drawn as high as the program's controls are, so the shading across each is read as it lies.
    auto drawn = [&p](std::vector<QColor>& into, int top, int bottom, auto draw) {
        QImage image(64, 28, QImage::Format_RGB32);
        image.fill(p.color(QPalette::Window));
        {
            QPainter painter(&image);
            draw(painter, image.rect());
        }
        MiddleExtremes(image, top, bottom, into);
    };
    // A tab page (the search panel's labels lie on it), and a selected and a plain tab.
    drawn(out.WindowText, 2, 2, [&](QPainter& painter, const QRect& rect) {
        QStyleOptionTabWidgetFrame frame;
        frame.rect = rect;
        frame.palette = p;
        frame.state = State_Enabled;
        drawPrimitive(PE_FrameTabWidget, &frame, &painter);
    });
    for (bool selected : {true, false})
        drawn(out.WindowText, 4, 2, [&](QPainter& painter, const QRect& rect) {
            QStyleOptionTab tab;
            tab.rect = rect;
            tab.palette = p;
            tab.state = State_Enabled | (selected ? State_Selected : State_None);
            tab.position = QStyleOptionTab::Middle;
            drawControl(CE_TabBarTabShape, &tab, &painter);
        });
    // A column title, a push button and a raised tool button.
    drawn(out.ButtonText, 1, 1, [&](QPainter& painter, const QRect& rect) {
        QStyleOptionHeader header;
        header.rect = rect;
        header.palette = p;
        header.state = State_Enabled | State_Raised;
        drawControl(CE_HeaderSection, &header, &painter);
    });
    drawn(out.ButtonText, 2, 2, [&](QPainter& painter, const QRect& rect) {
        QStyleOptionButton button;
        button.rect = rect;
        button.palette = p;
        button.state = State_Enabled | State_Raised;
        drawPrimitive(PE_PanelButtonCommand, &button, &painter);
    });
    drawn(out.ButtonText, 2, 2, [&](QPainter& painter, const QRect& rect) {
        QStyleOptionToolButton button;
        button.rect = rect;
        button.palette = p;
        button.state = State_Enabled | State_Raised;
        drawPrimitive(PE_PanelButtonTool, &button, &painter);
    });
    return out;
}

QPalette TSkinStyle::WithReadableText(QPalette palette) const {
    // A little over the floor: the shading across a surface is read at one size, drawn at many.
    constexpr double kReadable = 4.65;
    constexpr int kSteps = 20;
    const QPalette given = palette;
    int away = 0; // the way the button colour goes, once it must: -1 darker, 1 lighter
    QPalette out;
    for (int step = 0; step <= kSteps; ++step) {
        out = palette;
        bool readable = true;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const TTextSurfaces on = TextSurfaces(palette, group);
            for (const auto& [role, surfaces] : {std::pair{QPalette::WindowText, &on.WindowText},
                                                 std::pair{QPalette::ButtonText, &on.ButtonText}}) {
                const QColor text = ReadableOnAll(given.color(group, role), *surfaces, kReadable);
                out.setColor(group, role, text);
                if (WeakestContrast(text, *surfaces) >= kReadable) continue;
                readable = false;
                // Away from the text colour the palette gave, the one that reads on its own background.
                const QColor& wanted = given.color(group, role);
                if (away == 0)
                    away = ContrastRatio(wanted, Qt::black) > ContrastRatio(wanted, Qt::white) ? -1 : 1;
            }
        }
        if (readable) break;
        // Fusion shades buttons, titles, tabs and pages from the button colour, over a range that no one
        // text colour may read on from end to end: the button colour then gives way, a step at a time.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, QPalette::Button,
                             ShiftColour(palette.color(group, QPalette::Button), 10 * away, 0));
    }
    out.setColor(QPalette::Disabled, QPalette::Button, out.color(QPalette::Active, QPalette::Button));
    KeepCaptionBarsReadable(out);
    return out;
}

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
