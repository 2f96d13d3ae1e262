// Table files to and from CSV: describe a table, import CSV into a table image, export a table as CSV.
// The writers of an open view (CSV, TSV, JSON) are in ViewWriters.h.
#pragma once
#include "exchange/CellValues.h"
#include "exchange/ViewWriters.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tally {
class TTallyDataset;
class TTallyTable;
} // namespace tally

namespace exchange {

// The whole content of a file; throws TToolError when it cannot be read.
std::string ReadWholeFile(const std::string& fileName);
// The same for a text file; one in UTF-16 or UTF-32 is refused by name.
std::string ReadTextFile(const std::string& fileName);

// Writes a built store to `fileName` (the store's writer replaces the file only when the image is
// complete). Throws TToolError with the writer's reason.
void SaveStore(tally::TTallyCursor& store, const std::string& fileName);

// Marker, protection, counts, comment and every field of a table image, as lines of text (UTF-8). A
// protected image opens with `password` or through the session's password lookup.
std::string DescribeTable(const std::string& fileName, const std::string& password = {});

// Writes the table file again, protected by `newPassword` or, when it is empty, unprotected, through the
// same safe save as every table write (the old file stays whole until the new one is complete). The
// file opens with `currentPassword` or through the session's password lookup.
void SetTablePassword(const std::string& fileName, const std::string& currentPassword,
                      const std::string& newPassword);

struct TImportOptions {
    std::string Comment; // UTF-8; stored as the table comment when not empty
};

// Builds a table image from a CSV text whose header names each field "Name:Type", and writes it to
// `outFile`. Nothing is written unless every row converts. Returns the number of records written.
// Throws TToolError naming the line (and the field) that failed.
size_t ImportCsv(std::string_view csvText, const std::string& outFile, const TImportOptions& options);
// The same, reading the CSV file as it goes: memory stays the same for any number of rows.
size_t ImportCsvFile(const std::string& csvFile, const std::string& outFile, const TImportOptions& options);

// What selects and orders the exported records. Every query is applied to the open dataset before
// the rows are written, so the export always follows the dataset's record view. Texts are UTF-8.
struct TExportOptions {
    std::string Filter;      // a filter expression; empty: every record
    std::string Sort;        // field names separated by ";"; empty: store order
    bool Descending = false; // with Sort
    bool IgnoreCase = false; // text comparison of the filter and the sort
    std::string RangeFields; // key range over these fields, START and END TAB-separated
    std::string RangeStart;
    std::string RangeEnd;
    bool Find = false; // export only the records an exact find reaches
    std::string FindFields;
    std::string FindValues; // TAB-separated
    std::string Password;   // for a protected table
    TViewFormat Format = TViewFormat::Csv;
    bool NameTitles = false; // the header (JSON's keys) gives the field names, not "Name:Type"
    // A sorted view over records that take at least this many bytes is read a batch of rows at a time,
    // each batch in the order of its records in memory (same text; far fewer cache and page misses on a
    // table much larger than any cache, slower on a smaller one).
    size_t AddressOrderFrom = size_t(512) << 20;
    size_t AddressOrderBatch = size_t(1) << 18; // rows
};

// Applies the options to an open table (the one place where queries meet the export).
void ApplyExportOptions(tally::TTallyTable& table, const TExportOptions& options);

// Opens `fileName` read-only through the dataset and returns its record view in the options' format
// (CSV unless they say otherwise): the header in ImportCsv's form (or the field names), then one row per
// record. A table that does not open is a TToolError naming the
// file with the engine's text; other engine failures come through as ETallyError.
std::string ExportCsv(const std::string& fileName, const TExportOptions& options);
// The same, written to `out` as it goes. A failure part-way leaves the rows before it written.
void ExportCsvTo(const std::string& fileName, const TExportOptions& options, std::ostream& out);

// Throws TToolError naming `output` when it is the same file as one of `inputs` (the same device and
// inode, through links and other names too): writing it would destroy what the command reads. Empty
// names are skipped.
void RefuseOwnInput(const std::string& output, const std::vector<std::string>& inputs);

// Writes a whole file through the engine's safe write (a new file renamed over the old one), so a
// failure leaves any earlier file as it was. Throws TToolError with the reason.
void WriteWholeFile(const std::string& fileName, std::string_view data);
// The same for a file `write` makes as it goes: the bytes go to the new file as they come, so none of
// them is held whole, and the new file is begun only when the first of them is there (a failure before
// that is the only one reported). An exception out of `write` leaves any earlier file as it was.
void WriteFileAsItGoes(const std::string& fileName, const std::function<void(std::ostream&)>& write);

} // namespace exchange
