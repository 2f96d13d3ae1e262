// The record store: field descriptors and record entries of one loaded table, and the table image
// reader and writer.
#pragma once
#include "engine/TallyArena.h"
#include "engine/TallySafeFile.h"
#include "engine/TallyTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tally {

// A memory stream: the image bytes and a read/write position.
struct TTallyStream {
    std::vector<uint8_t> Bytes;
    size_t Position = 0;
};

struct ImageWriter;

enum TTallySaveOption : unsigned { savAutoBackup = 1, savSlowMode = 2, savSortOnIndex = 4 };

// What a caller says about a new field when building a store by hand (tools, tests, lmClear).
struct TTallyFieldDef {
    std::string Name;
    char TypeChar = 's';   // the image's type character
    uint32_t Length = 100; // for 's' only; short strings take it from TypeChar
    std::string Qualifier = "XXX";
    std::string DefaultValue;
    std::string ExtraText;
};

// A field definition by name, type character and (for 's') declared length.
inline TTallyFieldDef FieldDef(std::string name, char typeChar, uint32_t length = 100) {
    TTallyFieldDef d;
    d.Name = std::move(name);
    d.TypeChar = typeChar;
    d.Length = length;
    return d;
}

// Largest text a vftString value may hold in an image.
inline constexpr uint32_t kMaxStoredText = 8191;

// Brings an image's bytes in while it is read front to back, through a window that moves along it.
// The window's bytes are the reader's to change in place (a protected image is deciphered there).
struct TImageFeed {
    // Makes the image's bytes from `keep` up to `upTo` readable; bytes before `keep` are never read
    // again. Returns where the byte at `keep` now is (the bytes after it moved with it) and sets
    // `ready` to where the readable bytes end, or returns nullptr with `why` set when they cannot be had.
    std::function<const uint8_t*(const uint8_t* keep, const uint8_t* upTo, const uint8_t*& ready,
                                 std::string& why)>
        Need;
};

class TTallyCursor {
  public:
    TTallyCursor();
    ~TTallyCursor();
    TTallyCursor(const TTallyCursor&) = delete;
    TTallyCursor& operator=(const TTallyCursor&) = delete;

    // The fields, their record layout and the records are set only by loading, DefineFields,
    // AppendRecord and the Store* calls, so every change to them passes through this class.
    const std::vector<TTallyField>& Fields() const { return fields_; }
    uint32_t RecordSize() const { return recordSize_; }
    const std::vector<TTallyRecord*>& Records() const { return records_; } // store order
    // The password the next load checks and a save would encrypt with.
    const std::string& Password() const { return password_; }
    void SetPassword(std::string password) { password_ = std::move(password); }
    // The first auto-increment field (-1 without one) and the highest value it holds after a load.
    int AutoIncField() const { return autoIncField_; }
    int32_t AutoIncCounter() const { return autoIncCounter_; }
    // Right-justified key fields of text kinds order shorter values first (set by the dataset's keys).
    void SetCompareByLength(int field, bool byLength) {
        fields_[static_cast<size_t>(field)].CompareByLength = byLength;
    }

    std::string Description; // the field description text as read or last built
    std::string TableComment;
    std::array<uint8_t, 40> KeyBlock{};
    bool Protected = false;
    bool PartialOpen = false;

    // Called for every record read; clearing `accept` drops the record.
    std::function<void(TTallyRecord& record, bool& accept)> LoadRecordFilter;
    // A query known before the load: called for every record read, before LoadRecordFilter; false drops
    // the record. Unlike LoadRecordFilter it changes nothing about the image's checks: the image must
    // still hold every record it declares, and failures name records by their place in the image.
    std::function<bool(const TTallyRecord& record)> LoadQuery;
    // Called once the fields are read, before the first record: which fields LoadQuery reads, one flag
    // per field. The records it is handed then hold those values only (the others are zero); the
    // records it keeps are whole. Unset, or a list of another length: every field.
    std::function<std::vector<bool>()> LoadQueryFields;
    // A condition LoadQuery sets on one text field (a short or heap string), which the reader tests on
    // the image's own bytes before it builds the record: the text begins with Text, each character
    // compared through the upper-case table (Text is upper-cased and holds no zero), or, with Whole, is
    // Text byte for byte up to its first zero (an absent value has no text: only an empty Text fits it).
    // With Accepts, the condition is that Accepts takes the text the built value would hold (up to its
    // first zero; empty for an absent value), and Text and Whole play no part.
    struct TTextTest {
        size_t Field = 0;
        std::string Text;
        bool Whole = false;
        std::function<bool(std::string_view text)> Accepts;
    };
    // Called after LoadQueryFields: conditions every record LoadQuery accepts meets. A record that fails
    // one is dropped unbuilt, exactly as if LoadQuery had refused it.
    std::function<std::vector<TTextTest>()> LoadQueryTests;
    // With this set a load reads and checks every record as always but builds and keeps none of them
    // (LoadQuery is not asked): RecordsRead() counts them.
    bool LoadCheckOnly = false;
    // Records the last load read from the image, kept or dropped.
    size_t RecordsRead() const { return recordsRead_; }
    // Whole percentages while reading and writing records (only changes are reported, never 0).
    std::function<void(int percent)> OnProgress;
    // Releases a record's UserData when the record goes.
    std::function<void(void* userData)> OnDestroyRecordData;
    // The application's pointer for an entry (null when none), released through OnDestroyRecordData
    // when the entry goes. Setting another one does not release the old one.
    void* UserData(const TTallyRecord& rec) const;
    void SetUserData(const TTallyRecord& rec, void* userData);

    // Reads an image from the stream's position. On failure the store is cleared and `reason` says why;
    // with PartialOpen a damaged record area keeps what was read, returns true and sets `reason`.
    bool LoadFromStream(TTallyStream& stream, std::string& reason);
    bool LoadFromBuffer(const uint8_t* data, size_t size, std::string& reason);
    // The same over an image that is brought in as the reading goes (a table file): `data` is where
    // the feed's window starts and `size` the whole image's size; only what the feed has made ready
    // may be read.
    bool LoadFromBuffer(const uint8_t* data, size_t size, std::string& reason, const TImageFeed* feed);
    // Writes the image at the stream's position; returns ImageLength and leaves the stream after it.
    // Raises ETallyError when the store cannot be written as an image (a password, a description too
    // long to read back).
    size_t SaveToStream(TTallyStream& stream);
    // Writes the whole image to a file; false with a reason when the file cannot be written.
    bool SaveToFile(const std::string& fileName, unsigned saveOptions, bool caseInsensitive,
                    const std::string& indexFieldNames, std::string& reason);

    // Empties the store (fields, records, comment, password).
    void Clear();
    // Descriptor index by name, compared without regard to case; -1 when absent.
    int FindField(std::string_view name) const;

    // Building a store by hand: set the fields, then append zero-filled records and store values.
    void DefineFields(const std::vector<TTallyFieldDef>& defs);
    TTallyRecord* AppendRecord();
    void ReserveRecords(size_t count) { records_.reserve(count); }       // room for that many entries
    void StoreText(TTallyRecord& rec, int field, std::string_view text); // short string or heap string
    void StoreBlob(TTallyRecord& rec, int field, const void* bytes, uint32_t length);
    // A value from text read with the format settings (BLOB and graphic fields stay empty).
    void StoreParsed(TTallyRecord& rec, int field, std::string_view text, const TFormatSettings& fs);
    template <class T> void StoreNumber(TTallyRecord& rec, int field, T value) {
        ++changes_;
        WriteAt<T>(rec.Data + fields_[static_cast<size_t>(field)].Offset, value);
    }

    size_t MemoryUsed() const; // bytes held for records and their values

    // Counts changes of the records and their values made through the store; whoever changes them
    // another way calls NoteChange, so that orders computed from them are not used again.
    uint64_t Changes() const { return changes_; }
    void NoteChange() { ++changes_; }
    // Every record's Seq is below this.
    uint32_t SeqLimit() const { return nextSeq_; }

    // --- Editing (every change of an entry goes through these)
    // Copies a slot into `buffer` (RecordSize bytes); its heap values stay the store's, valid while the
    // store lives, and are never written through.
    void CopySlotOut(const uint8_t* slot, uint8_t* buffer) const;
    // The auto-increment counter moved on by one: the value of a new record.
    int32_t NextAutoInc() { return ++autoIncCounter_; }
    // Stores an edited copy into the entry (heap values copied in).
    void StoreSlot(TTallyRecord& rec, const uint8_t* buffer);
    // Keeps the entry's values as they were before its first change.
    void TakeBackup(TTallyRecord& rec);
    void DropBackup(TTallyRecord& rec);
    // The copy TakeBackup made (RecordSize bytes), or null.
    const uint8_t* Backup(const TTallyRecord& rec) const;
    // A new zero-filled entry at the end of the store, status rsInserted.
    TTallyRecord* NewRecord();
    // False with "Record has been deleted" or "Record is not found" for an entry that cannot change.
    bool CheckEditable(const TTallyRecord& rec, std::string& reason) const;
    // Marks the entry deleted; an inserted entry is purged and leaves the store at once.
    bool DeleteRecord(TTallyRecord& rec, std::string& reason);
    // Every entry back as it was: backups restored, inserted entries purged.
    void RevertChanges();
    // Every change final: deleted entries purged, backups dropped.
    void CommitChanges();
    // The bytes the entry takes in an image: its size map and its values as the writer puts them.
    uint32_t StoredSizeOf(const TTallyRecord& rec) const;
    // Whether any entry is marked deleted (and so left out of every view).
    bool HasDeleted() const { return deleted_ > 0; }

  private:
    friend class TTallyImageWriter;
    // Appends the image of one record; its stored size.
    size_t PutRecord(ImageWriter& w, const TTallyRecord& rec) const;
    void Purge(TTallyRecord& rec);
    void RemovePurged();
    // Descriptors from a description text; false with the reason on a malformed entry.
    bool ParseDescription(std::string_view text, int32_t fieldCount, std::string& reason);
    std::string BuildDescription() const;
    // The description to write, or false with the reason when the reader would refuse it or read back
    // other fields.
    bool WritableDescription(std::string& description, std::string& reason) const;
    void FreeRecords();
    // Releases and forgets an entry's user data.
    void ReleaseUserData(const TTallyRecord& rec);

    std::vector<TTallyField> fields_;
    uint32_t recordSize_ = 0;
    std::vector<TTallyRecord*> records_;
    std::string password_;
    int autoIncField_ = -1;
    int32_t autoIncCounter_ = 0;
    TTallyArena arena_; // owns every slot and heap value of the records
    // Beside the entries rather than in them: the few that have a backup or user data.
    std::unordered_map<const TTallyRecord*, uint8_t*> backups_;
    std::unordered_map<const TTallyRecord*, void*> userData_;
    uint32_t nextSeq_ = 0;
    uint64_t changes_ = 0;
    size_t deleted_ = 0; // entries marked rsDeleted
    size_t recordsRead_ = 0;
};

// Writes a table image to a file a record at a time, so a table of any size takes constant memory:
// Begin with a store holding the fields and comment, Add each record (of that store), then Commit. The
// file takes the place of the old one only when Commit succeeds; until then, or when the writer goes
// without a Commit, the old file stays as it was.
class TTallyImageWriter {
  public:
    TTallyImageWriter() = default;
    ~TTallyImageWriter();
    TTallyImageWriter(const TTallyImageWriter&) = delete;
    TTallyImageWriter& operator=(const TTallyImageWriter&) = delete;

    bool Begin(TTallyCursor& store, const std::string& fileName, std::string& reason);
    bool Add(const TTallyRecord& rec, std::string& reason);
    bool Commit(std::string& reason);

  private:
    static constexpr size_t kFlushAt = size_t(1) << 20;
    bool Flush(std::string& reason);
    TTallyCursor* store_ = nullptr;
    std::string fileName_;
    TTallySafeFile file_;
    std::vector<uint8_t> buffer_;
    size_t used_ = 0; // bytes of buffer_ not yet written
    size_t written_ = 0;
    size_t count_ = 0;
};

// Field layout for a type character: type code, slot size and declared length. False for an unknown one.
bool FieldTypeFromChar(char typeChar, uint32_t declaredLength, TTallyFieldType& type, uint32_t& size,
                       uint32_t& length);

// The image of an empty table ("S", no records) with the given fields, as load mode lmClear reads it.
std::vector<uint8_t> BuildEmptyImage(const std::vector<TTallyFieldDef>& defs);

} // namespace tally
