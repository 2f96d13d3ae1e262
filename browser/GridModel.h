// The grid's model: reads the dataset's record view directly, one cell at a time, without moving the
// current record and without keeping anything per row.
#pragma once
#include "browser/Catalogue.h"

#include <QAbstractTableModel>

#include <vector>

namespace tally {
class TTallyDataset;
}

namespace tellary {

class TTallyGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    TTallyGridModel(std::span<const TColumnSpec> columns, QObject* parent = nullptr);

    void SetDataset(tally::TTallyDataset* ds);
    tally::TTallyDataset* Dataset() const { return ds_; }
    // The view or the fields changed: the grid starts over.
    void Reset();
    // The dataset field shown in a column (-1 when the table has no such field).
    int FieldIndex(int column) const;
    const TColumnSpec& Column(int column) const { return columns_[static_cast<size_t>(column)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void BindFields();

    std::span<const TColumnSpec> columns_;
    std::vector<int> fieldIndex_;
    tally::TTallyDataset* ds_ = nullptr;
};

} // namespace tellary
