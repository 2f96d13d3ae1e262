// The view writers: an open dataset's rows, in view order or as chosen, as CSV, tab-separated text or
// JSON. The program's view export and the tool share them.
#pragma once
#include "engine/TallyTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {
class TTallyDataset;
struct TTallyRecord;
} // namespace tally

namespace exchange {

// Told how many of `total` rows are written so far; returning false stops the writing.
using TCsvProgress = std::function<bool(int done, int total)>;

// The CSV of an open dataset's rows, given as view positions (all of the view when `rows` is null), in
// the form ExportCsv writes. False when `progress` stopped it. Throws TToolError for a value no cell
// can show.
bool ViewCsv(const tally::TTallyDataset& table, const std::vector<int>* rows, std::string& out,
             const TCsvProgress& progress = {});
// The forms a view can be written in: CSV, tab-separated text and JSON (an array of objects, one per
// row, every value a string, keyed by the titles).
enum class TViewFormat { Csv, Tsv, Json };
// The form a file's name asks for: ".tsv" and ".tab" tab-separated, ".json" JSON, anything else CSV.
TViewFormat ViewFormatOfFile(std::string_view fileName);
// The same, strictly: CSV for ".csv" and for a name without an extension, nothing for an extension that
// names none of the forms.
std::optional<TViewFormat> ViewFormatOfName(std::string_view fileName);
// The form a word names, in any case: "csv", "tsv" (or "tab"), "json".
std::optional<TViewFormat> ViewFormatNamed(std::string_view name);

// Which fields a view is written with, under which titles, in which form.
struct TViewLayout {
    std::vector<int> Fields; // field positions in the order written; empty: every field in record order
    std::vector<std::string>
        Titles; // UTF-8, one per written field; empty: "Name:Type", as import reads it back
    TViewFormat Format = TViewFormat::Csv;
};

// An open dataset's rows (view positions; all of the view when `rows` is null) in a layout. False when
// `progress` stopped it. Throws TToolError for a value no cell can show.
bool ViewText(const tally::TTallyDataset& table, const std::vector<int>* rows, const TViewLayout& layout,
              std::string& out, const TCsvProgress& progress = {});
// A field's value in a record slot as UTF-8 text, as a CSV cell holds it. Throws TToolError for a value
// no cell can show.
std::string ValueCellText(const uint8_t* slot, const tally::TTallyField& field);
// One record of an open dataset as a CSV row with its closing LF.
std::string RecordCsv(const tally::TTallyDataset& table, const tally::TTallyRecord& record);

} // namespace exchange
