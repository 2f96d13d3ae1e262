// The rows selected in a grid, in the order in which the user selected them. Qt's selection model keeps
// ranges in its own order (merged, split, sorted by where they fall), so the order is tracked here.
#pragma once
#include <QObject>

#include <vector>

class QAbstractItemModel;
class QItemSelection;
class QItemSelectionModel;

namespace tellary {

class TSelectionOrder : public QObject {
    Q_OBJECT
  public:
    explicit TSelectionOrder(QItemSelectionModel* selection, QObject* parent = nullptr);

    // Rows with at least one selected cell: the earliest selected first; the rows of one range
    // (a Shift+click or a drag) from top to bottom.
    const std::vector<int>& Rows() const { return rows_; }

  private:
    void Changed(const QItemSelection& selected, const QItemSelection& deselected);
    void Clear();

    QItemSelectionModel* selection_;
    std::vector<int> rows_;
    std::vector<char> member_; // by row: listed in rows_
};

} // namespace tellary
