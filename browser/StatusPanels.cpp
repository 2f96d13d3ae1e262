// The status bar's four panels and the record texts they show.
#include "browser/StatusPanels.h"

#include "browser/TextFit.h"

#include <QEvent>
#include <QLabel>
#include <QStatusBar>

#include <algorithm>

namespace tellary {

// The message panel keeps its designed width, but in a narrow window the bar's edge covers part of it:
// it then shows what can be seen of its text ending in "…", with the whole text in its tooltip.
class TMessageFit : public QObject {
  public:
    // Parenting to the label ties the filter's lifetime to the message panel. Watching the bar as
    // well catches the bar narrowing while the label keeps its size.
    TMessageFit(QLabel* label, QStatusBar* bar) : QObject(label), label_(label), bar_(bar) {
        label->installEventFilter(this);
        bar->installEventFilter(this);
    }
    const QString& Text() const { return text_; }
    void SetText(const QString& text) {
        text_ = text;
        Fit();
    }

  protected:
    // Returns false so the label and the bar still handle these events themselves.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Move || e->type() == QEvent::FontChange)
            Fit();
        return false;
    }

  private:
    void Fit() {
        // The visible width is the smaller of the label's width and what is left up to the bar's
        // right edge. For example, a 300-pixel label at x 500 in a 700-pixel bar shows 200.
        const int seen = std::min(label_->width(), bar_->width() - label_->x());
        // The frame on both sides, the indent and two more pixels come off. A negative room is
        // clamped to zero below.
        const int room = seen - 2 * label_->frameWidth() - label_->indent() - 2;
        const QString shown = label_->fontMetrics().elidedText(text_, Qt::ElideRight, std::max(room, 0));
        label_->setText(shown);
        // The tooltip is cleared whenever the whole text fits, so it only appears when something
        // was cut.
        label_->setToolTip(shown == text_ ? QString() : text_);
    }

    QLabel* label_;
    QStatusBar* bar_;
    QString text_;
};

TStatusPanels::TStatusPanels(QStatusBar* bar) {
    struct Design {
        const char* text;
        int width;
        Qt::Alignment align;
    };
    // Widths are design pixels, scaled to each label's font in the loop; the fourth entry, with
    // empty text, is the message panel.
    static constexpr Design kDesign[kCount] = {
        {"RecNo", 125, Qt::AlignCenter},
        {"RecsFound", 125, Qt::AlignCenter},
        {"TotalRecs", 125, Qt::AlignCenter},
        {"", 300, Qt::AlignLeft | Qt::AlignVCenter},
    };
    for (int i = 0; i < kCount; ++i) {
        auto* label = new QLabel(QString::fromLatin1(kDesign[i].text), bar);
        label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        label->setFixedWidth(ScaledWidth(kDesign[i].width, label->font()));
        label->setAlignment(kDesign[i].align);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        if (i == kMessage) label->setIndent(4);
        bar->addWidget(label);
        panels_[static_cast<size_t>(i)] = label;
    }
    // Made after the loop because it needs the finished message label, which then owns it.
    messageFit_ = new TMessageFit(Panel(kMessage), bar);
}

QString TStatusPanels::Text(int panel) const {
    // For the message panel this returns the full stored text, not the shortened text the label
    // shows.
    return panel == kMessage ? messageFit_->Text() : Panel(panel)->text();
}

void TStatusPanels::SetText(int panel, const QString& text) {
    if (panel == kMessage)
        messageFit_->SetText(text);
    else
        Panel(panel)->setText(text);
}

// Panels are addressed by index, so these indices must match the order of the design table.
void TStatusPanels::ShowRecord(int recNo, int recordCount) {
    SetText(0, QStringLiteral("Record Number: %1").arg(recNo));
    SetText(1, QStringLiteral("Records Found: %1").arg(recordCount));
}

void TStatusPanels::ShowTotal(int total) {
    SetText(2, QStringLiteral("Total Records: %1").arg(total));
}

} // namespace tellary
