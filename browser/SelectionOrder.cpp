// Tracking the order in which a grid's rows were selected.
#include "browser/SelectionOrder.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>

#include <algorithm>

namespace tellary {

// The selection model must already have its item model, because model() is read here to connect
// the row-change signals. Both lists start empty.
TSelectionOrder::TSelectionOrder(QItemSelectionModel* selection, QObject* parent)
    : QObject(parent), selection_(selection) {
    connect(selection_, &QItemSelectionModel::selectionChanged, this, &TSelectionOrder::Changed);
    // A reset clears the selection without reporting it; rows then name other records.
    const QAbstractItemModel* model = selection_->model();
    // Inserting, removing or reordering rows shifts what each row number means, so the recorded
    // order is dropped rather than renumbered.
    connect(model, &QAbstractItemModel::modelReset, this, &TSelectionOrder::Clear);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TSelectionOrder::Clear);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TSelectionOrder::Clear);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TSelectionOrder::Clear);
}

void TSelectionOrder::Clear() {
    rows_.clear();
    member_.clear();
}

void TSelectionOrder::Changed(const QItemSelection& selected, const QItemSelection& deselected) {
    // member_ is resized to the model's current row count so the indexing below stays in range;
    // rows added by the resize start unlisted.
    const int count = selection_->model()->rowCount();
    if (static_cast<int>(member_.size()) != count) member_.resize(static_cast<size_t>(count), 0);

    bool removed = false;
    for (const QItemSelectionRange& r : deselected) {
        for (int row = std::max(r.top(), 0); row <= r.bottom() && row < count; ++row) {
            // A deselected row stays listed while any other cell of it is still selected. For
            // example, with cell selection, deselecting column 2 of row 5 keeps row 5 if its
            // column 0 is still selected.
            if (member_[static_cast<size_t>(row)] &&
                !selection_->rowIntersectsSelection(row, QModelIndex())) {
                member_[static_cast<size_t>(row)] = 0;
                removed = true;
            }
        }
    }
    // Rows are unmarked first and erased in one pass afterwards, so the survivors keep their
    // earlier order.
    if (removed)
        rows_.erase(std::remove_if(rows_.begin(), rows_.end(),
                                   [this](int row) { return !member_[static_cast<size_t>(row)]; }),
                    rows_.end());

    // Newly selected rows are appended top to bottom within each range; a row already listed keeps
    // its earlier place.
    for (const QItemSelectionRange& r : selected) {
        for (int row = std::max(r.top(), 0); row <= r.bottom() && row < count; ++row) {
            if (!member_[static_cast<size_t>(row)]) {
                member_[static_cast<size_t>(row)] = 1;
                rows_.push_back(row);
            }
        }
    }
}

} // namespace tellary
