// The view writers: an open dataset's rows as CSV, tab-separated text or JSON.
#include "exchange/ViewWriters.h"

#include "engine/TallyTbl.h"
#include "engine/Win1252.h"
#include "exchange/CellValues.h"
#include "exchange/Csv.h"
#include "exchange/RowText.h"

#include <cstdio>
#include <cstring>

namespace exchange {

using namespace tally;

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

} // namespace exchange
