// The table tool's file operations: info, CSV import and CSV export.
#include "exchange/TableIo.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyImageFile.h"
#include "engine/TallyTbl.h"
#include "engine/TallyWriteTarget.h"
#include "engine/Win1252.h"
#include "exchange/Csv.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace exchange {

using namespace tally;

namespace {
using TInput = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Opens an input file; what is not a regular file is refused by name. The open itself does not
// block, so a pipe put in the file's place after the first look cannot hold the tool either.
TInput OpenInput(const std::string& fileName) {
    if (std::string why = NotAFileReason(fileName); !why.empty()) throw TToolError(why);
    struct stat st {};
    const int fd = OpenRegularFile(fileName, st);
    if (fd < 0 && st.st_mode == 0) throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    if (fd < 0)
        throw TToolError(fileName + (S_ISDIR(st.st_mode) ? " is a directory" : " is not a regular file"));
    TInput in(::fdopen(fd, "rb"), &std::fclose);
    if (!in) {
        ::close(fd);
        throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    }
    return in;
}
} // namespace

std::string ReadWholeFile(const std::string& fileName) {
    TInput in = OpenInput(fileName);
    std::string data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0)
        data.append(buffer, n);
    if (std::ferror(in.get())) throw TToolError(Fmt(msg::ErrorOpeningFile, fileName));
    return data;
}

std::string ReadTextFile(const std::string& fileName) {
    std::string text = ReadWholeFile(fileName);
    if (const char* encoding = ForeignEncoding(text))
        throw TToolError(fileName + " is " + encoding + ", not UTF-8");
    return text;
}

// An engine message that names the file, once.
static std::string NamingFile(const std::string& fileName, const std::string& message) {
    if (message.find(fileName) != std::string::npos) return message;
    return fileName + ": " + message;
}

// The writer's reason, naming the file once.
static std::string WriteError(const std::string& fileName, const std::string& reason) {
    if (reason.find(fileName) != std::string::npos) return reason;
    return "Error writing " + fileName + ": " + reason;
}

void SaveStore(TTallyCursor& store, const std::string& fileName) {
    std::string reason;
    if (!store.SaveToFile(fileName, 0, false, std::string(), reason))
        throw TToolError(WriteError(fileName, reason));
}

namespace {
// Loads a table file straight into a store, reading it as the program does; throws the engine's text
// when it cannot.
void LoadImage(const std::string& fileName, const std::string& password, TTallyCursor& store) {
    if (std::string why = NotAFileReason(fileName); !why.empty()) throw TToolError(why);
    store.SetPassword(password);
    TTallyImageFile image;
    std::string reason;
    try {
        if (!image.Open(fileName, reason)) throw TToolError(Fmt(msg::CannotOpenFile, fileName) + reason);
        const TImageFeed feed = image.Feed();
        if (!store.LoadFromBuffer(image.Data(), image.Size(), reason, &feed))
            throw TToolError(NamingFile(fileName, msg::ErrorOpeningTable + reason));
    } catch (const std::bad_alloc&) {
        store.Clear();
        throw TToolError(NotEnoughMemoryToOpen(fileName, image.Size()));
    }
}
} // namespace

void SetTablePassword(const std::string& fileName, const std::string& currentPassword,
                      const std::string& newPassword) {
    TTallyCursor store;
    LoadImage(fileName, currentPassword, store);
    store.SetPassword(newPassword);
    SaveStore(store, fileName);
}

std::string DescribeTable(const std::string& fileName, const std::string& password) {
    TTallyCursor store;
    // Every record is read and checked, none is kept: the listing needs only their number.
    store.LoadQuery = [](const TTallyRecord&) { return false; };
    store.LoadQueryFields = [&store] { return std::vector<bool>(store.Fields().size(), false); };
    LoadImage(fileName, password, store);

    std::ostringstream os;
    // Names and texts from the file are shown, never echoed: an escape sequence in a comment or a field
    // name would act on the terminal.
    os << "File:        " << Shown(fileName) << '\n';
    os << "Marker:      " << (store.Protected ? 'P' : 'S') << '\n';
    os << "Protected:   " << (store.Protected ? "yes" : "no") << '\n';
    os << "Records:     " << store.RecordsRead() << '\n';
    os << "Fields:      " << store.Fields().size() << '\n';
    os << "Comment:" << (store.TableComment.empty() ? "" : "     ")
       << Shown(cp1252::ToUtf8(store.TableComment)) << '\n';

    // One row per field, columns padded to their widest entry so the listing lines up.
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"#", "Name", "Qualifier", "Type", "Kind", "Default", "Extra"});
    for (size_t k = 0; k < store.Fields().size(); ++k) {
        const TTallyField& f = store.Fields()[k];
        rows.push_back({std::to_string(k + 1), Shown(cp1252::ToUtf8(f.Name)),
                        Shown(cp1252::ToUtf8(f.Qualifier)), TypeText(f), FieldKindText(f),
                        Shown(cp1252::ToUtf8(f.DefaultValue)), Shown(cp1252::ToUtf8(f.ExtraText))});
    }
    std::vector<size_t> width(rows[0].size(), 0);
    for (const auto& r : rows)
        for (size_t c = 0; c < r.size(); ++c)
            width[c] = std::max(width[c], r[c].size());
    os << '\n';
    for (const auto& r : rows) {
        std::string line;
        for (size_t c = 0; c < r.size(); ++c) {
            line += r[c];
            if (c + 1 < r.size()) line.append(width[c] - r[c].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        os << line << '\n';
    }
    return os.str();
}

// The longest header line taken: the field description a table can hold, in UTF-8 and quoted.
constexpr size_t kMaxHeaderBytes = size_t(1) << 20;

// The longest CSV record the fields can take: each cell at its longest (a text of the most characters
// the field holds, three UTF-8 bytes each; a BLOB's base64; room to spare for a number), quoted, with
// its comma and the line break.
static size_t MaxRecordBytes(const std::vector<TTallyField>& fields) {
    constexpr size_t kBlob = 1073741823; // the longest BLOB a table holds
    size_t total = 2;
    for (const TTallyField& f : fields) {
        size_t cell = 1024;
        switch (f.FieldType) {
        case vftShortString:
            cell = 3 * size_t(f.Length);
            break;
        case vftString:
            cell = 3 * size_t(std::min(f.Length, kMaxHeapText));
            break;
        case vftMemo:
        case vftFmtMemo:
            cell = 3 * kBlob;
            break;
        case vftBlob:
        case vftGraphic:
            cell = (kBlob + 2) / 3 * 4;
            break;
        default:
            break;
        }
        total += cell + 3;
    }
    return total;
}

// `source` names the CSV in messages about its content (empty for a text held in memory).
static size_t ImportCsv(TCsvReader& csv, const std::string& source, const std::string& outFile,
                        const TImportOptions& options) {
    auto inCsv = [&source](const std::string& what) {
        return TToolError(source.empty() ? what : source + ": " + what);
    };
    if (const char* encoding = csv.Encoding())
        throw TToolError((source.empty() ? std::string("the CSV") : source) + " is " + encoding +
                         ", not UTF-8");
    TCsvRow header, row;
    std::string error;
    csv.SetRecordLimit(kMaxHeaderBytes);
    if (!csv.Next(header, error)) throw inCsv(error.empty() ? "the CSV has no header line" : error);

    std::vector<TTallyFieldDef> defs;
    for (const std::string& cell : header.Cells) {
        try {
            defs.push_back(ParseHeaderCell(cell));
        } catch (const TToolError& e) {
            throw inCsv("line " + std::to_string(header.Line) + ": " + e.what());
        }
        for (size_t k = 0; k + 1 < defs.size(); ++k)
            if (cp1252::UpperText(defs[k].Name) == cp1252::UpperText(defs.back().Name))
                throw inCsv("line " + std::to_string(header.Line) + ": field name \"" +
                            cell.substr(0, cell.rfind(':')) +
                            "\" appears twice (names are compared without regard to case)");
    }

    // Records are converted into a small store that is emptied every so often, and written as they
    // come: the import takes the same memory for any number of rows. The file is put in place only
    // when every row has converted.
    TTallyCursor store;
    store.DefineFields(defs);
    if (!options.Comment.empty()) {
        std::string problem;
        if (!Utf8ToCp1252(options.Comment, store.TableComment, problem))
            throw TToolError("comment: " + problem);
        if (store.TableComment.size() > kMaxComment)
            throw TToolError("comment: longer than " + std::to_string(kMaxComment) + " characters");
    }
    csv.SetRecordLimit(MaxRecordBytes(store.Fields()));
    TTallyImageWriter writer;
    std::string reason;
    if (!writer.Begin(store, outFile, reason)) throw TToolError(WriteError(outFile, reason));

    constexpr size_t kBatch = 4096;
    size_t count = 0;
    for (;;) {
        if (!csv.Next(row, error)) {
            if (!error.empty()) throw inCsv(error);
            break;
        }
        if (row.Cells.size() != defs.size())
            throw inCsv("line " + std::to_string(row.Line) + ": " + std::to_string(row.Cells.size()) +
                        " cells, the header has " + std::to_string(defs.size()));
        if (store.Records().size() == kBatch) store.DefineFields(defs);
        TTallyRecord* rec = store.AppendRecord();
        for (size_t c = 0; c < defs.size(); ++c) {
            try {
                StoreCell(store, *rec, static_cast<int>(c), row.Cells[c]);
            } catch (const TToolError& e) {
                throw inCsv("line " + std::to_string(row.Line) + ", field " + cp1252::ToUtf8(defs[c].Name) +
                            ": " + e.what());
            }
        }
        if (!writer.Add(*rec, reason)) throw TToolError(WriteError(outFile, reason));
        ++count;
    }
    if (!writer.Commit(reason)) throw TToolError(WriteError(outFile, reason));
    return count;
}

size_t ImportCsv(std::string_view csvText, const std::string& outFile, const TImportOptions& options) {
    size_t at = 0;
    TCsvReader csv([&](char* buffer, size_t size) {
        const size_t n = std::min(size, csvText.size() - at);
        std::memcpy(buffer, csvText.data() + at, n);
        at += n;
        return n;
    });
    return ImportCsv(csv, {}, outFile, options);
}

size_t ImportCsvFile(const std::string& csvFile, const std::string& outFile, const TImportOptions& options) {
    RefuseOwnInput(outFile, {csvFile});
    TInput in = OpenInput(csvFile);
    TCsvReader csv([&](char* buffer, size_t size) {
        const size_t n = std::fread(buffer, 1, size, in.get());
        if (n < size && std::ferror(in.get())) throw TToolError(Fmt(msg::ErrorOpeningFile, csvFile));
        return n;
    });
    return ImportCsv(csv, csvFile, outFile, options);
}

static unsigned SortOptionsOf(const TExportOptions& options) {
    unsigned sortOptions = 0;
    if (options.IgnoreCase) sortOptions |= vsoCaseInsensitive;
    if (options.Descending) sortOptions |= vsoDescendSort;
    return sortOptions;
}

void ApplyExportOptions(TTallyTable& table, const TExportOptions& options) {
    auto toTable = [](const std::string& utf8, const char* what) {
        std::string text, problem;
        if (!Utf8ToCp1252(utf8, text, problem)) throw TToolError(std::string(what) + ": " + problem);
        return text;
    };
    if (!options.Filter.empty()) {
        table.SetFilterCaseInsensitive(options.IgnoreCase);
        table.SetFilter(toTable(options.Filter, "filter"));
        table.SetFiltered(true);
    }
    if (!options.RangeFields.empty()) {
        table.SetRangeFieldNames(toTable(options.RangeFields, "range"));
        table.SetKeyRange(toTable(options.RangeStart, "range"), toTable(options.RangeEnd, "range"));
    }
    // Sorted last, so that only the records that are left are sorted, once.
    if (!options.Sort.empty()) {
        table.SetSortOptions(SortOptionsOf(options));
        table.SetIndexFieldNames(toTable(options.Sort, "sort"));
    }
}

// The view positions an exact find reaches (the first search restarts, the next ones continue after
// the last hit, as repeated Find presses do).
static std::vector<int> FoundRows(TTallyTable& table, const TExportOptions& options) {
    std::vector<int> rows;
    std::string fields, values, problem;
    if (!Utf8ToCp1252(options.FindFields, fields, problem) ||
        !Utf8ToCp1252(options.FindValues, values, problem))
        throw TToolError("find: " + problem);
    for (bool restart = true; table.FindByFields(fields, values, restart); restart = false)
        rows.push_back(table.RecNo() - 1);
    return rows;
}

namespace {

// Text that rows are written into in place: Room(n) makes n bytes writable at the end, Advance(n) keeps
// n of them. Unlike a string's, its free room is never filled first.
class TRowText {
  public:
    char* Room(size_t n) {
        if (cap_ - used_ < n) Grow(n);
        return buf_.get() + used_;
    }
    void Advance(size_t n) { used_ += n; }
    void Append(const char* p, size_t n) {
        std::memcpy(Room(n), p, n);
        used_ += n;
    }
    void Append(char c) {
        *Room(1) = c;
        ++used_;
    }
    const char* Data() const { return buf_.get(); }
    size_t Size() const { return used_; }
    void Clear() { used_ = 0; }

  private:
    void Grow(size_t n) {
        const size_t cap = std::max(2 * cap_, used_ + n + 4096);
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (used_) std::memcpy(bigger.get(), buf_.get(), used_);
        buf_ = std::move(bigger);
        cap_ = cap;
    }
    std::unique_ptr<char[]> buf_;
    size_t cap_ = 0, used_ = 0;
};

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

} // namespace

// Appends the header row: every field as "Name:Type".
static void AppendHeader(std::string& out, const TTallyCursor& store) {
    std::vector<std::string> cells;
    for (const TTallyField& f : store.Fields())
        cells.push_back(cp1252::ToUtf8(f.Name) + ":" + TypeText(f));
    AppendCsvRow(out, cells);
}

// Writes a sorted view's rows. Over a table much larger than any cache, reading its records in view
// order is mostly waiting for memory: each batch of rows is formatted in the order of its records'
// addresses into a text of its own, then handed to `add` row by row in view order. A row that cannot be
// formatted fails its batch before any of it is added; the batch is then written row by row in view
// order by `write`, the plain loop's step, which fails at the first such row as the plain loop does,
// with the same rows written before it.
template <class TAdd, class TWrite>
static void WriteInAddressOrder(const TTallyTable& table, const TTallyCursor& store, size_t batch, TAdd&& add,
                                TWrite&& write) {
    constexpr int kAhead = TTallyDataset::kViewAhead;
    constexpr uintptr_t kBuckets = 4096; // address ranges a batch is counted into
    const size_t n = size_t(table.RecordCount());
    batch = std::max<size_t>(batch, 1);
    std::vector<uint32_t> order, count;
    std::vector<size_t> begin, length;
    TRowText rows;
    for (size_t b = 0; b < n;) {
        const size_t m = std::min(batch, n - b);
        auto address = [&](size_t k) { return reinterpret_cast<uintptr_t>(table.ViewRecord(int(b + k))); };
        uintptr_t lo = UINTPTR_MAX, hi = 0;
        for (size_t k = 0; k < m; ++k) {
            lo = std::min(lo, address(k));
            hi = std::max(hi, address(k));
        }
        int shift = 0;
        while (((hi - lo) >> shift) >= kBuckets)
            ++shift;
        const size_t buckets = size_t((hi - lo) >> shift) + 1;
        count.assign(buckets + 1, 0);
        for (size_t k = 0; k < m; ++k)
            ++count[((address(k) - lo) >> shift) + 1];
        for (size_t q = 0; q < buckets; ++q)
            count[q + 1] += count[q];
        order.resize(m);
        for (size_t k = 0; k < m; ++k)
            order[count[(address(k) - lo) >> shift]++] = uint32_t(k);

        begin.resize(m);
        length.resize(m);
        bool formatted = true;
        try {
            rows.Clear();
            for (size_t j = 0; j < m; ++j) {
                if (j + kAhead < m) table.PrefetchViewRecord(int(b + order[j + kAhead]));
                const size_t k = order[j];
                begin[k] = rows.Size();
                AppendRecordRow(rows, store, table.ViewRecord(int(b + k))->Data, int(b + k) + 1);
                length[k] = rows.Size() - begin[k];
            }
        } catch (...) {
            formatted = false;
        }
        for (size_t k = 0; k < m; ++k) {
            if (formatted)
                add(rows.Data() + begin[k], length[k]);
            else
                write(int(b + k));
        }
        b += m;
    }
}

// The export; with `keysWhileReading` the open also keeps only the records the range and the find can
// reach.
static void ExportRows(const std::string& fileName, const TExportOptions& options, std::ostream& os,
                       bool keysWhileReading) {
    TTallyTable table;
    table.SetTableName(fileName);
    table.SetLoadMode(lmFile);
    table.SetReadOnly(true);
    if (!options.Password.empty()) table.SetPassword(options.Password);
    // One sort, never repeated: no order or work space is kept. The options given before the open cost
    // no pass over the records when they are set again.
    table.SetKeepSortOrders(false);
    if (!options.Sort.empty()) table.SetSortOptions(SortOptionsOf(options));
    // The filter is the whole of what a record must pass to be written: the open tests each record as
    // it is read and keeps only those that pass. A filter the table would refuse is left to the usual
    // steps after the open, so that the messages and their order stay as they were.
    bool filteredWhileReading = false;
    if (!options.Filter.empty()) {
        std::string text, problem;
        if (Utf8ToCp1252(options.Filter, text, problem)) {
            try {
                table.SetFilterCaseInsensitive(options.IgnoreCase);
                table.SetFilter(text);
                table.SetFiltered(true);
                table.SetLoadViewOnly(true);
                filteredWhileReading = true;
            } catch (const ETallyError&) {
                table.SetFiltered(false);
            }
        }
    }
    // The range and the find are known before the open too; texts that do not convert are left to the
    // steps after it, which say so as they always did.
    bool foundWhileReading = false;
    if (keysWhileReading) {
        auto converted = [](std::initializer_list<const std::string*> utf8, std::vector<std::string>& out) {
            std::string problem;
            for (const std::string* text : utf8)
                if (!Utf8ToCp1252(*text, out.emplace_back(), problem)) return false;
            return true;
        };
        std::vector<std::string> range, find;
        if (!options.RangeFields.empty() &&
            converted({&options.RangeFields, &options.RangeStart, &options.RangeEnd}, range)) {
            table.SetLoadRange(range[0], range[1], range[2]);
            table.SetLoadViewOnly(true);
        }
        if (options.Find && converted({&options.FindFields, &options.FindValues}, find)) {
            table.SetLoadFind(find[0], find[1]);
            table.SetLoadViewOnly(true);
            foundWhileReading = true;
        }
    }
    try {
        table.Open();
    } catch (const ETallyError& e) {
        // With the image read, what failed is the filter (a field it names is missing, fields it compares
        // cannot be compared): its message, as when the filter is applied after the open, names no file.
        if (filteredWhileReading && table.Store() != nullptr) throw;
        throw TToolError(NamingFile(fileName, e.what()));
    }
    ApplyExportOptions(table, options);

    const TTallyCursor& store = *table.Store();
    // Rows are written a stretch at a time, so the text never sits in memory whole.
    constexpr size_t kStretch = size_t(1) << 20;
    TRowText out;
    out.Room(kStretch + 65536);
    std::string header;
    AppendHeader(header, store);
    out.Append(header.data(), header.size());
    auto flushFull = [&] {
        if (out.Size() >= kStretch) {
            os.write(out.Data(), static_cast<std::streamsize>(out.Size()));
            out.Clear();
        }
    };
    auto write = [&](int i) {
        AppendRecordRow(out, store, table.ViewRecord(i)->Data, i + 1);
        flushFull();
    };
    auto add = [&](const char* row, size_t n) {
        out.Append(row, n);
        flushFull();
    };
    // A sorted view's rows lie anywhere in memory: each is asked for some rows before it is written.
    constexpr int kAhead = TTallyDataset::kViewAhead;
    if (options.Find) {
        const std::vector<int> rows = FoundRows(table, options);
        try {
            for (size_t k = 0; k < rows.size(); ++k) {
                if (k + kAhead < rows.size()) table.PrefetchViewRecord(rows[k + kAhead]);
                write(rows[k]);
            }
        } catch (const TToolError&) {
            if (!foundWhileReading) throw;
            // A value no cell can show is named by its record's place in the view of the whole table,
            // which only that view knows: the export over it fails there, with that message. The rows
            // before it are those written already.
            std::ostream none(nullptr);
            ExportRows(fileName, options, none, false);
            throw;
        }
    } else if (!options.Sort.empty() && store.MemoryUsed() >= options.AddressOrderFrom) {
        // Only a sorted view reads its records out of their order in memory, and only past the caches
        // does that cost more than the batches' side text and second pass.
        WriteInAddressOrder(table, store, options.AddressOrderBatch, add, write);
    } else {
        for (int i = 0, n = table.RecordCount(); i < n; ++i) {
            table.PrefetchViewRecord(i + kAhead);
            write(i);
        }
    }
    os.write(out.Data(), static_cast<std::streamsize>(out.Size()));
}

void ExportCsvTo(const std::string& fileName, const TExportOptions& options, std::ostream& os) {
    ExportRows(fileName, options, os, true);
}

std::string ExportCsv(const std::string& fileName, const TExportOptions& options) {
    std::ostringstream os;
    ExportCsvTo(fileName, options, os);
    return std::move(os).str();
}

bool ViewCsv(const TTallyDataset& table, const std::vector<int>* rows, std::string& out,
             const TCsvProgress& progress) {
    const TTallyCursor& store = *table.Store();
    AppendHeader(out, store);
    const int total = rows ? static_cast<int>(rows->size()) : table.RecordCount();
    // Asking after every few thousand rows keeps the progress cheap on a million.
    constexpr int kStep = 4096;
    // Rows are made in a buffer of their own and added to the text some at a time.
    TRowText text;
    auto flush = [&] {
        out.append(text.Data(), text.Size());
        text.Clear();
    };
    try {
        for (int n = 0; n < total; ++n) {
            if (progress && n % kStep == 0) {
                flush();
                if (!progress(n, total)) return false;
            }
            const int ahead = n + TTallyDataset::kViewAhead;
            if (ahead < total) table.PrefetchViewRecord(rows ? (*rows)[static_cast<size_t>(ahead)] : ahead);
            const int i = rows ? (*rows)[static_cast<size_t>(n)] : n;
            AppendRecordRow(text, store, table.ViewRecord(i)->Data, i + 1);
            if (text.Size() >= 65536) flush();
        }
    } catch (...) {
        flush(); // the rows before a failing one are in the text, as they always were
        throw;
    }
    flush();
    return !progress || progress(total, total);
}

TViewFormat ViewFormatOfFile(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return TViewFormat::Csv;
    const std::string ext = cp1252::UpperText(fileName.substr(dot + 1));
    if (ext == "TSV" || ext == "TAB") return TViewFormat::Tsv;
    if (ext == "JSON") return TViewFormat::Json;
    return TViewFormat::Csv;
}

std::string ValueCellText(const uint8_t* slot, const TTallyField& f) {
    if (f.FieldType == vftShortString) {
        const char* p = reinterpret_cast<const char*>(slot + f.Offset);
        return cp1252::ToUtf8(std::string_view(p, strnlen(p, f.Size)));
    }
    if (f.FieldType == vftString) {
        const char* p = SlotText(slot + f.Offset);
        return p ? cp1252::ToUtf8(p) : std::string();
    }
    return CellText(slot, f);
}

namespace {

// A tab-separated cell: quoted as CSV quotes, with the tab as the separator, when it holds a tab, a
// quote or a line break, so spreadsheets read it back whole.
void AppendTsvCell(std::string& out, std::string_view cell) {
    if (cell.find_first_of("\t\"\r\n") == std::string_view::npos)
        out += cell;
    else
        AppendQuotedCell(out, cell);
}

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

bool ViewText(const TTallyDataset& table, const std::vector<int>* rows, const TViewLayout& layout,
              std::string& out, const TCsvProgress& progress) {
    const TTallyCursor& store = *table.Store();
    std::vector<int> fields = layout.Fields;
    if (fields.empty())
        for (size_t i = 0; i < store.Fields().size(); ++i)
            fields.push_back(static_cast<int>(i));
    std::vector<std::string> titles = layout.Titles;
    if (titles.size() != fields.size()) {
        titles.clear();
        for (int i : fields) {
            const TTallyField& f = store.Fields().at(static_cast<size_t>(i));
            titles.push_back(cp1252::ToUtf8(f.Name) + ":" + TypeText(f));
        }
    }
    const bool json = layout.Format == TViewFormat::Json;
    auto appendRow = [&](const std::vector<std::string>& cells) {
        for (size_t k = 0; k < cells.size(); ++k) {
            if (layout.Format == TViewFormat::Tsv) {
                if (k) out += '\t';
                AppendTsvCell(out, cells[k]);
            } else {
                if (k) out += ',';
                AppendCsvCell(out, cells[k]);
            }
        }
        out += '\n';
    };
    if (json)
        out += '[';
    else
        appendRow(titles);
    const int total = rows ? static_cast<int>(rows->size()) : table.RecordCount();
    constexpr int kStep = 4096;
    std::vector<std::string> cells(fields.size());
    for (int n = 0; n < total; ++n) {
        if (progress && n % kStep == 0 && !progress(n, total)) return false;
        const int ahead = n + TTallyDataset::kViewAhead;
        if (ahead < total) table.PrefetchViewRecord(rows ? (*rows)[static_cast<size_t>(ahead)] : ahead);
        const int i = rows ? (*rows)[static_cast<size_t>(n)] : n;
        const uint8_t* slot = table.ViewRecord(i)->Data;
        for (size_t k = 0; k < fields.size(); ++k) {
            const TTallyField& f = store.Fields()[static_cast<size_t>(fields[k])];
            try {
                cells[k] = ValueCellText(slot, f);
            } catch (const TToolError& e) {
                throw TToolError("record " + std::to_string(i + 1) + ", field " + cp1252::ToUtf8(f.Name) +
                                 ": " + e.what());
            }
        }
        if (!json) {
            appendRow(cells);
            continue;
        }
        out += n ? ",\n {" : "\n {";
        for (size_t k = 0; k < cells.size(); ++k) {
            if (k) out += ", ";
            AppendJsonString(out, titles[k]);
            out += ": ";
            AppendJsonString(out, cells[k]);
        }
        out += '}';
    }
    if (json) out += total ? "\n]\n" : "]\n";
    return !progress || progress(total, total);
}

std::string RecordCsv(const TTallyDataset& table, const TTallyRecord& record) {
    TRowText out;
    AppendRecordRow(out, *table.Store(), record.Data, static_cast<int>(record.Seq) + 1);
    return std::string(out.Data(), out.Size());
}

void RefuseOwnInput(const std::string& output, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs)
        if (!input.empty() && SameFile(output, input))
            throw TToolError(output + " is an input of this command; not overwritten");
}

void WriteWholeFile(const std::string& fileName, std::string_view data) {
    std::string reason;
    if (!WriteFileAtomically(fileName, reinterpret_cast<const uint8_t*>(data.data()), data.size(), reason))
        throw TToolError(reason);
}

} // namespace exchange
