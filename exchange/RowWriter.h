// The one writer per output format: a layout's rows as CSV, tab-separated text or JSON, written into a
// row text. The tool's export, the program's view export and copy all go through it. Private to the
// exchange library.
#pragma once
#include "exchange/RowText.h"
#include "exchange/ViewWriters.h"

#include <string>
#include <vector>

namespace exchange {

class TRowWriter {
  public:
    // The titles of `layout` (typed "Name:Type" when it gives none) are fixed here.
    TRowWriter(const tally::TTallyCursor& store, const TViewLayout& layout);

    // What comes before the rows: the title row, or JSON's opening bracket.
    void Begin(TRowText& out) const;
    // One record's row; `recordNumber` names it in an error (TToolError for a value no cell can show).
    // Rows are self-contained, so they may be made in any order: Between() goes before every row but
    // the first one written.
    void Row(TRowText& out, const uint8_t* slot, int recordNumber);
    void Between(TRowText& out) const {
        if (format_ == TViewFormat::Json) out.Append(',');
    }
    // What comes after `rows` rows.
    void End(TRowText& out, size_t rows) const;

  private:
    const tally::TTallyCursor& store_;
    std::vector<int> fields_;
    std::vector<std::string> titles_; // UTF-8; for JSON already as JSON strings
    TViewFormat format_;
    bool wholeRecords_; // CSV of every field in record order: straight from the record slots
    std::vector<std::string> cells_;
};

} // namespace exchange
