// Dataset core: opening and closing, navigation, bookmarks, data sources, refusals and the table.
#include "engine/TallyConst.h"
#include "engine/TallyImageFile.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <new>
#include <sys/stat.h>

namespace tally {

// ---------------------------------------------------------------- data sources

TTallyDataSource::TTallyDataSource(TTallyDataset* ds) {
    SetDataSet(ds);
}
TTallyDataSource::~TTallyDataSource() {
    SetDataSet(nullptr);
}

void TTallyDataSource::SetDataSet(TTallyDataset* ds) {
    if (ds_ == ds) return;
    if (ds_) ds_->RemoveSource(this);
    ds_ = ds;
    if (ds_) ds_->AddSource(this);
}

void TTallyDataset::RemoveSource(TTallyDataSource* s) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end());
}

void TTallyDataset::Notify(TDataEvent e, bool centre) {
    if (disableCount_ > 0) {
        pendingNotify_ = true;
        return;
    }
    TDataChange c{e, centre};
    // A handler may detach its source while we iterate: walk a copy.
    auto sources = sources_;
    for (auto* s : sources) {
        if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) continue;
        if (s->OnDataEvent) s->OnDataEvent(c);
        if (e != TDataEvent::Closed && s->OnDataChange) s->OnDataChange();
    }
}

void TTallyDataset::EnableControls() {
    if (disableCount_ > 0 && --disableCount_ == 0 && pendingNotify_) {
        pendingNotify_ = false;
        Notify(TDataEvent::ViewChanged);
    }
}

// ---------------------------------------------------------------- dataset

TTallyDataset::TTallyDataset(std::string name) : name_(std::move(name)) {}

TTallyDataset::~TTallyDataset() {
    for (auto* s : sources_)
        s->ds_ = nullptr;
    sources_.clear();
    masterLink_.reset();
    if (database_) database_->Detach(this);
    ReleaseKeys();
    // Entries released now still reach this dataset's handler.
    store_.reset();
}

std::string TTallyDataset::Version() const {
    return std::string(msg::VersionPrefix) + msg::EngineVersion;
}

void TTallyDataset::Raise(std::string_view text) const {
    throw ETallyError::Make(name_, text);
}

void TTallyDataset::CheckActive() const {
    if (!Active()) Raise(msg::DatasetClosed);
}

void TTallyDataset::ReleaseKeys() {
    for (auto& k : keys_)
        ClearKeyRecord(k);
    keys_.clear();
}

void TTallyDataset::ClearKeyRecord(TKeySlot& slot) {
    std::fill(slot.Record.begin(), slot.Record.end(), 0);
    slot.Values.Clear();
}

void TTallyDataset::Open() {
    if (Active()) return;
    pos_ = -1;
    opening_ = true;
    bool loaded = false;
    try {
        LoadTable();
        loaded = true;
        CreateFields();
        state_ = dsBrowse; // key preparation and the first rebuild run on an open dataset
        CreateKeySlots();
        ApplyMasterRange(false);
        StoreChanged();
        view_.clear();
        if (!store_->Records().empty()) RebuildView(false);
    } catch (...) {
        opening_ = false;
        // A clone registered with its source must leave it again, or the source could never close.
        if (loaded) DoClose();
        state_ = dsInactive;
        ReleaseKeys();
        fields_.clear();
        view_.clear();
        pos_ = -1;
        if (!HoldsStoreWhenClosed()) store_.reset();
        throw;
    }
    opening_ = false;
    pos_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    viewIndexValid_ = false;
    if (database_) database_->SetOpen(this, true);
    Notify(TDataEvent::Opened);
}

void TTallyDataset::Close() {
    CloseInternal(false);
}
void TTallyDataset::ForceClose() {
    CloseInternal(true);
}

void TTallyDataset::CloseInternal(bool force) {
    if (!Active()) return;
    if (clones_ > 0 && !force) Raise(msg::ClonesOpen);
    // A pending edit or insert goes with the dataset; the reloaded store will not have it either.
    if ((state_ == dsEdit || state_ == dsInsert) && store_) FinishEditing();
    DoClose();
    if (database_) database_->SetOpen(this, false);
    SetChangeCount(0);
    builtFrom_.reset();
    sortOrders_.clear();
    ReleaseKeys();
    // The range's values went with the key slots: an open starts without one (a master link sets its
    // range again).
    rangeActive_ = masterRange_ = masterEmpty_ = false;
    fields_.clear();
    view_.clear();
    viewIndexValid_ = false;
    pos_ = -1;
    bof_ = eof_ = true;
    state_ = dsInactive;
    // A store that is another's goes back to its owner: held on, it would outlive the owner's reload.
    if (!HoldsStoreWhenClosed()) store_.reset();
    Notify(TDataEvent::Closed);
}

void TTallyDataset::LoadStore(TTallyStream& stream, bool rewind) {
    if (rewind) stream.Position = 0;
    const size_t start = std::min(stream.Position, stream.Bytes.size());
    stream.Position = stream.Bytes.size();
    LoadStore(stream.Bytes.data() + start, stream.Bytes.size() - start, nullptr);
}

void TTallyDataset::LoadStore(const uint8_t* data, size_t size, const TImageFeed* feed) {
    ++inputsGen_;
    sortOrders_.clear();
    if (!store_ || store_.use_count() > 1)
        store_ = std::make_shared<TTallyCursor>();
    else
        store_->Clear();
    TTallyCursor& st = *store_;
    st.SetPassword(StorePassword());
    // The hooks call this dataset: the store goes with it (~TTallyTable), and no clone keeps it longer.
    st.OnDestroyRecordData = [this](void* p) {
        if (OnDestroyRecordData) OnDestroyRecordData(*this, p);
    };
    if (OnCallback)
        st.OnProgress = [this](int percent) {
            if (OnCallback) OnCallback(*this, percent);
        };
    else
        st.OnProgress = nullptr;
    st.PartialOpen = partialOpen_;
    SetViewLoadQuery(st);
    if (OnLoadQuery) {
        st.LoadQuery = nullptr;
        st.LoadQueryFields = nullptr;
        st.LoadQueryTests = nullptr;
        OnLoadQuery(st);
    }
    view_.clear();
    std::string reason;
    bool ok = false;
    try {
        ok = st.LoadFromBuffer(data, size, reason, feed);
        st.LoadQuery = nullptr;
        st.LoadQueryFields = nullptr;
        st.LoadQueryTests = nullptr;
    } catch (...) {
        // Out of memory part-way: what was built goes with the store.
        pos_ = -1;
        store_.reset();
        throw;
    }
    if (!ok) {
        pos_ = -1;
        store_.reset();
        Raise(std::string(msg::ErrorOpeningTable) + reason);
    }
    if (!reason.empty() && partialOpen_ && OnShowMessage) OnShowMessage(reason);
}

void TTallyDataset::CreateFields() {
    fields_.clear();
    const auto& descs = store_->Fields();
    fields_.reserve(descs.size());
    for (size_t i = 0; i < descs.size(); ++i) {
        auto f = std::make_unique<TTallyDataField>(*this, static_cast<int>(i), descs[i]);
        if (descs[i].FieldType == vftFloat) f->DisplayFormat = "0.######";
        fields_.push_back(std::move(f));
    }
}

TTallyDataField* TTallyDataset::FindField(std::string_view name) const {
    for (const auto& f : fields_) {
        const std::string& n = f->FieldName();
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return cp1252::Upper(static_cast<unsigned char>(a)) ==
                       cp1252::Upper(static_cast<unsigned char>(b));
            }))
            return f.get();
    }
    return nullptr;
}

TTallyDataField& TTallyDataset::FieldByName(std::string_view name) const {
    TTallyDataField* f = FindField(name);
    if (!f) Raise(Fmt(msg::FieldNotFound, name));
    return *f;
}

// ---------------------------------------------------------------- navigation

// Every move ends here: the flags are set first, so the observers and the after-scroll handler see
// the state that the caller will see.
void TTallyDataset::ArriveAt(int pos, bool bof, bool eof, bool centre, TDataEvent event) {
    pos_ = pos;
    bof_ = bof;
    eof_ = eof;
    Notify(event, centre);
    if (AfterScroll) AfterScroll(*this);
}

void TTallyDataset::MoveTo(int pos, bool bof, bool eof, bool centre) {
    CheckBrowseMode();
    if (BeforeScroll) BeforeScroll(*this);
    ArriveAt(pos, bof, eof, centre);
}

void TTallyDataset::First() {
    CheckActive();
    CheckBrowseMode(); // every move posts first, also one that goes nowhere
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    MoveTo(0, true, false, false);
}

void TTallyDataset::Last() {
    CheckActive();
    CheckBrowseMode();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    MoveTo(static_cast<int>(view_.size()) - 1, false, true, false);
}

void TTallyDataset::Next() {
    CheckActive();
    CheckBrowseMode();
    if (pos_ >= 0 && pos_ < static_cast<int>(view_.size()) - 1)
        MoveTo(pos_ + 1, false, false, false);
    else
        eof_ = true;
}

void TTallyDataset::Prior() {
    CheckActive();
    CheckBrowseMode();
    if (pos_ > 0 && pos_ < static_cast<int>(view_.size()))
        MoveTo(pos_ - 1, false, false, false);
    else
        bof_ = true;
}

int TTallyDataset::RecNo() const {
    CheckActive();
    if (state_ == dsFilter && filterRecord_) return 0;
    if (pos_ < 0 || pos_ >= static_cast<int>(view_.size())) return 0;
    return pos_ + 1;
}

void TTallyDataset::SetRecNo(int value) {
    CheckActive();
    CheckBrowseMode();
    if (view_.empty() || value == RecNo()) return;
    const int count = static_cast<int>(view_.size());
    if (value <= 0) value = 1;
    if (value > count) value = count;
    MoveTo(value - 1, false, false, true);
}

// ---------------------------------------------------------------- bookmarks

TBookmark TTallyDataset::GetBookmark() const {
    if (!Active() || pos_ < 0 || pos_ >= static_cast<int>(view_.size())) return nullptr;
    return view_[static_cast<size_t>(pos_)];
}

int TTallyDataset::ViewIndexOf(const TTallyRecord* rec) const {
    if (!rec || view_.empty()) return -1;
    if (!viewIndexValid_) {
        // Built on first use after each rebuild, so repeated bookmark moves cost O(1) each.
        uint32_t maxSeq = 0;
        for (const auto* r : view_)
            maxSeq = std::max(maxSeq, uint32_t(r->Seq)); // a copy: a packed member takes no reference
        viewIndex_.assign(static_cast<size_t>(maxSeq) + 1, -1);
        for (size_t i = 0; i < view_.size(); ++i)
            viewIndex_[view_[i]->Seq] = static_cast<int>(i);
        viewIndexValid_ = true;
    }
    if (rec->Seq >= viewIndex_.size()) return -1;
    int i = viewIndex_[rec->Seq];
    return (i >= 0 && view_[static_cast<size_t>(i)] == rec) ? i : -1;
}

void TTallyDataset::GotoBookmark(TBookmark b) {
    CheckActive();
    CheckBrowseMode();
    int i = ViewIndexOf(b);
    if (i < 0) return;
    MoveTo(i, false, false, true);
}

bool TTallyDataset::BookmarkValid(TBookmark b) const {
    return Active() && ViewIndexOf(b) >= 0;
}

int TTallyDataset::CompareBookmarks(TBookmark a, TBookmark b) {
    if (!a && !b) return 0;
    if (!a) return -1;
    if (!b) return 1;
    if (a == b) return 0;
    return a->Seq < b->Seq ? -1 : 1;
}

// ---------------------------------------------------------------- field values

const uint8_t* TTallyDataset::ActiveSlot() const {
    if (!Active() || !store_) return nullptr;
    if ((state_ == dsEdit || state_ == dsInsert) && !editBuf_.empty()) return editBuf_.data();
    if (state_ == dsFilter && filterRecord_) return filterRecord_->Data;
    if (pos_ < 0 || pos_ >= static_cast<int>(view_.size())) return nullptr;
    return view_[static_cast<size_t>(pos_)]->Data;
}

std::string TTallyDataset::DisplayTextAt(int viewIndex, int fieldIndex) const {
    if (viewIndex < 0 || viewIndex >= static_cast<int>(view_.size())) return {};
    if (fieldIndex < 0 || fieldIndex >= static_cast<int>(fields_.size())) return {};
    return fields_[static_cast<size_t>(fieldIndex)]->TextOf(view_[static_cast<size_t>(viewIndex)]->Data,
                                                            true);
}

// ---------------------------------------------------------------- refusals

void TTallyDataset::CheckBeforeEdit() const {
    if (readOnly_) Raise(msg::ReadOnlyEdit);
}
void TTallyDataset::CheckBeforeInsert() const {
    if (readOnly_) Raise(msg::ReadOnlyInsert);
}

// ---------------------------------------------------------------- table

TTallyTable::TTallyTable(std::string name) : TTallyDataset(std::move(name)) {}

// The store this table loaded goes with it: every clone over it, clones of clones too, closes (and so
// lets the store go) first, and the store's entries are released while this table is still whole.
TTallyTable::~TTallyTable() {
    // A close notifies its listeners, which may throw; a destructor cannot pass that on (it would end the
    // program) and the table goes either way, so each close stands alone and every clone loses its source.
    std::vector<TTallyTable*> clones;
    try {
        clones = openClones_;
    } catch (...) {
        clones.swap(openClones_); // no room for a copy: take the list itself
    }
    for (TTallyTable* clone : clones) {
        try {
            clone->CloseClones();
        } catch (...) {
        }
        try {
            clone->ForceClose();
        } catch (...) {
        }
        clone->cloneSource_ = nullptr;
    }
    try {
        ForceClose();
    } catch (...) {
    }
    store_.reset();
}

void TTallyTable::CloseClones() {
    for (TTallyTable* clone : std::vector<TTallyTable*>(openClones_)) {
        clone->CloseClones();
        clone->ForceClose();
    }
}

void TTallyTable::SetTableName(const std::string& n) {
    Close();
    tableName_ = n;
    loadMode_ = n.empty() ? lmClear : lmFile;
}

void TTallyTable::SetLoadMode(TLoadMode m) {
    if (m == loadMode_) return;
    Close();
    loadMode_ = m;
}

const std::string& TTallyTable::Password() const {
    if (Active() && Store()) return Store()->Password();
    return password_;
}

void TTallyTable::SwapSessionPassword(const std::string& p) {
    TTallySession& session = TTallySession::Instance();
    session.RemovePassword(password_);
    password_ = p;
    session.AddPassword(p);
}

bool TTallyTable::PasswordChanged() const {
    return Active() && Store() && loadMode_ != lmClone && Store()->Password() != writtenPassword_;
}

void TTallyTable::SetPassword(const std::string& p) {
    SwapSessionPassword(p);
    if (!Active() || !Store() || loadMode_ == lmClone) return;
    // An open table writes its next image with the new password: a new password is a change to save,
    // and setting the old one back takes that change back.
    const bool before = PasswordChanged();
    Store()->SetPassword(p);
    const bool after = PasswordChanged();
    if (after != before) SetChangeCount(ChangeCount() + (after ? 1 : -1));
}

void TTallyTable::ChangesSettled(bool takenBack) {
    if (!PasswordChanged()) return;
    if (!takenBack) {
        writtenPassword_ = Store()->Password();
        return;
    }
    // Cancelling puts back the password the table's image has.
    SwapSessionPassword(writtenPassword_);
    Store()->SetPassword(writtenPassword_);
}

std::vector<TTallyDataset*> TTallyTable::StoreSharers() {
    if (!Active() || (loadMode_ != lmClone && openClones_.empty())) return {this};
    // The table that reads the store, then every open clone below it, each after its source.
    TTallyTable* root = this;
    while (root->loadMode_ == lmClone && root->cloneSource_ != nullptr && root->cloneSource_->Active())
        root = root->cloneSource_;
    std::vector<TTallyDataset*> group;
    std::vector<TTallyTable*> todo{root};
    for (size_t i = 0; i < todo.size(); ++i) {
        TTallyTable* t = todo[i];
        if (t->Active() && t->store_ == store_) group.push_back(t);
        todo.insert(todo.end(), t->openClones_.begin(), t->openClones_.end());
    }
    if (std::find(group.begin(), group.end(), this) == group.end()) group.insert(group.begin(), this);
    return group;
}

void TTallyTable::SetCloneSource(TTallyTable* src) {
    if (cloneSource_ == src) return;
    Close();
    cloneSource_ = src;
}

void TTallyTable::LoadTable() {
    switch (loadMode_) {
    case lmFile: {
        const std::string file = FullTableName();
        struct stat st {};
        if (file.empty() || platform::StatFile(file, st) != 0 || S_ISDIR(st.st_mode))
            Raise(Fmt(msg::ErrorOpeningFile, file));
        if (!S_ISREG(st.st_mode)) Raise(NotAFileReason(file));
        TTallyImageFile image;
        try {
            std::string error;
            if (!image.Open(file, error)) throw ETallyError(Fmt(msg::CannotOpenFile, file) + error);
            const TImageFeed feed = image.Feed();
            LoadStore(image.Data(), image.Size(), &feed);
        } catch (const std::bad_alloc&) {
            // The file's own size: the image holds none when its room could not even be set aside.
            Raise(NotEnoughMemoryToOpen(file, size_t(st.st_size)));
        }
        break;
    }
    case lmClear: {
        if (fieldDefs_.empty()) Raise(msg::NoFieldDescriptions);
        TTallyStream stream;
        stream.Bytes = BuildEmptyImage(fieldDefs_);
        LoadStore(stream, true);
        break;
    }
    case lmClone: {
        if (!cloneSource_ || !cloneSource_->Active()) Raise(msg::CloneNotActive);
        ShareStore(*cloneSource_);
        cloneSource_->clones_++;
        cloneSource_->openClones_.push_back(this);
        return;
    }
    case lmStream:
        if (!loadStream_) Raise(msg::StreamNotAssigned);
        LoadStore(*loadStream_, false);
        break;
    }
    writtenPassword_ = Store()->Password();
}

void TTallyTable::DoClose() {
    if (loadMode_ == lmClone && cloneSource_) {
        cloneSource_->clones_--;
        auto& list = cloneSource_->openClones_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

} // namespace tally
