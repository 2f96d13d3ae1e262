// The status bar's four panels: record number, records found, total records and the message panel.
#pragma once
#include <QString>

#include <array>

class QLabel;
class QStatusBar;

namespace tellary {

class TMessageFit;

class TStatusPanels {
  public:
    static constexpr int kCount = 4;
    static constexpr int kMessage = 3;

    // Adds the panels to the bar, showing their design texts.
    explicit TStatusPanels(QStatusBar* bar);

    QString Text(int panel) const;
    void SetText(int panel, const QString& text);
    QLabel* Panel(int panel) const { return panels_.at(static_cast<size_t>(panel)); }

    // Panels 0 and 1 for a table's current record and record view.
    void ShowRecord(int recNo, int recordCount);
    void ShowTotal(int total);

  private:
    std::array<QLabel*, kCount> panels_{};
    TMessageFit* messageFit_ = nullptr; // owned by the message panel
};

} // namespace tellary
