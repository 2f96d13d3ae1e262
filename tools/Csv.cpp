/*
 * Reads CSV text into rows that remember their starting line, and writes cells and rows back with
 * quoting only where needed. ParseCsv walks the text once by index, keeping a physical line
 * counter that also counts line breaks inside quoted cells, so each row's Line and each error
 * message point into the text. A failed parse leaves the records read so far in `rows`. The
 * writing side quotes and doubles quotes in the form the parser reads back.
 */
#include "tools/Csv.h"

namespace tabletool {

namespace {

std::string LineError(size_t line, const char* what) {
    return "line " + std::to_string(line) + ": " + what;
}

} // namespace

bool ParseCsv(std::string_view text, std::vector<TCsvRow>& rows, std::string& error) {
    rows.clear();
    // The byte-order mark is dropped only at the very start, never before later records.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    size_t line = 1; // physical line of the current position
    size_t i = 0;
    const size_t n = text.size();
    // An empty text gives no rows, and a final LF adds no empty record: "a\n" is one row, while
    // "a\n\n" is two, the second holding one empty cell.
    while (i < n) {
        TCsvRow row;
        row.Line = line;
        // One record: cells until an unquoted line break or the end of the text.
        for (;;) {
            std::string cell;
            if (i < n && text[i] == '"') {
                // An unclosed quote is reported at the line where it opened, not at the end of the
                // text.
                const size_t startLine = line;
                ++i;
                for (;;) {
                    if (i >= n) {
                        error = LineError(startLine, "quoted cell is not closed");
                        return false;
                    }
                    char c = text[i++];
                    if (c == '"') {
                        // A doubled quote inside quotes gives one quote character, so "a""b" reads
                        // as a"b.
                        if (i < n && text[i] == '"') {
                            cell += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    // Counting LF here keeps the next row's Line right after a multi-line cell.
                    if (c == '\n') ++line;
                    cell += c;
                }
                // After the closing quote only a comma, LF, CR LF or the end may follow, so "ab"c
                // is refused.
                if (i < n && text[i] != ',' && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                    error = LineError(line, "unexpected text after a closing quote");
                    return false;
                }
            } else {
                // Blanks around an unquoted cell are kept as they stand.
                while (i < n && text[i] != ',' && text[i] != '\n') {
                    char c = text[i];
                    if (c == '\r') {
                        // A CR ends the cell only as part of CR LF; a lone CR is an error.
                        if (i + 1 < n && text[i + 1] == '\n') break;
                        error = LineError(line, "carriage return outside quotes");
                        return false;
                    }
                    if (c == '"') {
                        error = LineError(line, "quote inside an unquoted cell");
                        return false;
                    }
                    cell += c;
                    ++i;
                }
            }
            row.Cells.push_back(std::move(cell));
            // A trailing comma yields an empty last cell: "a," gives the cells a and an empty one.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            // End of the record: CR LF, LF or the end of the text.
            if (i < n && text[i] == '\r') ++i;
            if (i < n && text[i] == '\n') {
                ++i;
                ++line;
            }
            break;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

void AppendCsvCell(std::string& out, std::string_view cell) {
    // An empty cell is written bare, as nothing between the commas.
    bool quote = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
    if (!quote) quote = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote) {
        out += cell;
        return;
    }
    out += '"';
    for (char c : cell) {
        // Quotes are doubled, the form the parser turns back into one quote.
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// An empty cell list writes just "\n", which ParseCsv reads back as one record holding one empty
// cell.
void AppendCsvRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k) out += ',';
        AppendCsvCell(out, cells[k]);
    }
    out += '\n';
}

} // namespace tabletool
