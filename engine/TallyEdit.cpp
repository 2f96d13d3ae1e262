// Editing a dataset: edit, insert, post, cancel and delete, default values, key violations, the change
// count, cancelling and committing all changes, refresh, BLOB streams, writing field values, and the
// master-detail link.
#include "engine/TallyConst.h"
#include "engine/TallyDates.h"
#include "engine/TallyNames.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "platform/Platform.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <optional>
#include <utility>

namespace tally {

namespace {

bool Editing(TDataSetState s) {
    return s == dsEdit || s == dsInsert;
}

// Local date and time now: day number (1 = 1 January 0001) and milliseconds since midnight.
void Now(int32_t& day, int32_t& msecs) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const std::tm tm = platform::LocalTime(t);
    day = EncodeDay(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    msecs = ((tm.tm_hour * 60 + tm.tm_min) * 60 + tm.tm_sec) * 1000 + int32_t(ms); // under 86,400,000
}

// A short code from the current date and time, unique within the process: milliseconds since 2000 in
// base 36, moved on by one whenever the clock has not advanced since the last code.
std::string UniqueCode() {
    static int64_t last = 0;
    const int64_t epoch2000 = 946684800000LL;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() -
                        epoch2000;
    last = std::max(now, last + 1);
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string code;
    for (int64_t v = last; v > 0; v /= 36)
        code.insert(code.begin(), kDigits[v % 36]);
    return code;
}
} // namespace

// ---------------------------------------------------------------- change count

void TTallyDataset::SetChangeCount(int n) {
    const bool before = changeCount_ > 0;
    changeCount_ = std::max(0, n);
    const bool after = changeCount_ > 0;
    if (before == after) return;
    if (database_) database_->SetChanged(this, after);
    if (OnNeedToSaveChange) OnNeedToSaveChange(*this, after);
}

void TTallyDataset::StoreChanged() {
    ++inputsGen_;
    builtFrom_.reset();
    viewIndexValid_ = false;
}

// ---------------------------------------------------------------- edit, insert, post, cancel

void TTallyDataset::StartEditing(TDataSetState state) {
    editBuf_.assign(store_->RecordSize(), 0);
    if (state == dsEdit) store_->CopySlotOut(editRec_->Data, editBuf_.data());
    state_ = state;
}

void TTallyDataset::FinishEditing() {
    editBuf_.clear();
    editArena_.Clear();
    editRec_ = nullptr;
    state_ = dsBrowse;
}

void TTallyDataset::Edit() {
    CheckActive();
    if (Editing(state_)) return;
    if (readOnly_) Raise(msg::ReadOnlyDataset);
    CheckBeforeEdit();
    // Editing an empty view means adding its first record.
    if (view_.empty()) return Insert();
    TTallyRecord* rec = const_cast<TTallyRecord*>(view_[size_t(std::max(pos_, 0))]);
    std::string reason;
    if (!store_->CheckEditable(*rec, reason)) Raise(msg::ErrorSavingRecord + reason);
    if (rec->Status != rsInserted) store_->TakeBackup(*rec);
    editRec_ = rec;
    StartEditing(dsEdit);
    SetChangeCount(changeCount_ + 1);
    Notify(TDataEvent::Scrolled);
}

void TTallyDataset::Insert() {
    CheckActive();
    if (Editing(state_)) Post();
    if (readOnly_) Raise(msg::ReadOnlyDataset);
    CheckBeforeInsert();
    editRec_ = nullptr;
    StartEditing(dsInsert);
    try {
        ApplyDefaults();
        if (OnNewRecord) OnNewRecord(*this);
    } catch (...) {
        FinishEditing();
        throw;
    }
    SetChangeCount(changeCount_ + 1);
    Notify(TDataEvent::Scrolled);
}

void TTallyDataset::Append() {
    Insert();
}

void TTallyDataset::ApplyDefaults() {
    int32_t day = 0, msecs = 0;
    for (const auto& f : fields_) {
        const TTallyField& d = f->Desc();
        const std::string& def = !f->DefaultExpression.empty() ? f->DefaultExpression : d.DefaultValue;
        if (def.empty()) continue;
        uint8_t* v = editBuf_.data() + d.Offset;
        if (def == "TODAY" && d.FieldType == vftDate) {
            Now(day, msecs);
            WriteAt<int32_t>(v, day);
        } else if (def == "NOW" && d.FieldType == vftDateTime) {
            Now(day, msecs);
            WriteAt<double>(v, double(day) * 86400000.0 + msecs);
        } else if (def == "NOW" && d.FieldType == vftTime) {
            Now(day, msecs);
            WriteAt<int32_t>(v, msecs);
        } else if (def == "UNICOD" && (d.FieldType == vftShortString || d.FieldType == vftString)) {
            ParseValue(v, UniqueCode(), d, fs_, editArena_);
        } else {
            // A default is the table's own value, so a read-only field takes it too.
            f->AssignText(v, def);
        }
    }
}

bool TTallyDataset::KeyViolated(const uint8_t* slot, const TTallyRecord* self) const {
    std::vector<const TTallyField*> keys;
    ForEachName(uniqueFieldNames_, [&](std::string_view n) {
        const int idx = store_->FindField(n);
        if (idx < 0) Raise(Fmt(msg::FieldNotFound, n));
        keys.push_back(&store_->Fields()[size_t(idx)]);
    });
    if (keys.empty()) return false;
    for (const TTallyRecord* r : store_->Records()) {
        if (r == self || r->Status == rsDeleted || r->Status == rsPurged) continue;
        if (CompareKeys(slot, r->Data, keys, -1) == 0) return true;
    }
    return false;
}

void TTallyDataset::Post() {
    CheckActive();
    if (!Editing(state_)) return;
    if (BeforePost) BeforePost(*this);
    const bool inserting = state_ == dsInsert;
    const std::string prefix = inserting ? msg::ErrorSavingNewRecord : msg::ErrorSavingRecord;
    std::string reason;
    if (!inserting && !store_->CheckEditable(*editRec_, reason)) Raise(prefix + reason);
    // Values set around the field objects (defaults, BLOB streams) are held to the same limits.
    std::string scratch;
    for (const auto& f : fields_) {
        const TTallyField& d = f->Desc();
        if (d.FieldType != vftString && d.FieldType != vftMemo && d.FieldType != vftFmtMemo) continue;
        const size_t length = ValueTextView(editBuf_.data(), d, fs_, scratch).size();
        if (std::string why = TextTooLongReason(d, length); !why.empty())
            Raise(prefix + "field " + f->FieldName() + ": " + why);
    }
    if (ChecksKeyViolation() && KeyViolated(editBuf_.data(), editRec_)) Raise(prefix + msg::KeyViolation);
    if (inserting) {
        TTallyRecord* rec = store_->NewRecord();
        if (store_->AutoIncField() >= 0) {
            const TTallyField& f = store_->Fields()[size_t(store_->AutoIncField())];
            WriteAt<int32_t>(editBuf_.data() + f.Offset, store_->NextAutoInc());
        }
        store_->StoreSlot(*rec, editBuf_.data());
        // A new record goes to the end of the store and of the view.
        view_.push_back(rec);
        pos_ = int(view_.size()) - 1;
        PlaceInOrder();
    } else {
        // The record stays where it is in the view: a view ordered by the values it had is no longer
        // known to be ordered when they changed.
        if (!keys_.empty() &&
            CompareKeys(editBuf_.data(), editRec_->Data, keys_[0].KeyFields, keys_[0].CountInUse) != 0)
            sorted_ = false;
        // The way back is kept by the post itself: another dataset over the same store may have
        // cancelled its own edit of this record and dropped the backup in the meantime.
        if (editRec_->Status != rsInserted) store_->TakeBackup(*editRec_);
        store_->StoreSlot(*editRec_, editBuf_.data());
        if (editRec_->Status != rsInserted) editRec_->Status = rsModified;
    }
    FinishEditing();
    StoreChanged();
    bof_ = false;
    eof_ = false;
    Notify(inserting ? TDataEvent::ViewChanged : TDataEvent::Scrolled);
    ShowToSharers();
    if (AfterPost) AfterPost(*this);
}

// The new record is the view's last. With vsoInsertInOrder it goes before the first record that does not
// order before it, by the view's own order (its case rule and direction); otherwise it stays last, and the
// view stays known to be ordered only when the record orders after the one before it.
void TTallyDataset::PlaceInOrder() {
    const std::vector<const TTallyField*>& keys =
        keys_.empty() ? std::vector<const TTallyField*>() : keys_[0].KeyFields;
    const int n = int(view_.size());
    if (!sorted_ || keys.empty() || n < 2) return;
    const bool ci = (sortOptions_ & vsoCaseInsensitive) != 0;
    const bool desc = (sortOptions_ & vsoDescendSort) != 0;
    const TTallyRecord* rec = view_[size_t(n - 1)];
    auto compare = [&](const TTallyRecord* a) {
        for (const TTallyField* f : keys) {
            const int r = CompareValues(a->Data + f->Offset, rec->Data + f->Offset, *f, ci);
            if (r != 0) return desc ? -r : r;
        }
        return 0;
    };
    if (!(sortOptions_ & vsoInsertInOrder)) {
        if (compare(view_[size_t(n - 2)]) > 0) sorted_ = false;
        return;
    }
    int lo = 0, hi = n - 2, position = -1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        if (compare(view_[size_t(mid)]) < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            position = mid;
        }
    }
    if (position < 0) return;
    std::vector<const TTallyRecord*>& view = view_.Own();
    std::rotate(view.begin() + position, view.end() - 1, view.end());
    pos_ = position;
    viewIndexValid_ = false;
}

void TTallyDataset::Cancel() {
    CheckActive();
    if (!Editing(state_)) return;
    if (state_ == dsEdit && editRec_ && editRec_->Status == rsUnchanged) store_->DropBackup(*editRec_);
    FinishEditing();
    SetChangeCount(changeCount_ - 1);
    Notify(TDataEvent::Scrolled);
    if (AfterCancel) AfterCancel(*this);
}

void TTallyDataset::Delete() {
    CheckActive();
    if (readOnly_) Raise(msg::ReadOnlyDelete);
    if (state_ == dsInsert) return Cancel();
    if (state_ == dsEdit) Post();
    if (view_.empty() || pos_ < 0 || pos_ >= int(view_.size())) Raise(msg::EmptyDataset);
    TTallyRecord* rec = const_cast<TTallyRecord*>(view_[size_t(pos_)]);
    std::string reason;
    // An inserted entry leaves the store's list at once.
    if (rec->Status == rsInserted) OwnSharersViews();
    if (!store_->DeleteRecord(*rec, reason)) Raise(msg::ErrorDeletingRecord + reason);
    view_.erase(size_t(pos_));
    if (pos_ >= int(view_.size())) pos_ = int(view_.size()) - 1;
    StoreChanged();
    bof_ = pos_ <= 0;
    eof_ = view_.empty();
    SetChangeCount(changeCount_ + 1);
    Notify(TDataEvent::ViewChanged);
    ShowToSharers();
    if (AfterDelete) AfterDelete(*this);
}

// ---------------------------------------------------------------- all changes at once

void TTallyDataset::SaveChanges() {
    CheckActive();
    if (Editing(state_)) Post();
    SaveTable();
}

// The store is shared with clones: what one of them posted is the store's change, which any of them
// may cancel, commit or save. A pending edit stays with the dataset that made it.
bool TTallyDataset::StoreHasChanges() {
    if (!Active() || !store_) return false;
    for (TTallyDataset* ds : StoreSharers())
        if (ds->changeCount_ > 0) return true;
    for (const TTallyRecord* r : store_->Records())
        if (r->Status != rsUnchanged) return true;
    return false;
}

void TTallyDataset::ShowToSharers() {
    for (TTallyDataset* ds : StoreSharers()) {
        if (ds == this) continue;
        ds->StoreChanged();
        ds->RebuildViewAsIs(true);
    }
}

void TTallyDataset::OwnSharersViews() {
    for (TTallyDataset* ds : StoreSharers())
        ds->view_.Own();
}

void TTallyDataset::StoreSettled(bool takenBack) {
    StoreChanged();
    ChangesSettled(takenBack);
    RebuildViewAsIs(true);
    SetChangeCount(Editing(state_) ? 1 : 0);
}

void TTallyDataset::CancelChanges() {
    if (!StoreHasChanges()) return;
    if (Editing(state_)) Cancel();
    OwnSharersViews();
    store_->RevertChanges();
    for (TTallyDataset* ds : StoreSharers())
        ds->StoreSettled(true);
}

void TTallyDataset::CommitChanges() {
    if (!StoreHasChanges()) return;
    if (Editing(state_)) Post();
    OwnSharersViews();
    store_->CommitChanges();
    for (TTallyDataset* ds : StoreSharers())
        ds->StoreSettled(false);
}

std::string TTallyDataset::UniqueValuesText() {
    std::string text;
    if (uniqueFieldNames_.empty() || !ActiveSlot()) return text;
    bool first = true;
    ForEachName(uniqueFieldNames_, [&](std::string_view n) {
        if (!first) text += '\t';
        first = false;
        text += FieldByName(n).AsString();
    });
    return text;
}

std::string TTallyDataset::KeyValuesText(const TKeySlot& slot) const {
    std::string text;
    for (int i = 0; i < slot.CountInUse && i < int(slot.KeyFields.size()); ++i) {
        if (i > 0) text += '\t';
        text += ValueAsText(slot.Record.data(), *slot.KeyFields[size_t(i)], fs_);
    }
    return text;
}

void TTallyDataset::CreateKeySlots() {
    keys_.clear();
    keys_.resize(4);
    for (int i = 0; i < 4; ++i) {
        keys_[size_t(i)].Number = i;
        keys_[size_t(i)].Record.assign(store_->RecordSize(), 0);
    }
    PrepareKey(0, nullptr);
    PrepareKey(2, nullptr);
    PrepareKey(3, nullptr);
}

void TTallyDataset::Refresh() {
    CheckActive();
    // The whole store is read again, so every dataset over it follows: pending edits are posted and
    // every unsaved change is saved first, then the reader reloads and the clones share what it read.
    const std::vector<TTallyDataset*> group = StoreSharers();
    for (TTallyDataset* ds : group)
        ds->CheckBrowseMode();
    std::vector<std::string> unique;
    for (TTallyDataset* ds : group)
        unique.push_back(ds->UniqueValuesText());
    if (StoreHasChanges()) SaveChanges();
    for (size_t i = 0; i < group.size(); ++i) {
        try {
            group[i]->Reload(unique[i]);
        } catch (...) {
            // Without the store it shared, a clone cannot stay open.
            for (size_t j = group.size(); j-- > i + 1;)
                group[j]->ForceClose();
            throw;
        }
    }
}

void TTallyDataset::Reload(const std::string& unique) {
    if (Editing(state_)) Cancel();
    // A range of the caller's own is kept by its values (the master's is set again from the master).
    std::optional<std::pair<std::string, std::string>> range;
    if (rangeActive_ && !masterRange_ && keys_.size() == 4) {
        try {
            range.emplace(KeyValuesText(keys_[2]), KeyValuesText(keys_[3]));
        } catch (const std::exception&) {
            rangeActive_ = false; // a key value without a text form: the range cannot be set again
        }
    }
    ReleaseKeys();
    builtFrom_.reset();
    sortOrders_.clear();
    view_.clear();
    pos_ = -1;
    try {
        opening_ = true;
        ReloadTable();
        StoreChanged();
        // The file may have changed its fields; keep the field objects when it has not.
        bool same = fields_.size() == store_->Fields().size();
        for (size_t i = 0; same && i < fields_.size(); ++i)
            same = fields_[i]->FieldName() == store_->Fields()[i].Name &&
                   fields_[i]->DataType() == PlatformFieldType(store_->Fields()[i].FieldType);
        if (!same) CreateFields();
        CreateKeySlots();
        if (range) {
            SetKeyValues(2, range->first);
            SetKeyValues(3, range->second);
        }
        ApplyMasterRange(false);
        opening_ = false;
        if (!store_->Records().empty()) RebuildView(false);
        SetChangeCount(0);
    } catch (...) {
        opening_ = false;
        ForceClose();
        throw;
    }
    pos_ = view_.empty() ? -1 : 0;
    if (!unique.empty() && !view_.empty()) {
        PrepareKey(1, &uniqueFieldNames_);
        SetKeyValues(1, unique);
        const int found = SearchView(0, false);
        if (found >= 0) pos_ = found;
    }
    bof_ = pos_ <= 0;
    eof_ = view_.empty();
    viewIndexValid_ = false;
    Notify(TDataEvent::ViewChanged);
}

// ---------------------------------------------------------------- BLOB streams

std::unique_ptr<TTallyBlobStream> TTallyDataset::CreateBlobStream(TTallyDataField& field,
                                                                  TBlobStreamMode mode) {
    CheckActive();
    return std::make_unique<TTallyBlobStream>(field, mode);
}

TTallyBlobStream::TTallyBlobStream(TTallyDataField& field, TBlobStreamMode mode)
    : field_(field), mode_(mode) {
    TTallyDataset& ds = field.ds_;
    if (!IsBlobKind(field.Desc().FieldType)) ds.Raise(Fmt(msg::FieldNotBlob, field.FieldName()));
    if (mode != bmRead && !ds.IsEmpty()) {
        if (field.ReadOnly) ds.Raise(Fmt(msg::FieldReadOnly, field.FieldName()));
        if (!Editing(ds.State())) ds.Raise(msg::NotEditing);
    }
    if (mode != bmWrite) {
        const uint8_t* slot = field.Slot();
        if (slot != nullptr) {
            const uint8_t* v = slot + field.Desc().Offset;
            const auto* bytes = reinterpret_cast<const uint8_t*>(SlotText(v));
            if (bytes != nullptr) bytes_.assign(bytes, bytes + SlotBlobLength(v));
        }
    }
    written_ = mode == bmWrite; // a stream opened for writing replaces the value even when left empty
}

TTallyBlobStream::~TTallyBlobStream() {
    if (!written_ || mode_ == bmRead || !Editing(field_.ds_.State())) return;
    std::string bytes(bytes_.begin(), bytes_.end());
    try {
        field_.SetAsString(bytes);
    } catch (...) {
        // A destructor must not throw; the refusals were checked when the stream was made.
    }
}

size_t TTallyBlobStream::Read(void* buffer, size_t count) {
    if (position_ >= bytes_.size()) return 0;
    const size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

size_t TTallyBlobStream::Write(const void* buffer, size_t count) {
    if (mode_ == bmRead) return 0;
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    if (count > 0) std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    written_ = true;
    return count;
}

void TTallyBlobStream::Truncate() {
    if (mode_ == bmRead) return;
    if (position_ < bytes_.size()) bytes_.resize(position_);
    written_ = true;
}

// ---------------------------------------------------------------- writing field values

uint8_t* TTallyDataField::WritableValue() {
    const TDataSetState s = ds_.state_;
    if (s == dsCalcFields) ds_.Raise(msg::CannotEditCalc);
    if (s != dsEdit && s != dsInsert && s != dsSetKey && s != dsFilter && s != dsNewValue)
        ds_.Raise(msg::NotEditing);
    if (ReadOnly && s != dsSetKey && s != dsFilter) ds_.Raise(Fmt(msg::FieldReadOnly, name_));
    const uint32_t off = Desc().Offset;
    if (s == dsSetKey) return ds_.keys_.size() > 1 ? ds_.keys_[1].Record.data() + off : nullptr;
    if (ds_.editBuf_.empty()) return nullptr; // filtering: the examined record is not ours to change
    return ds_.editBuf_.data() + off;
}

void TTallyDataField::SetAsString(std::string_view text) {
    uint8_t* v = WritableValue();
    if (v == nullptr) return;
    // A record's text is never cut to fit; a key's is (it then matches the record that holds the cut text).
    if (ds_.state_ == dsEdit || ds_.state_ == dsInsert)
        if (std::string why = TextTooLongReason(Desc(), text.size()); !why.empty())
            ds_.Raise("field " + name_ + ": " + why);
    AssignText(v, text);
}

void TTallyDataField::AssignText(uint8_t* v, std::string_view text) {
    const TTallyField& d = Desc();
    // New heap values belong to the record being edited (or to the search key while one is set).
    TTallyArena& arena =
        ds_.state_ == dsSetKey && ds_.keys_.size() > 1 ? ds_.keys_[1].Values : ds_.editArena_;
    if (IsBlobKind(d.FieldType)) {
        // Bytes as they stand.
        const size_t n = std::min<size_t>(text.size(), UINT32_MAX - 1);
        uint8_t* p = nullptr;
        if (n > 0) {
            p = arena.Allocate(n + 1);
            std::memcpy(p, text.data(), n);
        }
        WriteAt<const uint8_t*>(v, p);
        WriteAt<uint32_t>(v + kPtrSize, uint32_t(n));
        return;
    }
    ParseValue(v, text, d, ds_.fs_, arena);
}

void TTallyDataField::SetAsInteger(int64_t value) {
    const TTallyField& d = Desc();
    switch (d.FieldType) {
    case vftSmallInt:
    case vftBoolean:
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
    case vftLargeInt:
    case vftFloat:
    case vftCurrency:
    case vftDateTime: {
        uint8_t* v = WritableValue();
        if (v == nullptr) return;
        if (d.FieldType == vftSmallInt) WriteAt<int16_t>(v, int16_t(value));
        if (d.FieldType == vftBoolean) WriteAt<int16_t>(v, value != 0 ? int16_t(-1) : int16_t(0));
        if (d.FieldType == vftInteger || d.FieldType == vftAutoInc || d.FieldType == vftDate ||
            d.FieldType == vftTime)
            WriteAt<int32_t>(v, int32_t(value));
        if (d.FieldType == vftLargeInt) WriteAt<int64_t>(v, value);
        if (d.FieldType == vftFloat || d.FieldType == vftCurrency || d.FieldType == vftDateTime)
            WriteAt<double>(v, double(value));
        return;
    }
    default:
        SetAsString(std::to_string(value));
    }
}

void TTallyDataField::SetAsFloat(double value) {
    const TTallyField& d = Desc();
    if (d.FieldType == vftFloat || d.FieldType == vftCurrency || d.FieldType == vftDateTime) {
        if (uint8_t* v = WritableValue()) WriteAt<double>(v, value);
        return;
    }
    SetAsString(FormatFloat6(value, ds_.fs_.DecimalSeparator));
}

void TTallyDataField::SetAsBoolean(bool value) {
    SetAsInteger(value ? 1 : 0);
}

void TTallyDataField::Clear() {
    SetAsString({});
}

// ---------------------------------------------------------------- database

void TTallyDataset::SetDatabase(TTallyDatabase* db) {
    if (db == database_) return;
    Close();
    if (database_) database_->Detach(this);
    database_ = db;
    if (database_) database_->Attach(this);
}

// ---------------------------------------------------------------- master-detail

void TTallyDataset::SetMasterSource(TTallyDataSource* source) {
    if (source != nullptr) {
        // Following the chain of masters must never lead back here, or a move would never end.
        for (const TTallyDataset* m = source->DataSet(); m != nullptr;
             m = m->masterLink_ ? m->masterLink_->DataSet() : nullptr)
            if (m == this) Raise(msg::CircularLink);
    }
    masterSource_ = source;
    if (!masterLink_) {
        masterLink_ = std::make_unique<TTallyDataSource>();
        masterLink_->OnDataEvent = [this](const TDataChange& c) { MasterChanged(c); };
    }
    masterLink_->SetDataSet(source ? source->DataSet() : nullptr);
    if (Active()) ApplyMasterRange(true);
}

void TTallyDataset::SetMasterFields(const std::string& names) {
    masterFields_ = names;
    if (Active()) ApplyMasterRange(true);
}

bool TTallyDataset::MasterLinkActive() const {
    return masterLink_ && masterLink_->DataSet() != nullptr && !masterFields_.empty();
}

void TTallyDataset::MasterChanged(const TDataChange&) {
    if (Active() && !opening_) ApplyMasterRange(true);
}

void TTallyDataset::ApplyMasterRange(bool rebuild) {
    // The range the master set goes with the master record it came from, whatever follows.
    if (masterRange_) rangeActive_ = false;
    masterEmpty_ = false;
    masterRange_ = false;
    if (MasterLinkActive()) {
        if (Editing(state_)) Post();
        TTallyDataset& master = *masterLink_->DataSet();
        if (!master.Active() || master.IsEmpty() || !master.ActiveSlot()) {
            masterEmpty_ = true; // no master record, so no detail records
        } else {
            std::string values;
            bool first = true;
            ForEachName(masterFields_, [&](std::string_view n) {
                if (!first) values += '\t';
                first = false;
                values += master.FieldByName(n).AsString();
            });
            PrepareKey(2, nullptr);
            PrepareKey(3, nullptr);
            SetKeyValues(2, values);
            SetKeyValues(3, values);
            masterRange_ = true;
            rangeActive_ = true;
        }
    }
    if (!rebuild) return;
    RebuildView(false);
    if (!view_.empty()) pos_ = 0;
    bof_ = true;
    eof_ = view_.empty();
}

} // namespace tally
