// CSV rows straight from record slots: plain cells copied eight bytes at a time, the rest quoted.
#include "exchange/RowText.h"

#include "engine/TallyTbl.h"
#include "engine/Win1252.h"
#include "exchange/CellValues.h"
#include "exchange/Csv.h"
#include "exchange/TableIo.h"

namespace exchange {

using namespace tally;

namespace {

// Eight text bytes at a time. The masks have the top bit of each byte set where the byte is what is
// asked for; they are exact byte by byte, so a mask can be cut off at the end of a text.
constexpr uint64_t kOnes = 0x0101010101010101ull, kLows = 0x7F7F7F7F7F7F7F7Full, kHighs = ~kLows;

// Bytes that keep a cell from going out as it is: not ASCII, a separator, a quote or a line break.
inline uint64_t SpecialBytes(uint64_t w) {
    const uint64_t v = w & kLows; // seven bits each: adding kLows carries into no other byte
    auto equal = [v](char c) { return ~((v ^ (kOnes * static_cast<unsigned char>(c))) + kLows) & kHighs; };
    return (w & kHighs) | equal(',') | equal('"') | equal('\r') | equal('\n');
}

// Zero bytes.
inline uint64_t ZeroBytes(uint64_t w) {
    return ~((w & kLows) + kLows) & ~w & kHighs;
}

// The mask's bytes before byte `n` (n < 8).
inline uint64_t Below(uint64_t mask, size_t n) {
    return mask & ((uint64_t(1) << (8 * n)) - 1);
}

inline uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// n bytes (n < 8) in the low bytes of a word, the rest zero; nothing past them is read.
inline uint64_t LoadShort(const char* p, size_t n) {
    uint64_t w = 0;
    if (n & 4) {
        uint32_t x;
        std::memcpy(&x, p + (n & 3), 4);
        w = uint64_t(x) << (8 * (n & 3));
    }
    if (n & 2) {
        uint16_t x;
        std::memcpy(&x, p + (n & 1), 2);
        w |= uint64_t(x) << (8 * (n & 1));
    }
    if (n & 1) w |= static_cast<unsigned char>(p[0]);
    return w;
}

// Whether n bytes of text go into a cell as they are: plain ASCII without a separator, quote or line
// break, and no space at either end.
bool IsPlainCell(const char* p, size_t n) {
    if (n == 0) return true;
    if (p[0] == ' ' || p[n - 1] == ' ') return false;
    size_t k = 0;
    for (; k + 8 <= n; k += 8)
        if (SpecialBytes(Load8(p + k))) return false;
    return k == n || SpecialBytes(LoadShort(p + k, n - k)) == 0; // zeros are not special
}

// Appends a text value as a cell. Plain ASCII that needs no quotes, the common case, goes as it is;
// anything else through the UTF-8 conversion and the quoting rules.
void AppendTextCell(TRowText& out, const char* p, size_t n) {
    if (IsPlainCell(p, n)) {
        out.Append(p, n);
        return;
    }
    std::string cell;
    AppendCsvCell(cell, cp1252::ToUtf8(std::string_view(p, n)));
    out.Append(cell.data(), cell.size());
}

// Appends a short string's cell: the text ends at a zero or fills its room. Its bytes are copied, and
// its end found and its bytes checked, in one pass of eight bytes at a time over the room. The last
// bytes of the room come padded with zeros, which end the text where the room ends.
void AppendShortCell(TRowText& out, const char* p, size_t room) {
    char* d = out.Room(room + 8);
    uint64_t special = 0;
    size_t n = room;
    for (size_t k = 0; k < room; k += 8) {
        const uint64_t w = k + 8 <= room ? Load8(p + k) : LoadShort(p + k, room - k);
        std::memcpy(d + k, &w, 8);
        if (const uint64_t zero = ZeroBytes(w)) {
            const size_t at = size_t(__builtin_ctzll(zero)) / 8;
            special |= Below(SpecialBytes(w), at);
            n = k + at;
            break;
        }
        special |= SpecialBytes(w);
    }
    if (special == 0 && (n == 0 || (p[0] != ' ' && p[n - 1] != ' ')))
        out.Advance(n);
    else
        AppendTextCell(out, p, n);
}

} // namespace

// Appends one record's row with its closing LF; `recordNumber` names it in an error.
void AppendRecordRow(TRowText& out, const TTallyCursor& store, const uint8_t* slot, int recordNumber) {
    const std::vector<TTallyField>& fields = store.Fields();
    const size_t nf = fields.size();
    for (size_t c = 0; c < nf; ++c) {
        if (c) out.Append(',');
        const TTallyField& f = fields[c];
        if (f.FieldType == vftShortString) {
            AppendShortCell(out, reinterpret_cast<const char*>(slot + f.Offset), f.Size);
            continue;
        }
        if (f.FieldType == vftString) {
            const char* p = SlotText(slot + f.Offset);
            if (p) AppendTextCell(out, p, std::strlen(p));
            continue;
        }
        std::string cell;
        try {
            AppendCsvCell(cell, CellText(slot, f));
        } catch (const TToolError& e) {
            throw TToolError("record " + std::to_string(recordNumber) + ", field " + cp1252::ToUtf8(f.Name) +
                             ": " + e.what());
        }
        out.Append(cell.data(), cell.size());
    }
    out.Append('\n');
}

// Appends the header row: every field as "Name:Type".
void AppendHeader(std::string& out, const TTallyCursor& store) {
    std::vector<std::string> cells;
    for (const TTallyField& f : store.Fields())
        cells.push_back(cp1252::ToUtf8(f.Name) + ":" + TypeText(f));
    AppendCsvRow(out, cells);
}
} // namespace exchange
