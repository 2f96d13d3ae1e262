// The writers of each output format (CSV, tab-separated text, JSON), and an open dataset's rows
// through them.
#include "exchange/ViewWriters.h"

#include "engine/TallyTbl.h"
#include "engine/Win1252.h"
#include "exchange/CellValues.h"
#include "exchange/Csv.h"
#include "exchange/RowWriter.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace exchange {

using namespace tally;

namespace {
// The extension of a file's name, upper-cased; empty when the name has none.
std::string Extension(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    // A dot followed by a '/' belongs to a folder name, so "out.d/data" has no extension, while
    // "a.json" gives "JSON". A trailing dot as in "file." gives an empty extension.
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos) return {};
    return cp1252::UpperText(fileName.substr(dot + 1));
}
} // namespace

std::optional<TViewFormat> ViewFormatNamed(std::string_view name) {
    const std::string upper = cp1252::UpperText(name);
    if (upper == "CSV") return TViewFormat::Csv;
    if (upper == "TSV" || upper == "TAB") return TViewFormat::Tsv;
    if (upper == "JSON") return TViewFormat::Json;
    return std::nullopt;
}

std::optional<TViewFormat> ViewFormatOfName(std::string_view fileName) {
    const std::string ext = Extension(fileName);
    // A name without an extension is CSV. An unknown extension such as ".txt" gives nullopt here,
    // whereas ViewFormatOfFile turns it into CSV.
    return ext.empty() ? std::optional(TViewFormat::Csv) : ViewFormatNamed(ext);
}

TViewFormat ViewFormatOfFile(std::string_view fileName) {
    return ViewFormatOfName(fileName).value_or(TViewFormat::Csv);
}

std::string ValueCellText(const uint8_t* slot, const TTallyField& f) {
    if (f.FieldType == vftShortString) {
        const char* p = reinterpret_cast<const char*>(slot + f.Offset);
        // strnlen stops at the first NUL or at the field's size, so a slot filled to its full size
        // without a terminator is still read only within the field. The cp1252 call turns the
        // stored text into UTF-8.
        return cp1252::ToUtf8(std::string_view(p, strnlen(p, f.Size)));
    }
    if (f.FieldType == vftString) {
        const char* p = SlotText(slot + f.Offset);
        // A record with no heap text for this field shows as an empty cell.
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

// A row of cells in CSV or tab-separated form, with its closing LF.
void AppendCells(std::string& out, const std::vector<std::string>& cells, TViewFormat format) {
    for (size_t k = 0; k < cells.size(); ++k) {
        if (format == TViewFormat::Tsv) {
            if (k) out += '\t';
            AppendTsvCell(out, cells[k]);
        } else {
            if (k) out += ',';
            AppendCsvCell(out, cells[k]);
        }
    }
    out += '\n';
}

} // namespace

TRowWriter::TRowWriter(const TTallyCursor& store, const TViewLayout& layout)
    : store_(store), fields_(layout.Fields), format_(layout.Format) {
    // An empty field list in the layout means every field, in record order.
    if (fields_.empty())
        for (size_t i = 0; i < store.Fields().size(); ++i)
            fields_.push_back(static_cast<int>(i));
    bool inOrder = fields_.size() == store.Fields().size();
    for (size_t k = 0; inOrder && k < fields_.size(); ++k)
        inOrder = fields_[k] == static_cast<int>(k);
    // The fast whole-record row is used only for CSV over every field in store order: layout
    // {0,1,2} on a three-field store qualifies, but {1,0}, a subset, or TSV and JSON go cell by
    // cell.
    wholeRecords_ = format_ == TViewFormat::Csv && inOrder;
    titles_ = layout.Titles;
    // Titles whose count does not match the fields are all replaced by "Name:Type", the form
    // ImportCsv reads back.
    if (titles_.size() != fields_.size()) {
        titles_.clear();
        for (int i : fields_) {
            const TTallyField& f = store.Fields().at(static_cast<size_t>(i));
            titles_.push_back(cp1252::ToUtf8(f.Name) + ":" + TypeText(f));
        }
    }
    // JSON keys are quoted once here, so each row can paste them in directly.
    if (format_ == TViewFormat::Json)
        for (std::string& title : titles_) {
            std::string quoted;
            AppendJsonString(quoted, title);
            title = std::move(quoted);
        }
    // One cell buffer is reused for every row to avoid reallocating per record.
    cells_.resize(fields_.size());
}

void TRowWriter::Begin(TRowText& out) const {
    if (format_ == TViewFormat::Json) {
        // JSON has no header row; the keys are written inside each object.
        out.Append('[');
        return;
    }
    std::string row;
    AppendCells(row, titles_, format_);
    out.Append(row.data(), row.size());
}

void TRowWriter::Row(TRowText& out, const uint8_t* slot, int recordNumber) {
    if (wholeRecords_) {
        AppendRecordRow(out, store_, slot, recordNumber);
        return;
    }
    for (size_t k = 0; k < fields_.size(); ++k) {
        const TTallyField& f = store_.Fields()[static_cast<size_t>(fields_[k])];
        try {
            cells_[k] = ValueCellText(slot, f);
        } catch (const TToolError& e) {
            // The cell error is rethrown with the 1-based record number and the field name, so a
            // failure can be traced to its place.
            throw TToolError("record " + std::to_string(recordNumber) + ", field " + cp1252::ToUtf8(f.Name) +
                             ": " + e.what());
        }
    }
    std::string row;
    if (format_ != TViewFormat::Json) {
        AppendCells(row, cells_, format_);
    } else {
        // Each object starts on its own line. The comma between objects comes from Between, which
        // ViewText calls before every row after the first.
        row += "\n {";
        for (size_t k = 0; k < cells_.size(); ++k) {
            if (k) row += ", ";
            row += titles_[k];
            row += ": ";
            AppendJsonString(row, cells_[k]);
        }
        row += '}';
    }
    out.Append(row.data(), row.size());
}

void TRowWriter::End(TRowText& out, size_t rows) const {
    if (format_ != TViewFormat::Json) return;
    // With no rows the output is "]\n", making "[]"; otherwise the closing bracket goes on its own
    // line.
    const std::string_view end = rows ? "\n]\n" : "]\n";
    out.Append(end.data(), end.size());
}

bool ViewText(const TTallyDataset& table, const std::vector<int>* rows, const TViewLayout& layout,
              std::string& out, const TCsvProgress& progress) {
    TRowWriter writer(*table.Store(), layout);
    const int total = rows ? static_cast<int>(rows->size()) : table.RecordCount();
    // Asking after every few thousand rows keeps the progress cheap on a million.
    constexpr int kStep = 4096;
    // Rows are made in a buffer of their own and added to the text some at a time.
    TRowText text;
    auto flush = [&] {
        out.append(text.Data(), text.Size());
        text.Clear();
    };
    writer.Begin(text);
    try {
        for (int n = 0; n < total; ++n) {
            // Progress is asked at rows 0, 4096, 8192 and so on. The buffer is flushed first, so
            // `out` already holds every row reported done if the callback stops the writing.
            if (progress && n % kStep == 0) {
                flush();
                if (!progress(n, total)) return false;
            }
            const int ahead = n + TTallyDataset::kViewAhead;
            // The record kViewAhead positions later is prefetched, so it is likely in cache by the
            // time it is written.
            if (ahead < total) table.PrefetchViewRecord(rows ? (*rows)[static_cast<size_t>(ahead)] : ahead);
            const int i = rows ? (*rows)[static_cast<size_t>(n)] : n;
            if (n) writer.Between(text);
            // The record number used in messages is the view position plus one, making it 1-based.
            writer.Row(text, table.ViewRecord(i)->Data, i + 1);
            // The buffer is moved into `out` once it reaches 64 KiB, which keeps the working
            // buffer small.
            if (text.Size() >= 65536) flush();
        }
    } catch (...) {
        flush(); // the rows before a failing one are in the text, as they always were
        throw;
    }
    writer.End(text, size_t(total));
    flush();
    // A final report of total/total is made; if the callback returns false, the result is false
    // even though all the text was written.
    return !progress || progress(total, total);
}

bool ViewCsv(const TTallyDataset& table, const std::vector<int>* rows, std::string& out,
             const TCsvProgress& progress) {
    // The default layout is every field, "Name:Type" titles, and CSV, which is ExportCsv's form.
    return ViewText(table, rows, TViewLayout{}, out, progress);
}

std::string RecordCsv(const TTallyDataset& table, const TTallyRecord& record) {
    TRowText out;
    // The record's Seq plus one serves as its 1-based record number.
    AppendRecordRow(out, *table.Store(), record.Data, static_cast<int>(record.Seq) + 1);
    return std::string(out.Data(), out.Size());
}

} // namespace exchange
