// The status bar's four panels and the record texts they show.
#include "browser/StatusPanels.h"

#include "browser/TextFit.h"

#include <QLabel>
#include <QStatusBar>

namespace tellary {

TStatusPanels::TStatusPanels(QStatusBar* bar) {
    struct Design {
        const char* text;
        int width;
        Qt::Alignment align;
    };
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
}

QString TStatusPanels::Text(int panel) const {
    return Panel(panel)->text();
}

void TStatusPanels::SetText(int panel, const QString& text) {
    Panel(panel)->setText(text);
}

void TStatusPanels::ShowRecord(int recNo, int recordCount) {
    SetText(0, QStringLiteral("Record Number: %1").arg(recNo));
    SetText(1, QStringLiteral("Records Found: %1").arg(recordCount));
}

void TStatusPanels::ShowTotal(int total) {
    SetText(2, QStringLiteral("Total Records: %1").arg(total));
}

} // namespace tellary
