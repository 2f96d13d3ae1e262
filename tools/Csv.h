// CSV as the table tool reads and writes it: RFC 4180 records, UTF-8 text.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabletool {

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

// Appends one cell, quoted only when it must be: a comma, a quote, CR or LF, or a leading or
// trailing blank.
void AppendCsvCell(std::string& out, std::string_view cell);

// Appends a whole record: the cells separated by commas and a closing LF.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells);

} // namespace tabletool
