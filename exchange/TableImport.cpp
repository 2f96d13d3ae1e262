// CSV import: a CSV file whose header names each field "Name:Type" built into a table image.
#include "exchange/TableIo.h"

#include "engine/TallyConst.h"
#include "engine/TallyError.h"
#include "engine/TallyWriteTarget.h"
#include "engine/Win1252.h"
#include "exchange/Csv.h"
#include "exchange/TableFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace exchange {

using namespace tally;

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
} // namespace exchange
