// Dataset core: opening and closing, field objects, navigation, bookmarks, data sources.
#include "engine/TallyConst.h"
#include "engine/TallyImageFile.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"
#include "engine/Win1252.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace tally {

TFieldType PlatformFieldType(TTallyFieldType t) {
    switch (t) {
    case vftSmallInt:
        return ftSmallint;
    case vftInteger:
        return ftInteger;
    case vftLargeInt:
        return ftLargeint;
    case vftBoolean:
        return ftBoolean;
    case vftFloat:
        return ftFloat;
    case vftCurrency:
        return ftCurrency;
    case vftDate:
        return ftDate;
    case vftTime:
        return ftTime;
    case vftDateTime:
        return ftDateTime;
    case vftAutoInc:
        return ftAutoInc;
    case vftShortString:
    case vftString:
        return ftString;
    case vftBlob:
        return ftBlob;
    case vftMemo:
        return ftMemo;
    case vftFmtMemo:
        return ftFmtMemo;
    case vftGraphic:
        return ftGraphic;
    default:
        return ftUnknown;
    }
}

namespace {
// Float text in the given std::to_chars form with the format settings' decimal separator; the process
// locale plays no part.
std::string FormatWithSeparator(double v, std::chars_format form, int precision, char decimalSeparator) {
    char buf[400]; // the largest double has 309 integer digits
    auto r = std::to_chars(buf, buf + sizeof buf, v, form, precision);
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == '.') c = decimalSeparator;
    return s;
}
// The general float form of a field's AsString: up to 15 significant digits.
std::string FormatFloatGeneral(double v, char sep) {
    return FormatWithSeparator(v, std::chars_format::general, 15, sep);
}
// Currency display: two decimals.
std::string FormatCurrency(double v, char sep) {
    return FormatWithSeparator(v, std::chars_format::fixed, 2, sep);
}
} // namespace

std::string VariantAsText(const TVariant& v) {
    struct V {
        std::string operator()(const TUnassigned&) const { return {}; }
        std::string operator()(const TNull&) const { return {}; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return FormatFloat6(d, '.'); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(V{}, v);
}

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
    ReleaseKeys();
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
    if (store_ && slot.Record.size() == store_->RecordSize) {
        for (const auto& f : store_->Fields)
            if (f.FieldType == vftString || f.FieldType == vftMemo || f.FieldType == vftFmtMemo)
                ReleaseValue(slot.Record.data() + f.Offset, f);
    }
    std::fill(slot.Record.begin(), slot.Record.end(), 0);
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
        keys_.assign(4, TKeySlot{});
        for (int i = 0; i < 4; ++i) {
            keys_[i].Number = i;
            keys_[i].Record.assign(store_->RecordSize, 0);
        }
        state_ = dsBrowse; // key preparation and the first rebuild run on an open dataset
        PrepareKey(0, nullptr);
        PrepareKey(2, nullptr);
        PrepareKey(3, nullptr);
        view_.clear();
        if (!store_->Records.empty()) RebuildView(false);
    } catch (...) {
        opening_ = false;
        // A clone registered with its source must leave it again, or the source could never close.
        if (loaded) DoClose();
        state_ = dsInactive;
        ReleaseKeys();
        fields_.clear();
        view_.clear();
        pos_ = -1;
        throw;
    }
    opening_ = false;
    pos_ = view_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = view_.empty();
    viewIndexValid_ = false;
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
    DoClose();
    builtFrom_.reset();
    sortOrders_.clear();
    ReleaseKeys();
    fields_.clear();
    view_.clear();
    viewIndexValid_ = false;
    pos_ = -1;
    bof_ = eof_ = true;
    state_ = dsInactive;
    Notify(TDataEvent::Closed);
}

void TTallyDataset::LoadStore(TTallyStream& stream, bool rewind) {
    if (rewind) stream.Position = 0;
    const size_t start = std::min(stream.Position, stream.Bytes.size());
    stream.Position = stream.Bytes.size();
    LoadStore(stream.Bytes.data() + start, stream.Bytes.size() - start, {});
}

void TTallyDataset::LoadStore(const uint8_t* data, size_t size,
                              const std::function<void(const uint8_t* upTo)>& consumed) {
    ++inputsGen_;
    sortOrders_.clear();
    if (!store_ || store_.use_count() > 1)
        store_ = std::make_shared<TTallyCursor>();
    else
        store_->Clear();
    TTallyCursor& st = *store_;
    st.Password = StorePassword();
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
    view_.clear();
    std::string reason;
    bool ok = st.LoadFromBuffer(data, size, reason, consumed);
    if (!ok) {
        pos_ = -1;
        store_.reset();
        Raise(std::string(msg::ErrorOpeningTable) + reason);
    }
    if (!reason.empty() && partialOpen_ && OnShowMessage) OnShowMessage(reason);
}

void TTallyDataset::CreateFields() {
    fields_.clear();
    const auto& descs = store_->Fields;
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
    if (BeforeScroll) BeforeScroll(*this);
    ArriveAt(pos, bof, eof, centre);
}

void TTallyDataset::First() {
    CheckActive();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    MoveTo(0, true, false, false);
}

void TTallyDataset::Last() {
    CheckActive();
    if (view_.empty()) {
        bof_ = eof_ = true;
        return;
    }
    MoveTo(static_cast<int>(view_.size()) - 1, false, true, false);
}

void TTallyDataset::Next() {
    CheckActive();
    if (pos_ >= 0 && pos_ < static_cast<int>(view_.size()) - 1)
        MoveTo(pos_ + 1, false, false, false);
    else
        eof_ = true;
}

void TTallyDataset::Prior() {
    CheckActive();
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
            maxSeq = std::max(maxSeq, r->Seq);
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

void TTallyDataset::Edit() {
    CheckActive();
    if (readOnly_) Raise(msg::ReadOnlyDataset);
    CheckBeforeEdit();
    Raise(msg::EditingUnavailable);
}
void TTallyDataset::Insert() {
    CheckActive();
    if (readOnly_) Raise(msg::ReadOnlyDataset);
    CheckBeforeInsert();
    Raise(msg::EditingUnavailable);
}
void TTallyDataset::Append() {
    Insert();
}
void TTallyDataset::Delete() {
    CheckActive();
    if (readOnly_) Raise(msg::ReadOnlyDelete);
    Raise(msg::EditingUnavailable);
}
void TTallyDataset::Post() {
    CheckActive();
}
void TTallyDataset::Cancel() {
    CheckActive();
}

// ---------------------------------------------------------------- field objects

TTallyDataField::TTallyDataField(TTallyDataset& ds, int index, const TTallyField& desc)
    : ds_(ds), index_(index), name_(desc.Name), type_(PlatformFieldType(desc.FieldType)),
      size_(static_cast<int>(desc.Length)) {}

const TTallyField& TTallyDataField::Desc() const {
    return ds_.store_->Fields[static_cast<size_t>(index_)];
}

const uint8_t* TTallyDataField::Slot() const {
    // Without records (and outside filtering) there is no value to read.
    if (ds_.view_.empty() && !(ds_.state_ == dsFilter && ds_.filterRecord_)) return nullptr;
    return ds_.ActiveSlot();
}

bool TTallyDataField::IsNullIn(const uint8_t* slot) const {
    if (!slot) return true;
    const TTallyField& d = Desc();
    const uint8_t* v = slot + d.Offset;
    switch (d.FieldType) {
    case vftBlob:
    case vftMemo:
    case vftFmtMemo:
    case vftGraphic:
        return SlotText(v) == nullptr || SlotBlobLength(v) == 0;
    case vftString:
        return SlotText(v) == nullptr;
    case vftSmallInt:
    case vftInteger:
    case vftBoolean:
    case vftFloat:
    case vftCurrency:
    case vftTime:
    case vftAutoInc:
        return false;
    default:
        for (uint32_t i = 0; i < d.Size; ++i)
            if (v[i]) return false;
        return true;
    }
}

bool TTallyDataField::IsNull() const {
    return IsNullIn(Slot());
}

std::string TTallyDataField::TextOf(const uint8_t* slot, bool display) const {
    if (IsNullIn(slot)) return {};
    const TTallyField& d = Desc();
    const uint8_t* v = slot + d.Offset;
    const TFormatSettings& fs = ds_.fs_;
    switch (d.FieldType) {
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? "True" : "False";
    case vftFloat:
        if (display && !DisplayFormat.empty()) return FormatFloat6(ReadAt<double>(v), fs.DecimalSeparator);
        return FormatFloatGeneral(ReadAt<double>(v), fs.DecimalSeparator);
    case vftCurrency:
        if (display) return FormatCurrency(ReadAt<double>(v), fs.DecimalSeparator);
        return FormatFloatGeneral(ReadAt<double>(v), fs.DecimalSeparator);
    case vftBlob:
        return display ? "(BLOB)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftGraphic:
        return display ? "(GRAPHIC)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftMemo:
        return display ? "(MEMO)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftFmtMemo:
        return display ? "(FMTMEMO)" : std::string(SlotText(v), SlotBlobLength(v));
    case vftTime:
        // Midnight is a value, not an absent time (unlike ValueAsText, which gives it no text).
        return FormatTime(ReadAt<int32_t>(v), fs.LongTimeFormat);
    case vftDateTime: {
        double t = ReadAt<double>(v);
        if (!(t >= 86400000.0)) return {};
        return ValueAsText(slot, d, fs);
    }
    default:
        return ValueAsText(slot, d, fs);
    }
}

std::string TTallyDataField::AsString() const {
    return TextOf(Slot(), false);
}
std::string TTallyDataField::DisplayText() const {
    return TextOf(Slot(), true);
}

int64_t TTallyDataField::AsInteger() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return 0;
    const TTallyField& d = Desc();
    const uint8_t* v = s + d.Offset;
    switch (d.FieldType) {
    case vftSmallInt:
        return ReadAt<int16_t>(v);
    case vftBoolean:
        return ReadAt<int16_t>(v) != 0 ? 1 : 0;
    case vftInteger:
    case vftAutoInc:
    case vftDate:
    case vftTime:
        return ReadAt<int32_t>(v);
    case vftLargeInt:
        return ReadAt<int64_t>(v);
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        return static_cast<int64_t>(ReadAt<double>(v));
    default:
        return std::strtoll(AsString().c_str(), nullptr, 10);
    }
}

double TTallyDataField::AsFloat() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return 0;
    const TTallyField& d = Desc();
    const uint8_t* v = s + d.Offset;
    switch (d.FieldType) {
    case vftFloat:
    case vftCurrency:
    case vftDateTime:
        return ReadAt<double>(v);
    case vftShortString:
    case vftString: {
        // Text read with the format settings' separator; blank text counts as zero.
        const std::string text = AsString();
        if (text.find_first_not_of(' ') == std::string::npos) return 0;
        double value = 0;
        if (!ParseFloatText(text, ds_.fs_.DecimalSeparator, value))
            throw EConvertError(Fmt(msg::InvalidFloat, text));
        return value;
    }
    default:
        return static_cast<double>(AsInteger());
    }
}

bool TTallyDataField::AsBoolean() const {
    return AsInteger() != 0;
}

TVariant TTallyDataField::AsVariant() const {
    const uint8_t* s = Slot();
    if (IsNullIn(s)) return TNull{};
    switch (Desc().FieldType) {
    case vftBoolean:
        return AsBoolean();
    case vftSmallInt:
    case vftInteger:
    case vftAutoInc:
    case vftLargeInt:
        return AsInteger();
    case vftFloat:
    case vftCurrency:
        return AsFloat();
    default:
        return AsString();
    }
}

void TTallyDataField::SetAsString(std::string_view) {
    if (ds_.state_ != dsEdit && ds_.state_ != dsInsert && ds_.state_ != dsSetKey && ds_.state_ != dsFilter &&
        ds_.state_ != dsCalcFields && ds_.state_ != dsNewValue)
        ds_.Raise(msg::NotEditing);
    if (ReadOnly && ds_.state_ != dsSetKey && ds_.state_ != dsFilter)
        ds_.Raise(Fmt(msg::FieldReadOnly, name_));
    ds_.Raise(msg::EditingUnavailable);
}

// ---------------------------------------------------------------- table

TTallyTable::TTallyTable(std::string name) : TTallyDataset(std::move(name)) {}

// Clones keep a shared store alive through their own reference, so closing here is always safe.
TTallyTable::~TTallyTable() {
    ForceClose();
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
    if (Active() && Store()) return Store()->Password;
    return password_;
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
        if (file.empty() || ::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            Raise(Fmt(msg::ErrorOpeningFile, file));
        TTallyImageFile image;
        std::string error;
        if (!image.Open(file, error)) throw ETallyError(Fmt(msg::CannotOpenFile, file) + error);
        LoadStore(image.Data(), image.Size(), [&image](const uint8_t* upTo) { image.Consumed(upTo); });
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
        break;
    }
    case lmStream:
        if (!loadStream_) Raise(msg::StreamNotAssigned);
        LoadStore(*loadStream_, false);
        break;
    }
}

void TTallyTable::DoClose() {
    if (loadMode_ == lmClone && cloneSource_) cloneSource_->clones_--;
}

} // namespace tally
