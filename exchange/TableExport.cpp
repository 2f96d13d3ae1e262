// Export: a table file's record view, after filter, range, sort and find, as CSV, TSV or JSON.
#include "exchange/TableIo.h"

#include "engine/TallyError.h"
#include "engine/TallyTbl.h"
#include "engine/Win1252.h"
#include "exchange/RowWriter.h"
#include "exchange/TableFiles.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>

namespace exchange {

using namespace tally;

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
// Writes a sorted view's rows. Over a table much larger than any cache, reading its records in view
// order is mostly waiting for memory: each batch of rows is formatted in the order of its records'
// addresses into a text of its own, then handed to `add` row by row in view order. A row that cannot be
// formatted fails its batch before any of it is added; the batch is then written row by row in view
// order by `write`, the plain loop's step, which fails at the first such row as the plain loop does,
// with the same rows written before it.
template <class TAdd, class TWrite>
static void WriteInAddressOrder(const TTallyTable& table, TRowWriter& writer, size_t batch, TAdd&& add,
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
                writer.Row(rows, table.ViewRecord(int(b + k))->Data, int(b + k) + 1);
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

// The table as export opens it: read-only, from its file, with the given password.
static void PrepareExportTable(TTallyTable& table, const std::string& fileName,
                               const TExportOptions& options) {
    table.SetTableName(fileName);
    table.SetLoadMode(lmFile);
    table.SetReadOnly(true);
    if (!options.Password.empty()) table.SetPassword(options.Password);
}

// Opens the table, naming the file in the engine's message when it does not open.
static void OpenExportTable(TTallyTable& table, const std::string& fileName) {
    try {
        table.Open();
    } catch (const ETallyError& e) {
        throw TToolError(NamingFile(fileName, e.what()));
    }
}

// The whole table with no query, written row by row as the records are read, each record's memory
// serving the next: a few MB for any size of table. A first pass checks every record without building
// any, so that a damaged table still fails before anything is written, as it does when opened whole.
// False, with nothing written, for a table the open would reorder (one with an auto-increment field is
// kept in that field's order), which takes the usual way.
static bool ExportWholeAsRead(const std::string& fileName, const TExportOptions& options, std::ostream& os) {
    {
        TTallyTable check;
        PrepareExportTable(check, fileName, options);
        check.OnLoadQuery = [](TTallyCursor& store) { store.LoadCheckOnly = true; };
        OpenExportTable(check, fileName);
        for (const TTallyField& f : check.Store()->Fields())
            if (f.FieldType == vftAutoInc) return false;
    }
    TTallyTable table;
    PrepareExportTable(table, fileName, options);
    constexpr size_t kStretch = size_t(1) << 20;
    TRowText out;
    out.Room(kStretch + 65536);
    std::optional<TRowWriter> writer;
    size_t written = 0;
    auto begin = [&](const TTallyCursor& store) {
        TViewLayout layout;
        layout.Format = options.Format;
        if (options.NameTitles)
            for (const TTallyField& f : store.Fields())
                layout.Titles.push_back(cp1252::ToUtf8(f.Name));
        writer.emplace(store, layout);
        writer->Begin(out);
    };
    table.OnLoadQuery = [&](TTallyCursor& store) {
        // Called once the fields are read: every field is read, and the rows begin.
        store.LoadQueryFields = [&] {
            begin(store);
            return std::vector<bool>();
        };
        store.LoadQuery = [&](const TTallyRecord& rec) {
            if (written) writer->Between(out);
            writer->Row(out, rec.Data, int(written) + 1);
            ++written;
            if (out.Size() >= kStretch) {
                os.write(out.Data(), static_cast<std::streamsize>(out.Size()));
                out.Clear();
            }
            return false;
        };
    };
    OpenExportTable(table, fileName);
    if (!writer) begin(*table.Store());
    writer->End(out, written);
    os.write(out.Data(), static_cast<std::streamsize>(out.Size()));
    return true;
}

// The export; with `keysWhileReading` the open also keeps only the records the range and the find can
// reach.
static void ExportRows(const std::string& fileName, const TExportOptions& options, std::ostream& os,
                       bool keysWhileReading) {
    if (options.Filter.empty() && options.Sort.empty() && options.RangeFields.empty() && !options.Find &&
        ExportWholeAsRead(fileName, options, os))
        return;
    TTallyTable table;
    PrepareExportTable(table, fileName, options);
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
    TViewLayout layout;
    layout.Format = options.Format;
    if (options.NameTitles)
        for (const TTallyField& f : store.Fields())
            layout.Titles.push_back(cp1252::ToUtf8(f.Name));
    TRowWriter writer(store, layout);
    writer.Begin(out);
    size_t written = 0;
    auto flushFull = [&] {
        if (out.Size() >= kStretch) {
            os.write(out.Data(), static_cast<std::streamsize>(out.Size()));
            out.Clear();
        }
    };
    auto write = [&](int i) {
        if (written) writer.Between(out);
        writer.Row(out, table.ViewRecord(i)->Data, i + 1);
        ++written;
        flushFull();
    };
    auto add = [&](const char* row, size_t n) {
        if (written++) writer.Between(out);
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
        WriteInAddressOrder(table, writer, options.AddressOrderBatch, add, write);
    } else {
        for (int i = 0, n = table.RecordCount(); i < n; ++i) {
            table.PrefetchViewRecord(i + kAhead);
            write(i);
        }
    }
    writer.End(out, written);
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

} // namespace exchange
