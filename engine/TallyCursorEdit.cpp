// Changing record entries: slot copies for editing, storing an edited slot, backups, deleting, and
// making changes final or taking them back. Every change of an entry goes through these doors.
#include "engine/TallyConst.h"
#include "engine/TallyCursor.h"

#include <algorithm>
#include <cstring>

namespace tally {

void TTallyCursor::CopySlotOut(const uint8_t* slot, uint8_t* buffer) const {
    std::memcpy(buffer, slot, recordSize_);
}

// The slot gets fresh copies of the heap values: the old ones are never written through, since a
// backup (or an image the store reads from) may still refer to them.
void TTallyCursor::StoreSlot(TTallyRecord& rec, const uint8_t* buffer) {
    ++changes_; // orders computed from the old values are stale
    std::memcpy(rec.Data, buffer, recordSize_);
    for (const TTallyField& f : fields_) {
        uint8_t* v = rec.Data + f.Offset;
        if (f.FieldType == vftString) {
            if (const char* text = SlotText(v)) {
                const size_t n = strnlen(text, std::min<size_t>(f.Length, kMaxStoredText));
                uint8_t* copy = arena_.Allocate(n + 1);
                std::memcpy(copy, text, n);
                WriteAt<const uint8_t*>(v, copy);
            }
        } else if (IsBlobKind(f.FieldType)) {
            const char* bytes = SlotText(v);
            const uint32_t n = bytes != nullptr ? SlotBlobLength(v) : 0;
            uint8_t* copy = nullptr;
            if (n > 0) {
                copy = arena_.Allocate(n);
                std::memcpy(copy, bytes, n);
            }
            WriteAt<const uint8_t*>(v, copy);
            WriteAt<uint32_t>(v + kPtrSize, n);
        }
    }
}

// A byte copy is enough: heap values live as long as the store, so the backup's references stay valid.
void TTallyCursor::TakeBackup(TTallyRecord& rec) {
    uint8_t*& backup = backups_[&rec];
    if (backup != nullptr) return;
    backup = arena_.Allocate(recordSize_);
    std::memcpy(backup, rec.Data, recordSize_);
}

void TTallyCursor::DropBackup(TTallyRecord& rec) {
    backups_.erase(&rec); // its bytes stay with the arena until the store is cleared
}

const uint8_t* TTallyCursor::Backup(const TTallyRecord& rec) const {
    if (backups_.empty()) return nullptr;
    auto it = backups_.find(&rec);
    return it == backups_.end() ? nullptr : it->second;
}

void* TTallyCursor::UserData(const TTallyRecord& rec) const {
    if (userData_.empty()) return nullptr;
    auto it = userData_.find(&rec);
    return it == userData_.end() ? nullptr : it->second;
}

void TTallyCursor::SetUserData(const TTallyRecord& rec, void* userData) {
    if (userData == nullptr)
        userData_.erase(&rec);
    else
        userData_[&rec] = userData;
}

void TTallyCursor::ReleaseUserData(const TTallyRecord& rec) {
    if (userData_.empty()) return;
    auto it = userData_.find(&rec);
    if (it == userData_.end()) return;
    void* data = it->second;
    userData_.erase(it);
    if (OnDestroyRecordData) OnDestroyRecordData(data);
}

TTallyRecord* TTallyCursor::NewRecord() {
    TTallyRecord* rec = AppendRecord();
    rec->Status = rsInserted;
    return rec;
}

bool TTallyCursor::CheckEditable(const TTallyRecord& rec, std::string& reason) const {
    if (rec.Status == rsDeleted) {
        reason = msg::RecordDeleted;
        return false;
    }
    if (rec.Status == rsPurged) { // purged entries have left the store
        reason = msg::RecordNotFound;
        return false;
    }
    return true;
}

bool TTallyCursor::DeleteRecord(TTallyRecord& rec, std::string& reason) {
    if (!CheckEditable(rec, reason)) return false;
    if (rec.Status == rsInserted) {
        // Nothing of an entry that never reached a file needs keeping.
        Purge(rec);
        RemovePurged();
        return true;
    }
    TakeBackup(rec);
    rec.Status = rsDeleted;
    ++deleted_;
    ++changes_;
    return true;
}

void TTallyCursor::Purge(TTallyRecord& rec) {
    ReleaseUserData(rec);
    backups_.erase(&rec);
    rec.Status = rsPurged;
}

void TTallyCursor::RemovePurged() {
    ++changes_;
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const TTallyRecord* r) { return r->Status == rsPurged; }),
                   records_.end());
}

void TTallyCursor::RevertChanges() {
    ++changes_;
    // Only entries that were changed have a backup, and never an inserted one.
    for (const auto& [rec, backup] : backups_) {
        TTallyRecord* r = const_cast<TTallyRecord*>(rec);
        std::memcpy(r->Data, backup, recordSize_);
    }
    backups_.clear();
    deleted_ = 0;
    for (TTallyRecord* r : records_) {
        if (r->Status == rsInserted)
            Purge(*r);
        else if (r->Status != rsPurged)
            r->Status = rsUnchanged;
    }
    RemovePurged();
}

void TTallyCursor::CommitChanges() {
    for (TTallyRecord* r : records_) {
        if (r->Status == rsDeleted)
            Purge(*r);
        else if (r->Status != rsPurged)
            r->Status = rsUnchanged;
    }
    backups_.clear();
    deleted_ = 0;
    RemovePurged();
}

} // namespace tally
