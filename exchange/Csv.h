// CSV as the exchange library reads and writes it: RFC 4180 records, UTF-8 text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace exchange {

// One record of a CSV text and the line it starts on (from 1), so errors can point at it.
struct TCsvRow {
    std::vector<std::string> Cells;
    size_t Line = 0;
};

// Splits a whole CSV text into records. Records end at CR LF or LF; a quoted cell may hold commas,
// doubled quotes and line breaks. A UTF-8 byte-order mark at the start is skipped, and a final record
// needs no line break. Returns false with a message naming the line on malformed input: an unclosed
// quote, text after a closing quote, a quote inside an unquoted cell, a bare CR outside quotes.
bool ParseCsv(std::string_view text, std::vector<TCsvRow>& rows, std::string& error);

// "UTF-16" or "UTF-32" when a file's first bytes are text in one of them (by its byte-order mark, or
// by the zero bytes beside the first ASCII characters); nullptr otherwise.
const char* ForeignEncoding(std::string_view start);

// Reads CSV records one at a time from a source (a file, a text), holding only the record being read,
// with the rules and messages of ParseCsv.
class TCsvReader {
  public:
    // Fills up to `size` bytes; 0 at the end of the input. Reading errors are thrown.
    using TSource = std::function<size_t(char* buffer, size_t size)>;
    explicit TCsvReader(TSource source);
    // The next record (its cells reuse the row's strings); false at the end, or with `error` set.
    bool Next(TCsvRow& row, std::string& error);
    // "UTF-16" or "UTF-32" when the input is text in one of them, not UTF-8 (see ForeignEncoding).
    const char* Encoding();
    // The longest record taken, in bytes: a longer one is an error naming the line it starts on, found
    // before more than about this much of it is held (an unclosed quote or a file without a line break
    // would otherwise be read whole into memory).
    void SetRecordLimit(size_t bytes) { limit_ = bytes; }

  private:
    static constexpr size_t kChunk = size_t(1) << 20;
    bool Fill();
    bool Parse(TCsvRow& row, std::string& error);
    TSource source_;
    std::string buf_;
    size_t pos_ = 0;     // start of the next record
    size_t scanned_ = 0; // how far the search for its end has come
    size_t line_ = 1;
    bool inQuotes_ = false;
    bool atEnd_ = false;
    bool started_ = false;
    size_t limit_ = SIZE_MAX;
};

// Appends one cell, quoted only when it must be: a comma, a quote, CR or LF, or a leading or
// trailing blank.
void AppendCsvCell(std::string& out, std::string_view cell);
// Appends a cell in double quotes, its quotes doubled.
void AppendQuotedCell(std::string& out, std::string_view cell);

// Appends a whole record: the cells separated by commas and a closing LF.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells);

} // namespace exchange
