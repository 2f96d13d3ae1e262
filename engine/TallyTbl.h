// The in-memory dataset over a record store, and the table component that loads it from a file.
#pragma once
#include "engine/TallyCursor.h"
#include "engine/TallyDataField.h"
#include "engine/TallyDatabase.h"
#include "engine/TallyError.h"
#include "engine/TallyLex.h"
#include "engine/TallySession.h"
#include "engine/TallyTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tally {

class TTallyDataset;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue };
enum TLoadMode { lmClear, lmFile, lmClone, lmStream };
enum TTallySortOption : unsigned { vsoCaseInsensitive = 1, vsoDescendSort = 2, vsoInsertInOrder = 4 };
enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// What a data source is told.
enum class TDataEvent {
    Opened,      // the dataset opened: new fields and view
    Closed,      // the dataset closed
    ViewChanged, // the record view was rebuilt (filter, sort, range)
    Scrolled,    // the current record moved within the same view
};
struct TDataChange {
    TDataEvent Event;
    bool Centre = false; // a move made by a search: show the record centred
};

// Connects a dataset to its observers; reports every change of the current record or of the view.
class TTallyDataSource {
  public:
    explicit TTallyDataSource(TTallyDataset* ds = nullptr);
    ~TTallyDataSource();
    TTallyDataSource(const TTallyDataSource&) = delete;
    TTallyDataSource& operator=(const TTallyDataSource&) = delete;

    void SetDataSet(TTallyDataset* ds);
    TTallyDataset* DataSet() const { return ds_; }

    std::function<void(const TDataChange&)> OnDataEvent; // every event, for grids
    std::function<void()> OnDataChange;                  // Opened, ViewChanged and Scrolled

  private:
    friend class TTallyDataset;
    TTallyDataset* ds_ = nullptr;
};

using TBookmark = const TTallyRecord*;

// A stream over one BLOB-kind value of the current record. Read modes start with a copy of the stored
// bytes, write mode empty; when a stream that was written to goes, its bytes become the field's value.
class TTallyBlobStream {
  public:
    TTallyBlobStream(TTallyDataField& field, TBlobStreamMode mode);
    ~TTallyBlobStream();
    TTallyBlobStream(const TTallyBlobStream&) = delete;
    TTallyBlobStream& operator=(const TTallyBlobStream&) = delete;

    size_t Read(void* buffer, size_t count);
    size_t Write(const void* buffer, size_t count);
    void Seek(size_t position) { position_ = position; }
    size_t Position() const { return position_; }
    size_t Size() const { return bytes_.size(); }
    void Truncate(); // drops everything from the position on
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    std::string AsString() const { return std::string(bytes_.begin(), bytes_.end()); }

  private:
    TTallyDataField& field_;
    TBlobStreamMode mode_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool written_ = false;
};

// A key slot: a key record and its key fields.
struct TKeySlot {
    std::vector<uint8_t> Record;               // RecordSize bytes, values at the fields' offsets
    std::vector<const TTallyField*> KeyFields; // table descriptors, in the order named
    std::vector<TTallyDataField*> DataFields;  // dataset fields of the same names
    int CountInUse = 0;
    int Number = 0;
    std::string BuiltFrom; // the name list the field lists were built from (repeated searches reuse them)
    bool Built = false;
    TTallyArena Values; // heap values of Record, cleared with it
};

// The entries a dataset's view shows, in the view's order. A view that shows the store's entries just
// as the store lists them (no filter, range, order or master link, no deleted entry) reads the store's
// own list instead of holding a copy: a table's view then costs nothing. It shows the entries the list
// held when it was borrowed (entries appended since are not in it until the view is rebuilt), and the
// view makes its own copy the moment it must differ. Whoever removes or reorders entries of a store
// lets every view over it copy first (Own).
class TRecordView {
  public:
    size_t size() const { return borrowed_ ? std::min(count_, borrowed_->size()) : own_.size(); }
    bool empty() const { return size() == 0; }
    const TTallyRecord* operator[](size_t i) const { return borrowed_ ? (*borrowed_)[i] : own_[i]; }
    const TTallyRecord* const* begin() const { return borrowed_ ? borrowed_->data() : own_.data(); }
    const TTallyRecord* const* end() const { return begin() + size(); }
    bool Borrowed() const { return borrowed_ != nullptr; }

    // Shows the store's list as it is now; the list must outlive the borrow. The view's own list keeps
    // its room, as it did between rebuilds, for the next sort.
    void Borrow(const std::vector<TTallyRecord*>& records) {
        own_.clear();
        borrowed_ = &records;
        count_ = records.size();
    }
    void clear() {
        borrowed_ = nullptr;
        count_ = 0;
        own_.clear();
    }
    // The view's own list, copied from the store's first when borrowed. The sort routines take it as it
    // is.
    std::vector<const TTallyRecord*>& Own() {
        if (borrowed_) CopyBorrowed();
        return own_;
    }
    operator std::vector<const TTallyRecord*>&() { return Own(); }
    // The view's own list with n entries for the caller to write, all of them: a new order of what the
    // view shows, made from a list of its own. A borrow ends without the store's list being copied.
    std::vector<const TTallyRecord*>& Overwrite(size_t n);
    // Takes `list` as the view's own list, in place of what it showed.
    void Adopt(std::vector<const TTallyRecord*>&& list) {
        borrowed_ = nullptr;
        count_ = 0;
        own_ = std::move(list);
    }
    // Adds an entry at the end: a borrowed view whose store appended that very entry stays borrowed.
    void push_back(const TTallyRecord* rec) {
        if (borrowed_ && count_ < borrowed_->size() && (*borrowed_)[count_] == rec) {
            ++count_;
            return;
        }
        Own().push_back(rec);
    }
    void erase(size_t i) {
        std::vector<const TTallyRecord*>& v = Own();
        v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
    }

  private:
    void CopyBorrowed();
    void Room(size_t n);
    const std::vector<TTallyRecord*>* borrowed_ = nullptr;
    size_t count_ = 0;
    std::vector<const TTallyRecord*> own_;
};

class TTallyDataset {
  public:
    explicit TTallyDataset(std::string name = {});
    virtual ~TTallyDataset();
    TTallyDataset(const TTallyDataset&) = delete;
    TTallyDataset& operator=(const TTallyDataset&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string n) { name_ = std::move(n); }

    // --- Opening and closing
    void Open();
    void Close();
    bool Active() const { return state_ != dsInactive; }
    TDataSetState State() const { return state_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool v) {
        CheckBrowseMode();
        readOnly_ = v;
    }
    // Posts a pending edit or insert, so that a move or a rebuilt view never leaves one behind.
    void CheckBrowseMode() {
        if (state_ == dsEdit || state_ == dsInsert) Post();
    }
    bool PartialOpen() const { return partialOpen_; }
    void SetPartialOpen(bool v) { partialOpen_ = v; }
    std::string Version() const;
    const TFormatSettings& FormatSettings() const { return fs_; }
    void SetFormatSettings(const TFormatSettings& fs) {
        fs_ = fs;
        ++inputsGen_;
    }

    std::function<void(TTallyDataset&, int percent)> OnCallback;
    // Shows a text to the user (the reason of a partial load); set by the application.
    std::function<void(const std::string&)> OnShowMessage;
    std::function<void(TTallyDataset&)> BeforeScroll;
    std::function<void(TTallyDataset&)> AfterScroll;
    std::function<void(TTallyDataset&, bool& accept)> OnFilterRecord;
    std::function<void(TTallyDataset&, void* userData)> OnDestroyRecordData;

    // --- Fields
    const std::vector<std::unique_ptr<TTallyDataField>>& Fields() const { return fields_; }
    TTallyDataField* FindField(std::string_view name) const;   // case-insensitive; null when absent
    TTallyDataField& FieldByName(std::string_view name) const; // raises "Field '%s' not found"
    TTallyCursor* Store() const { return store_.get(); }

    // --- Navigation
    void First();
    void Prior();
    void Next();
    void Last();
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return view_.empty(); }
    int RecNo() const; // view position + 1; 0 with an empty view; raises on a closed dataset
    void SetRecNo(int value);
    int RecordCount() const { return Active() ? static_cast<int>(view_.size()) : 0; }

    // --- Bookmarks
    TBookmark GetBookmark() const;
    void GotoBookmark(TBookmark b);
    bool BookmarkValid(TBookmark b) const;
    static int CompareBookmarks(TBookmark a, TBookmark b);

    // --- Reading any view row without moving (for grids)
    const TTallyRecord* ViewRecord(int viewIndex) const { return view_[static_cast<size_t>(viewIndex)]; }
    // Loops that read view rows in turn call this some rows ahead (kViewAhead): rows of a sorted view
    // lie anywhere in memory. Rows past the end are ignored.
    static constexpr int kViewAhead = 12;
    void PrefetchViewRecord(int viewIndex) const {
        if (viewIndex >= 0 && static_cast<size_t>(viewIndex) < view_.size())
            PrefetchRecord(view_[static_cast<size_t>(viewIndex)], store_->RecordSize());
    }
    std::string DisplayTextAt(int viewIndex, int fieldIndex) const;
    int ViewPosition() const { return pos_; }

    // --- Editing
    void Edit();
    void Insert();
    void Append();
    void Delete();
    void Post();
    void Cancel();
    // The engine's own checks for callers that bypass Edit/Insert.
    void CheckBeforeEdit() const;
    void CheckBeforeInsert() const;
    // Edits, inserts and deletes not yet saved, committed or cancelled.
    int ChangeCount() const { return changeCount_; }
    // Posts a pending edit or insert, then writes the table (SaveTable).
    virtual void SaveChanges();
    // Takes back every change: a pending edit, then every entry as it was; inserted entries go.
    virtual void CancelChanges();
    // Makes every change final: deleted entries go, backups are dropped.
    virtual void CommitChanges();
    // Saves pending changes, reads the table again and keeps the current record by its unique values.
    void Refresh();
    const std::string& UniqueFieldNames() const { return uniqueFieldNames_; }
    void SetUniqueFieldNames(const std::string& names) { uniqueFieldNames_ = names; }
    unsigned SaveOptions() const { return saveOptions_; }
    void SetSaveOptions(unsigned options) { saveOptions_ = options; }
    std::unique_ptr<TTallyBlobStream> CreateBlobStream(TTallyDataField& field, TBlobStreamMode mode);
    std::string Notes;

    std::function<void(TTallyDataset&)> OnNewRecord;
    std::function<void(TTallyDataset&)> BeforePost;
    std::function<void(TTallyDataset&)> AfterPost;
    std::function<void(TTallyDataset&)> AfterCancel;
    std::function<void(TTallyDataset&)> AfterDelete;
    // Told when the change count leaves 0 (true) or returns to it (false).
    std::function<void(TTallyDataset&, bool needToSave)> OnNeedToSaveChange;

    // --- Database
    TTallyDatabase* Database() const { return database_; }
    virtual void SetDatabase(TTallyDatabase* db); // closes the dataset when the database changes
    // Called by a database that is going away: forgets it without closing (it closed what it could).
    void DatabaseGone() { database_ = nullptr; }

    // --- Master-detail: the view holds the records whose range fields (RangeFieldNames, or the
    // MasterFields names when none are set) equal the master's current values of MasterFields.
    TTallyDataSource* MasterSource() const { return masterSource_; }
    void SetMasterSource(TTallyDataSource* source);
    const std::string& MasterFields() const { return masterFields_; }
    void SetMasterFields(const std::string& names);

    // --- Record search
    bool FindByFields(const std::string& names, const std::string& values, bool restart);
    bool LocateByKey(const std::string& keyNames, const TVariant& keyValues, unsigned options);
    bool LocateByKey(const std::string& keyNames, const std::vector<TVariant>& keyValues, unsigned options);
    // The value of the one result field (null when nothing was found) ...
    TVariant LookupByKey(const std::string& keyNames, const std::vector<TVariant>& keyValues,
                         const std::string& resultNames);
    // ... or the values of several result fields (empty when nothing was found).
    std::vector<TVariant> LookupByKeyValues(const std::string& keyNames,
                                            const std::vector<TVariant>& keyValues,
                                            const std::string& resultNames);
    void PrepareKey(int slot, const std::string* names);
    void SetKeyValues(int slot, const std::string& values);
    int SearchView(int start, bool binary);
    bool IsSortPrefix(const std::string& names) const;

    // --- Filter
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool v);
    // A program that knows its whole query before the open (a filter set and switched on) sets this: the
    // open then keeps in the store only the records the filter lets into the view, testing each as the
    // image is read, so the rest never takes memory. The store holds that part of the table only: a
    // filter set later works on it alone. A filter that cannot be prepared or that may raise on a record,
    // and a filter handler, leave the whole table loaded, so that the open fails as it always did.
    bool LoadViewOnly() const { return loadViewOnly_; }
    void SetLoadViewOnly(bool v) { loadViewOnly_ = v; }
    // Key queries known before the open, which LoadViewOnly adds to the filter: the open keeps only the
    // records in the range that SetRangeFieldNames(names) and SetKeyRange(startValues, endValues) will
    // set after it, and only those that FindByFields(names, values) can reach. Neither sets the range or
    // searches: the caller still does both after the open, on what was kept. Names the key slots would
    // refuse leave the whole table loaded, as a filter that cannot be prepared does.
    void SetLoadRange(const std::string& names, const std::string& startValues, const std::string& endValues);
    void SetLoadFind(const std::string& names, const std::string& values);
    // Called before each load with the store being loaded: a program that reads only some records of the
    // table, and knows which before the open, sets the store's load query here (TTallyCursor::LoadQuery
    // and the rest). It takes the place of LoadViewOnly's query.
    std::function<void(TTallyCursor& store)> OnLoadQuery;
    bool FilterCaseInsensitive() const { return filterCaseInsensitive_; }
    void SetFilterCaseInsensitive(bool v) { filterCaseInsensitive_ = v; }
    void PrepareFilter();
    bool EvaluateFilter(const TTallyRecord& rec);
    void RebuildView(bool keepPosition);

    // --- Sort
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);
    unsigned SortOptions() const { return sortOptions_; }
    void SetSortOptions(unsigned opts);
    bool SortedMark() const { return sorted_; }
    // Drops the kept sort orders (they go by themselves when the store changes).
    void ForgetSortOrders();
    // Whether computed orders (and the sorts' work space) are kept for sorting again; a program that
    // sorts once turns this off and gets the leanest sort.
    void SetKeepSortOrders(bool keep);

    // --- Key ranges and filter search
    const std::string& RangeFieldNames() const { return rangeFieldNames_; }
    void SetRangeFieldNames(const std::string& names);
    void SetKeyRange(const std::string& startValues, const std::string& endValues);
    void CancelKeyRange();
    bool RangeActive() const { return rangeActive_; }
    bool FindByFilter(bool restart, bool forward);
    bool FindFirst() { return FindByFilter(true, true); }
    bool FindNext() { return FindByFilter(false, true); }
    bool FindPrior() { return FindByFilter(false, false); }
    bool FindLast() { return FindByFilter(true, false); }

    // --- Controls
    void DisableControls() { ++disableCount_; }
    void EnableControls();

    // The record that field objects read: current record, or the record being examined while filtering.
    const uint8_t* ActiveSlot() const;

    [[noreturn]] void Raise(std::string_view text) const;

  protected:
    // Fills store_ according to where the data comes from.
    virtual void LoadTable() = 0;
    // Loads an image held in `stream` into the store (creating it on first use).
    void LoadStore(TTallyStream& stream, bool rewind);
    // Loads the image in `data` (see TTallyCursor::LoadFromBuffer for `feed`).
    void LoadStore(const uint8_t* data, size_t size, const TImageFeed* feed);
    // Uses another dataset's store (clones).
    void ShareStore(TTallyDataset& source) { store_ = source.store_; }
    // The password a new store takes.
    virtual std::string StorePassword() const { return {}; }
    // Called when the dataset closes (a clone leaves its source).
    virtual void DoClose() {}
    // Whether the store stays after closing until the next open or destruction: a clone's is its
    // source's, which it uses only while open.
    virtual bool HoldsStoreWhenClosed() const { return true; }
    // Writes the table back when it has changes.
    virtual void SaveTable() = 0;
    // Whether posting checks UniqueFieldNames for duplicates.
    virtual bool ChecksKeyViolation() const { return false; }
    // Re-reads the store for Refresh; clones take their source's store again.
    virtual void ReloadTable() { LoadTable(); }
    // Every open dataset over this one's record store, each after the one whose store it shares (the
    // dataset that reads the store comes first). Without clones, this one alone.
    virtual std::vector<TTallyDataset*> StoreSharers() { return {this}; }
    // Whether the store holds changes not yet saved, committed or cancelled, by any dataset over it.
    bool StoreHasChanges();
    // Told when every change of the store was made final (takenBack false) or taken back.
    virtual void ChangesSettled(bool takenBack) { (void)takenBack; }
    void SetChangeCount(int n);
    // Before the store removes or reorders entries of its list: views over it that read that list copy
    // it first.
    void OwnSharersViews();
    // Closes without the clone check (destruction).
    void ForceClose();
    int clones_ = 0;

  private:
    friend class TTallyDataSource;
    friend class TTallyDataField;
    void AddSource(TTallyDataSource* s) { sources_.push_back(s); }
    void RemoveSource(TTallyDataSource* s);
    void Notify(TDataEvent e, bool centre = false);
    void CreateFields();
    // Makes view row `pos` current with the given flags, then notifies and runs AfterScroll.
    void ArriveAt(int pos, bool bof, bool eof, bool centre, TDataEvent event = TDataEvent::Scrolled);
    // BeforeScroll, then ArriveAt.
    void MoveTo(int pos, bool bof, bool eof, bool centre);
    void CheckActive() const;
    void CloseInternal(bool force);
    void ReleaseKeys();
    void ClearKeyRecord(TKeySlot& slot);
    void SetCompareByLength(const TKeySlot& slot);
    int ViewIndexOf(const TTallyRecord* rec) const;
    bool PassesRange(const TTallyRecord& rec) const;
    void SortView();
    void SortViewAfresh(); // computes (and keeps) the order of a view that is in store order
    // Orders the view from a kept order of a set holding it; false when none is kept.
    bool SortFromKnownOrder();
    struct TSortOrder;
    std::vector<std::shared_ptr<TSortOrder>> sortOrders_; // most recently used first
    bool keepSortOrders_ = true;
    int LocateIndex(const std::string& keyNames, const std::vector<TVariant>& keyValues, unsigned options);
    bool KeyMatches(const TTallyRecord& rec, const std::vector<TVariant>& keyValues, unsigned options);
    void NotifyViewRebuilt(const TTallyRecord* remembered, bool keepPosition);
    // Editing helpers (TallyEdit.cpp).
    void StartEditing(TDataSetState state);
    void FinishEditing();
    void ApplyDefaults();
    void PlaceInOrder(); // a new record posted at the end of the view
    bool KeyViolated(const uint8_t* slot, const TTallyRecord* self) const;
    void StoreChanged(); // the store's entries changed: cached views are stale
    // After the store's changes were committed or reverted: the view rebuilt (a pending edit stays
    // pending) and the change count back to that edit alone.
    void StoreSettled(bool takenBack);
    // After a post or delete: the other datasets over the store rebuild their views (the new record
    // shows, the deleted one goes, order and filter hold), each keeping its record and pending edit.
    void ShowToSharers();
    // The rebuild of RebuildView, leaving a pending edit or insert as it is.
    void RebuildViewAsIs(bool keepPosition);
    // Refresh of one dataset once its store's changes are saved: reads (or shares) the store again and
    // finds the record whose unique values were noted.
    void Reload(const std::string& unique);
    // A key slot's values as a TAB-separated text that SetKeyValues reads back.
    std::string KeyValuesText(const TKeySlot& slot) const;
    std::string UniqueValuesText();
    void CreateKeySlots();
    // Master-detail (TallyEdit.cpp).
    bool MasterLinkActive() const;
    void ApplyMasterRange(bool rebuild);
    void MasterChanged(const TDataChange& change);
    const std::string& RangeNamesInUse() const {
        return rangeFieldNames_.empty() && MasterLinkActive() ? masterFields_ : rangeFieldNames_;
    }

    // A temporary state (key editing, filtering), left again on every way out with no record examined.
    class TStateScope {
      public:
        TStateScope(TTallyDataset& ds, TDataSetState temp) : ds_(ds), saved_(ds.state_) { ds.state_ = temp; }
        ~TStateScope() {
            ds_.filterRecord_ = nullptr;
            ds_.state_ = saved_;
        }
        TStateScope(const TStateScope&) = delete;
        TStateScope& operator=(const TStateScope&) = delete;

      private:
        TTallyDataset& ds_;
        TDataSetState saved_;
    };
    // Sets the store's load query for LoadViewOnly, or clears it when the whole table is to be loaded.
    void SetViewLoadQuery(TTallyCursor& store);
    bool loadViewOnly_ = false;
    struct TLoadKeys {
        bool Range = false;
        std::string RangeNames, RangeStart, RangeEnd;
        bool Find = false;
        std::string FindNames, FindValues;
    };
    TLoadKeys loadKeys_;
    // Asks OnFilterRecord about one record; the field objects read that record meanwhile.
    bool AcceptedByHandler(const TTallyRecord* rec);

    // Everything the content and order of the record view depend on. A rebuild whose inputs equal
    // those of the last complete rebuild would produce the same view, so it only repositions: setting
    // Filter and then Filtered, as a page does on every keystroke, then costs one pass, not two.
    struct TViewInputs {
        const TTallyCursor* Store = nullptr;
        uint64_t StoreChanges = 0;
        uint64_t Gen = 0;
        bool UseFilter = false;
        std::string FilterText;
        bool FilterCaseInsensitive = false;
        bool Range = false;
        std::vector<uint8_t> RangeStart, RangeEnd;
        std::vector<const TTallyField*> StartFields, EndFields, IndexFields;
        int StartCount = 0, EndCount = 0;
        unsigned SortOptions = 0;
        std::vector<uint8_t> CompareByLength;
        bool MasterEmpty = false;
        bool operator==(const TViewInputs&) const = default;
    };
    TViewInputs CurrentViewInputs(bool useFilter) const;
    // Whether the filter now in force keeps only records the last one kept, all else equal.
    bool NarrowsLastFilter(const TViewInputs& last, const TViewInputs& now) const;
    std::optional<TViewInputs> builtFrom_;
    uint64_t inputsGen_ = 0; // bumped when the store is loaded or the format settings change

    // A filter literal converted once per preparation into the left field's stored form.
    struct TPreparedLiteral {
        std::vector<uint8_t> Value;
        const TTallyField* Field = nullptr;
    };
    std::vector<std::unique_ptr<TPreparedLiteral>> literals_;
    TTallyArena literalValues_; // heap values of the literals, cleared with them

    std::string name_;
    TDataSetState state_ = dsInactive;
    bool readOnly_ = false;
    bool partialOpen_ = false;
    TFormatSettings fs_;

  protected:
    std::shared_ptr<TTallyCursor> store_;

  private:
    std::vector<std::unique_ptr<TTallyDataField>> fields_;
    TRecordView view_;
    mutable std::vector<int> viewIndex_; // record Seq -> view index, built on demand
    mutable bool viewIndexValid_ = false;
    int pos_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    const TTallyRecord* filterRecord_ = nullptr; // the record examined in dsFilter
    std::vector<TKeySlot> keys_;                 // 0 index, 1 search, 2 range start, 3 range end
    bool sorted_ = false;
    bool opening_ = false;

    std::string filterText_;
    bool filtered_ = false;
    bool filterCaseInsensitive_ = false;
    TTallyConditions conditions_;

    std::string indexFieldNames_;
    unsigned sortOptions_ = 0;
    std::string rangeFieldNames_;
    bool rangeActive_ = false;

    std::vector<TTallyDataSource*> sources_;
    int disableCount_ = 0;
    bool pendingNotify_ = false;

    // Editing: the record being edited or inserted, whose heap values the buffer owns.
    std::vector<uint8_t> editBuf_;
    TTallyArena editArena_; // heap values set while editing; Post copies them into the store
    TTallyRecord* editRec_ = nullptr;
    int changeCount_ = 0;
    std::string uniqueFieldNames_;
    unsigned saveOptions_ = 0;
    TTallyDatabase* database_ = nullptr;

    // Master-detail: the user's data source, and our own link that hears the master's moves.
    TTallyDataSource* masterSource_ = nullptr;
    std::unique_ptr<TTallyDataSource> masterLink_;
    std::string masterFields_;
    bool masterEmpty_ = false;
    bool masterRange_ = false;
};

class TTallyTable : public TTallyDataset {
  public:
    explicit TTallyTable(std::string name = {});
    ~TTallyTable() override;

    const std::string& TableName() const { return tableName_; }
    void SetTableName(const std::string& n); // closes; lmFile when not empty, lmClear when empty
    TLoadMode LoadMode() const { return loadMode_; }
    void SetLoadMode(TLoadMode m);
    const std::string& Password() const;
    // Swaps the old password for the new one in the session's password list as well.
    void SetPassword(const std::string& p);
    std::vector<TTallyFieldDef>& FieldDefs() { return fieldDefs_; }
    void SetLoadStream(TTallyStream* s) { loadStream_ = s; } // for lmStream; not owned
    void SetCloneSource(TTallyTable* src);
    TTallyTable* CloneSource() const { return cloneSource_; }
    // TableName, or the database's path followed by TableName when a database is attached and the
    // name has no directory part.
    std::string FullTableName() const;
    bool CheckKeyViolation() const { return checkKeyViolation_; }
    void SetCheckKeyViolation(bool v) { checkKeyViolation_ = v; }
    void SetDatabase(TTallyDatabase* db) override;
    void CancelChanges() override;
    void CommitChanges() override;

  protected:
    void LoadTable() override;
    void SaveTable() override;
    void ReloadTable() override;
    std::vector<TTallyDataset*> StoreSharers() override;
    void ChangesSettled(bool takenBack) override;
    bool ChecksKeyViolation() const override { return checkKeyViolation_; }
    std::string StorePassword() const override { return password_; }
    void DoClose() override;
    bool HoldsStoreWhenClosed() const override { return loadMode_ != lmClone; }

  private:
    std::string tableName_;
    TLoadMode loadMode_ = lmClear;
    std::string password_;
    // The password of the image the store was read from or last written to: a store password that
    // differs from it is a change to save.
    std::string writtenPassword_;
    std::vector<TTallyFieldDef> fieldDefs_;
    TTallyStream* loadStream_ = nullptr;
    TTallyTable* cloneSource_ = nullptr;
    std::vector<TTallyTable*> openClones_; // clones using this table's store
    void CloseClones();                    // every open clone below this table, deepest first
    bool checkKeyViolation_ = false;
    void LeaveChangedList();
    bool PasswordChanged() const;
    void SwapSessionPassword(const std::string& p); // password_ and the session's list
};

} // namespace tally
