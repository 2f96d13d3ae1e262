// The grid's model over the dataset's record view: cell texts, alignment and column titles.
#include "browser/GridModel.h"

#include "engine/TallyTbl.h"
#include "ui/EngineText.h"

namespace tellary {

// Every column starts unbound (-1) and so shows blank until SetDataset binds the fields by name.
TTallyGridModel::TTallyGridModel(std::span<const TColumnSpec> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns), fieldIndex_(columns.size(), -1) {}

// The new dataset and its field indexes are set between beginResetModel and endResetModel, so
// views query again only after both are in place.
void TTallyGridModel::SetDataset(tally::TTallyDataset* ds) {
    beginResetModel();
    ds_ = ds;
    BindFields();
    endResetModel();
}

// Keeps the same dataset but looks up every column's field again, for when the dataset's view or
// fields changed.
void TTallyGridModel::Reset() {
    beginResetModel();
    BindFields();
    endResetModel();
}

// A column gets -1 when there is no dataset, the dataset is inactive, or the table has no field of
// that name; data() then shows an empty string for it.
void TTallyGridModel::BindFields() {
    for (size_t i = 0; i < columns_.size(); ++i) {
        const tally::TTallyDataField* f =
            ds_ && ds_->Active() ? ds_->FindField(columns_[i].FieldName) : nullptr;
        fieldIndex_[i] = f ? f->Index() : -1;
    }
}

int TTallyGridModel::FieldIndex(int column) const {
    // at() throws std::out_of_range for a column outside the catalogue rather than reading past
    // the vector.
    return fieldIndex_.at(static_cast<size_t>(column));
}

int TTallyGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: an item under a valid parent has no children, and no dataset means no rows.
    return parent.isValid() || !ds_ ? 0 : ds_->RecordCount();
}

int TTallyGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant TTallyGridModel::data(const QModelIndex& index, int role) const {
    // A row at or past the current record count gives no data.
    if (!index.isValid() || !ds_ || index.row() >= ds_->RecordCount()) return {};
    const size_t col = static_cast<size_t>(index.column());
    if (col >= columns_.size()) return {};
    switch (role) {
    case Qt::DisplayRole: {
        const int field = fieldIndex_[col];
        if (field < 0) return QString();
        try {
            return FromEngineText(ds_->DisplayTextAt(index.row(), field));
        } catch (const std::exception&) {
            // A value that cannot be shown (a damaged date) stays blank: painting must not raise.
            return QString();
        }
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment(columns_[col].Centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter)));
    default:
        return {};
    }
}

QVariant TTallyGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and sections outside the columns go to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size())) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    const TColumnSpec& c = columns_[static_cast<size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        // A column titled with its field's name shows the name as the table spells it.
        if (c.Title == c.FieldName && ds_ && ds_->Active()) {
            if (const tally::TTallyDataField* f = ds_->FindField(c.FieldName))
                return FromEngineText(f->DisplayLabel());
        }
        return QString::fromLatin1(c.Title.data(), static_cast<qsizetype>(c.Title.size()));
    case Qt::ToolTipRole: // a title wider than its column can still be read
        return QString::fromLatin1(c.Title.data(), static_cast<qsizetype>(c.Title.size()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    default:
        return {};
    }
}

Qt::ItemFlags TTallyGridModel::flags(const QModelIndex& index) const {
    // Without Qt::ItemIsEditable, cells can be selected but never edited in the grid.
    return index.isValid() ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
}

} // namespace tellary
