// The table's side of saving and linking: where its file is, writing it back, its clones and its
// database's list of changed datasets.
#include "engine/TallyConst.h"
#include "engine/TallyTbl.h"

#include <algorithm>

namespace tally {

std::string TTallyTable::FullTableName() const {
    const bool hasDirectory = tableName_.find('/') != std::string::npos;
    if (hasDirectory || Database() == nullptr) return tableName_;
    return Database()->DatabasePath() + tableName_;
}

void TTallyTable::SetDatabase(TTallyDatabase* db) {
    TTallyDataset::SetDatabase(db);
    // The database says where the file is; the name keeps only the file's own name.
    if (db != nullptr && !db->DatabasePath().empty()) {
        const size_t slash = tableName_.rfind('/');
        if (slash != std::string::npos) tableName_ = tableName_.substr(slash + 1);
    }
}

void TTallyTable::SaveTable() {
    // What a clone posted is in the store as well: any dataset over it saves every change.
    if (!store_ || !StoreHasChanges()) return;
    std::string file;
    if (loadMode_ == lmFile)
        file = FullTableName();
    else if (loadMode_ == lmClone && cloneSource_ != nullptr)
        file = cloneSource_->FullTableName();
    else
        return;
    std::string reason;
    // Sorting the store on saving reorders its list: views that read that list take their own copy first,
    // so that each keeps its records, its order and its current record.
    if (SaveOptions() & savSortOnIndex) OwnSharersViews();
    // A failed write leaves the old file as it was and the changes unsaved (the count stays above 0).
    if (!store_->SaveToFile(file, SaveOptions(), (SortOptions() & vsoCaseInsensitive) != 0, IndexFieldNames(),
                            reason))
        Raise(reason);
    // The file now holds exactly what was posted: the changes are final.
    CommitChanges();
}

void TTallyTable::ReloadTable() {
    // A clone shows its source's store, which it does not read itself: the source has read it again.
    if (loadMode_ == lmClone) {
        if (!cloneSource_ || !cloneSource_->Active()) Raise(msg::CloneNotActive);
        ShareStore(*cloneSource_);
        return;
    }
    LoadTable();
}

void TTallyTable::LeaveChangedList() {
    if (loadMode_ == lmClone && cloneSource_ != nullptr && Database() != nullptr)
        Database()->SetChanged(cloneSource_, false);
}

void TTallyTable::CancelChanges() {
    TTallyDataset::CancelChanges();
    LeaveChangedList();
}

void TTallyTable::CommitChanges() {
    TTallyDataset::CommitChanges();
    LeaveChangedList();
}

} // namespace tally
