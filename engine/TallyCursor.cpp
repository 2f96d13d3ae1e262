// The record store: descriptors, record entries and building a store by hand. The image reader and
// writer live in TallyCursorRead.cpp and TallyCursorWrite.cpp.
#include "engine/TallyCursor.h"
#include "engine/TallyValues.h"

#include "engine/Win1252.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tally {

namespace {
// Largest text a vftString value may hold in an image.
constexpr uint32_t kMaxHeapText = 8191;
} // namespace

// Gives the type character the description shows for a field. A set TypeChar wins. Otherwise a
// short string encodes its length as a digit, or as a letter from 'A' for ten and up: Length 12
// gives 'A' + 2 = 'C'. Other kinds are looked up by their enum value, and values past vftGraphic
// give '?'.
static char TypeCharOf(const TTallyField& f) {
    if (f.TypeChar != 0) return f.TypeChar;
    static constexpr char kChars[] = "?lieb"
                                     "fcdvt"
                                     "a?s"
                                     "omrg";
    if (f.FieldType == vftShortString) return char(f.Length < 10 ? '0' + f.Length : 'A' + (f.Length - 10));
    return f.FieldType <= vftGraphic ? kChars[f.FieldType] : '?';
}

// Fixed kinds get a set slot size. Heap kinds get a pointer-sized slot, or kBlobSize for BLOB
// kinds. Inline short strings take one byte more than their length, for the terminator: 'C' gives
// length 12 and size 13. On false, type and size are left untouched, but length is already zeroed.
bool FieldTypeFromChar(char typeChar, uint32_t declaredLength, TTallyFieldType& type, uint32_t& size,
                       uint32_t& length) {
    length = 0;
    switch (typeChar) {
    case 'l':
        type = vftSmallInt;
        size = 2;
        return true;
    case 'i':
        type = vftInteger;
        size = 4;
        return true;
    case 'e':
        type = vftLargeInt;
        size = 8;
        return true;
    case 'b':
        type = vftBoolean;
        size = 2;
        return true;
    case 'f':
        type = vftFloat;
        size = 8;
        return true;
    case 'c':
        type = vftCurrency;
        size = 8;
        return true;
    case 'd':
        type = vftDate;
        size = 4;
        return true;
    case 'v':
        type = vftTime;
        size = 4;
        return true;
    case 't':
        type = vftDateTime;
        size = 8;
        return true;
    case 'a':
        type = vftAutoInc;
        size = 4;
        return true;
    case 'o':
        type = vftBlob;
        size = kBlobSize;
        return true;
    case 'm':
        type = vftMemo;
        size = kBlobSize;
        return true;
    case 'r':
        type = vftFmtMemo;
        size = kBlobSize;
        return true;
    case 'g':
        type = vftGraphic;
        size = kBlobSize;
        return true;
    case 's':
        // Short declared lengths are inline strings; an "s" field of that length is outside the format.
        if (declaredLength <= kMaxShortString) return false;
        type = vftString;
        size = kPtrSize;
        length = declaredLength;
        return true;
    default:
        break;
    }
    // Digits and capital letters follow the same length code that TypeCharOf writes, so a
    // description read back rebuilds the same short string.
    if (typeChar >= '0' && typeChar <= '9') {
        length = uint32_t(typeChar - '0');
    } else if (typeChar >= 'A' && typeChar <= 'Z') {
        length = uint32_t(typeChar - 'A' + 10);
    } else {
        return false;
    }
    type = vftShortString;
    size = length + 1;
    return true;
}

TTallyCursor::TTallyCursor() = default;

TTallyCursor::~TTallyCursor() {
    FreeRecords();
}

// User data is released while the entries still exist, because ReleaseUserData finds it by entry
// pointer. Only then does the arena drop the slots and heap values. The changes_ bump marks every
// order computed from the old records as stale.
void TTallyCursor::FreeRecords() {
    ++changes_;
    // In store order, as the entries go.
    if (!userData_.empty()) {
        for (TTallyRecord* r : records_)
            ReleaseUserData(*r);
        userData_.clear();
    }
    backups_.clear();
    deleted_ = 0;
    records_.clear();
    records_.shrink_to_fit();
    arena_.Clear();
    nextSeq_ = 0;
    recordsRead_ = 0;
}

// Callbacks, PartialOpen and LoadCheckOnly survive; only the table's content and key state are
// reset.
void TTallyCursor::Clear() {
    FreeRecords();
    fields_.clear();
    recordSize_ = 0;
    Description.clear();
    TableComment.clear();
    password_.clear();
    KeyBlock.fill(0);
    Protected = false;
    autoIncField_ = -1;
    autoIncCounter_ = 0;
}

// Names of different length are skipped before any byte is compared. Bytes are compared through
// the cp1252 upper-case table, and with duplicate names the first index is returned.
int TTallyCursor::FindField(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i) {
        const std::string& f = fields_[i].Name;
        if (f.size() != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < f.size() && same; ++k)
            same = cp1252::Upper(uint8_t(f[k])) == cp1252::Upper(uint8_t(name[k]));
        if (same) return int(i);
    }
    return -1;
}

// The new fields are built in a local vector, so an unknown type character or an oversized slot
// throws before Clear. In that case the store keeps its old fields and records. Offsets are packed
// with no alignment: fields 'i', 'l', 'e' land at 0, 4 and 6, and the slot size is 14.
void TTallyCursor::DefineFields(const std::vector<TTallyFieldDef>& defs) {
    std::vector<TTallyField> fields;
    int autoInc = -1;
    uint32_t offset = 0;
    for (const TTallyFieldDef& d : defs) {
        TTallyField f;
        f.Name = d.Name; // blanks stay until the image is written
        f.Qualifier = d.Qualifier;
        f.DefaultValue = d.DefaultValue;
        f.ExtraText = d.ExtraText;
        char tc = d.TypeChar;
        // A short text declared as "s" is stored inline, as the format demands.
        if (tc == 's' && d.Length <= kMaxShortString)
            tc = char(d.Length < 10 ? '0' + d.Length : 'A' + (d.Length - 10));
        if (!FieldTypeFromChar(tc, d.Length, f.FieldType, f.Size, f.Length))
            throw std::invalid_argument("unknown field type character for field " + d.Name);
        f.TypeChar = tc;
        // The fixed numeric kinds start with CompareByLength set; SetCompareByLength may change it
        // later.
        f.CompareByLength = (tc == 'a' || tc == 'c' || tc == 'e' || tc == 'f' || tc == 'i' || tc == 'l');
        f.Offset = offset;
        offset += f.Size;
        if (f.FieldType == vftAutoInc && autoInc < 0) autoInc = int(fields.size());
        fields.push_back(std::move(f));
    }
    // The checks run before Clear, so a failing definition leaves the store as it was.
    if (offset >= 65536) throw std::invalid_argument("record slot of 65536 bytes or more");
    Clear();
    fields_ = std::move(fields);
    autoIncField_ = autoInc;
    recordSize_ = offset;
    Description = BuildDescription();
}

// The entry and its slot share one arena block, with the slot right after the entry. Seq grows by
// one per record and never repeats until FreeRecords resets it.
TTallyRecord* TTallyCursor::AppendRecord() {
    uint8_t* mem = arena_.Allocate(sizeof(TTallyRecord) + recordSize_);
    auto* rec = new (mem) TTallyRecord;
    rec->Data = mem + sizeof(TTallyRecord);
    rec->Seq = nextSeq_++;
    ++changes_;
    records_.push_back(rec);
    return rec;
}

void TTallyCursor::StoreText(TTallyRecord& rec, int field, std::string_view text) {
    const TTallyField& f = fields_.at(size_t(field));
    uint8_t* value = rec.Data + f.Offset;
    ++changes_;
    if (f.FieldType == vftShortString) {
        // The whole slot is zeroed before the copy. Since Size is Length + 1, even a text cut at
        // Length keeps its zero terminator.
        size_t n = std::min<size_t>(text.size(), f.Length);
        std::memset(value, 0, f.Size);
        std::memcpy(value, text.data(), n);
    } else if (f.FieldType == vftString) {
        // The old heap text is not freed; it stays in the arena until the store is cleared, so
        // backups that point to it stay valid.
        size_t n = std::min<size_t>(text.size(), std::min(f.Length, kMaxHeapText));
        uint8_t* buf = arena_.Allocate(n + 1);
        std::memcpy(buf, text.data(), n);
        WriteAt<const char*>(value, reinterpret_cast<const char*>(buf));
    } else if (IsBlobKind(f.FieldType)) {
        StoreBlob(rec, field, text.data(), uint32_t(text.size()));
    } else {
        throw std::invalid_argument("StoreText on a field that holds no text: " + f.Name);
    }
}

void TTallyCursor::StoreBlob(TTallyRecord& rec, int field, const void* bytes, uint32_t length) {
    const TTallyField& f = fields_.at(size_t(field));
    if (!IsBlobKind(f.FieldType))
        throw std::invalid_argument("StoreBlob on a field that is no BLOB: " + f.Name);
    ++changes_;
    uint8_t* value = rec.Data + f.Offset;
    uint8_t* buf = nullptr;
    // An empty BLOB is stored as a null pointer with length 0, and no arena bytes are taken.
    if (length > 0) {
        buf = arena_.Allocate(length);
        std::memcpy(buf, bytes, length);
    }
    WriteAt<const uint8_t*>(value, buf);
    WriteAt<uint32_t>(value + kPtrSize, length);
}

void TTallyCursor::StoreParsed(TTallyRecord& rec, int field, std::string_view text,
                               const TFormatSettings& fs) {
    ++changes_;
    const TTallyField& f = fields_.at(size_t(field));
    ParseValue(rec.Data + f.Offset, text, f, fs, arena_);
}

// Counts capacities, not sizes. The backup and user-data maps and the field name strings are not
// included.
size_t TTallyCursor::MemoryUsed() const {
    return arena_.BytesReserved() + records_.capacity() * sizeof(TTallyRecord*) +
           fields_.capacity() * sizeof(TTallyField);
}

// This is the text ParseDescription reads: it splits each entry at the first blank, which is why
// blanks in names become underscores. Field "Net Sum", qualifier XXX, type 'i' gives "XXX.Net Sum"
// written as "XXX.Net_Sum i\x12". Both tildes are written whenever either text is set, because the
// reader treats a lone tilde's remainder as ExtraText.
std::string TTallyCursor::BuildDescription() const {
    std::string d;
    for (const TTallyField& f : fields_) {
        d += f.Qualifier;
        d += '.';
        for (char c : f.Name)
            d += c == ' ' ? '_' : c;
        d += ' ';
        d += TypeCharOf(f);
        if (f.FieldType == vftString) d += std::to_string(f.Length);
        if (!f.DefaultValue.empty() || !f.ExtraText.empty()) {
            d += '~';
            d += f.DefaultValue;
            d += '~';
            d += f.ExtraText;
        }
        d += '\x12';
    }
    d += '\x14';
    return d;
}

// Saves a store with fields and no records, then moves the stream's bytes out.
std::vector<uint8_t> BuildEmptyImage(const std::vector<TTallyFieldDef>& defs) {
    TTallyCursor c;
    c.DefineFields(defs);
    TTallyStream s;
    c.SaveToStream(s);
    return std::move(s.Bytes);
}

} // namespace tally
