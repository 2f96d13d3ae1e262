// The engine's basic types: field type codes, field descriptors, record entries and locale settings.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace tally {

// Type codes as stored in TTallyField::FieldType (the numbering is part of the image format).
enum TTallyFieldType : uint8_t {
    vftUnknown = 0,
    vftSmallInt = 1,
    vftInteger = 2,
    vftLargeInt = 3,
    vftBoolean = 4,
    vftFloat = 5,
    vftCurrency = 6,
    vftDate = 7,
    vftTime = 8,
    vftDateTime = 9,
    vftAutoInc = 10,
    vftShortString = 11,
    vftString = 12,
    vftBlob = 13,
    vftMemo = 14,
    vftFmtMemo = 15,
    vftGraphic = 16,
};

inline bool IsBlobKind(TTallyFieldType t) {
    return t >= vftBlob && t <= vftGraphic;
}
inline bool IsHeapKind(TTallyFieldType t) {
    return t >= vftString && t <= vftGraphic;
}

// In-memory widths of the reference kinds: a pointer, and for BLOB kinds the pointer and a 32-bit length.
inline constexpr uint32_t kPtrSize = sizeof(void*);
inline constexpr uint32_t kBlobSize = sizeof(void*) + 4;
// Declared lengths up to this are short strings held inline; longer ones are heap strings.
inline constexpr uint32_t kMaxShortString = 35;

// One column of a table: what the field description of an image says about it.
struct TTallyField {
    std::string Name;
    std::string Qualifier = "XXX";
    TTallyFieldType FieldType = vftUnknown;
    char TypeChar = 0;   // the image's type character ('s', 'i', '9', ...)
    uint32_t Size = 0;   // bytes in the record slot
    uint32_t Length = 0; // declared length of text fields, 0 otherwise
    uint32_t Offset = 0; // position of the value in the slot
    uint8_t CompareByLength = 0;
    std::string DefaultValue;
    std::string ExtraText;
};

enum TRecordStatus : uint8_t { rsUnchanged, rsModified, rsInserted, rsDeleted, rsPurged };

// One record of the store. Data points at RecordSize bytes, each value at its field's Offset. What else
// is known of an entry the store keeps or works out (TTallyCursor::Backup, UserData, StoredSizeOf):
// almost no entry has a backup or user data, its size in an image follows from its values, and a table
// holds millions of entries. Packed: a loaded entry's slot follows its 13 bytes directly, and loaded
// records lie back to back on no particular boundary, where padding would cost bytes on every record;
// the packed type makes the compiler read the members from any address.
struct [[gnu::packed]] TTallyRecord {
    uint8_t* Data = nullptr;
    uint32_t Seq = 0; // load sequence: a fixed order between records for bookmark comparison
    TRecordStatus Status = rsUnchanged;
};

// Locale settings handed in by the application; the engine itself never reads a locale.
// Date/time formats use the letters d, dd, m, mm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz and "AM/PM" /
// "am/pm".
struct TFormatSettings {
    char DecimalSeparator = '.';
    std::string ShortDateFormat = "yyyy-mm-dd";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string CollationLocale = "en_US"; // ICU locale for case-insensitive comparison
};

// Unaligned access to values inside a slot.
template <class T> inline T ReadAt(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T> inline void WriteAt(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// Asks the processor for a record ahead of reading it: its entry, its slot (which follows the entry in
// a loaded store) and the first bytes after the slot, where a loaded record keeps its heap texts. A loop
// that walks records in an order unrelated to where they lie (a sorted view) would otherwise wait for
// memory once per record. The lines are counted from the one the entry starts in: entries are not
// aligned to lines, and a span measured from the entry itself would leave a record's last line out.
inline void PrefetchRecord(const TTallyRecord* rec, uint32_t recordSize) {
    constexpr uintptr_t line = 64;
    const auto p = reinterpret_cast<uintptr_t>(rec);
    const uintptr_t end = p + std::min<uintptr_t>(sizeof(TTallyRecord) + recordSize + 32, 512);
    for (uintptr_t at = p & ~(line - 1); at < end; at += line)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

inline const char* SlotText(const uint8_t* value) {
    return ReadAt<const char*>(value);
}
inline uint32_t SlotBlobLength(const uint8_t* value) {
    return ReadAt<uint32_t>(value + kPtrSize);
}

} // namespace tally
