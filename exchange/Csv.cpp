// CSV records as the table tool reads and writes them.
#include "exchange/Csv.h"

namespace exchange {

namespace {

std::string LineError(size_t line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// One record from text[i]: cells until an unquoted line break or the end of the text. Cells are
// reused from the row (their capacity stays). Advances i and line past the record.
bool ParseRecord(std::string_view text, size_t& i, size_t& line, TCsvRow& row, std::string& error) {
    const size_t n = text.size();
    row.Line = line;
    size_t k = 0;
    for (;;) {
        if (k == row.Cells.size()) row.Cells.emplace_back();
        std::string& cell = row.Cells[k++];
        cell.clear();
        if (i < n && text[i] == '"') {
            const size_t startLine = line;
            ++i;
            for (;;) {
                if (i >= n) {
                    error = LineError(startLine, "quoted cell is not closed");
                    return false;
                }
                char c = text[i++];
                if (c == '"') {
                    if (i < n && text[i] == '"') {
                        cell += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (c == '\n') ++line;
                cell += c;
            }
            if (i < n && text[i] != ',' && text[i] != '\n' &&
                !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')) {
                error = LineError(line, "unexpected text after a closing quote");
                return false;
            }
        } else {
            // Plain bytes up to the next special character go in one piece.
            size_t j = i;
            while (j < n && text[j] != ',' && text[j] != '\n' && text[j] != '\r' && text[j] != '"')
                ++j;
            cell.append(text.data() + i, j - i);
            i = j;
            if (i < n && text[i] == '\r' && !(i + 1 < n && text[i + 1] == '\n')) {
                error = LineError(line, "carriage return outside quotes");
                return false;
            }
            if (i < n && text[i] == '"') {
                error = LineError(line, "quote inside an unquoted cell");
                return false;
            }
        }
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
    row.Cells.resize(k);
    return true;
}

} // namespace

bool ParseCsv(std::string_view text, std::vector<TCsvRow>& rows, std::string& error) {
    rows.clear();
    if (const char* encoding = ForeignEncoding(text)) {
        error = std::string("the text is ") + encoding + ", not UTF-8";
        return false;
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    size_t line = 1; // physical line of the current position
    size_t i = 0;
    while (i < text.size()) {
        TCsvRow row;
        if (!ParseRecord(text, i, line, row, error)) return false;
        rows.push_back(std::move(row));
    }
    return true;
}

const char* ForeignEncoding(std::string_view start) {
    auto at = [&](size_t i) { return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100u; };
    if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
        (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF))
        return "UTF-32";
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)) return "UTF-16";
    // Without a mark: ASCII text leaves three zero bytes beside each character in UTF-32 and one in
    // UTF-16; UTF-8 text never holds a zero byte there.
    if (start.size() < 4) return nullptr;
    const bool z0 = at(0) == 0, z1 = at(1) == 0, z2 = at(2) == 0, z3 = at(3) == 0;
    if ((!z0 && z1 && z2 && z3) || (z0 && z1 && z2 && !z3)) return "UTF-32";
    if ((!z0 && z1 && !z2 && z3) || (z0 && !z1 && z2 && !z3)) return "UTF-16";
    return nullptr;
}

TCsvReader::TCsvReader(TSource source) : source_(std::move(source)) {}

const char* TCsvReader::Encoding() {
    if (!started_) Fill();
    return ForeignEncoding(buf_);
}

bool TCsvReader::Fill() {
    if (atEnd_) return false;
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        scanned_ -= pos_;
        pos_ = 0;
    }
    const size_t had = buf_.size();
    buf_.resize(had + kChunk);
    const size_t got = source_(buf_.data() + had, kChunk);
    buf_.resize(had + got);
    if (got == 0) atEnd_ = true;
    if (!started_) {
        started_ = true;
        if (std::string_view(buf_).substr(0, 3) == "\xEF\xBB\xBF") pos_ = scanned_ = 3;
    }
    return got > 0;
}

bool TCsvReader::Next(TCsvRow& row, std::string& error) {
    error.clear();
    // The record ends at the first line break outside quotes (or at the end of the input): find it,
    // reading more while it is not in the buffer. Doubled quotes flip the state twice.
    for (;;) {
        while (scanned_ < buf_.size()) {
            const char c = buf_[scanned_++];
            if (c == '"') {
                inQuotes_ = !inQuotes_;
            } else if (c == '\n' && !inQuotes_) {
                return Parse(row, error);
            }
        }
        if (scanned_ - pos_ > limit_) {
            error = LineError(line_, "the record that starts here is longer than " + std::to_string(limit_) +
                                         " bytes, more than a record can hold");
            return false;
        }
        if (!Fill()) break;
    }
    if (pos_ >= buf_.size()) return false; // the end
    return Parse(row, error);
}

bool TCsvReader::Parse(TCsvRow& row, std::string& error) {
    std::string_view record(buf_.data() + pos_, scanned_ - pos_);
    size_t i = 0;
    if (!ParseRecord(record, i, line_, row, error)) return false;
    pos_ += i;
    // A record cut short by an error inside it never reaches here; a clean one ends where the scan did.
    scanned_ = pos_;
    inQuotes_ = false;
    return true;
}

void AppendCsvCell(std::string& out, std::string_view cell) {
    bool quote = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
    if (!quote) quote = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote)
        AppendQuotedCell(out, cell);
    else
        out += cell;
}

void AppendQuotedCell(std::string& out, std::string_view cell) {
    out += '"';
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void AppendCsvRow(std::string& out, const std::vector<std::string>& cells) {
    for (size_t k = 0; k < cells.size(); ++k) {
        if (k) out += ',';
        AppendCsvCell(out, cells[k]);
    }
    out += '\n';
}

} // namespace exchange
