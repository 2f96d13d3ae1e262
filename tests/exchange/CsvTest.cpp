// Reading and writing CSV records.
#include "exchange/Csv.h"

#include <gtest/gtest.h>

using exchange::AppendCsvCell;
using exchange::ParseCsv;
using exchange::TCsvRow;

namespace {

// One parse expectation: Cells holds the cells of each record, and Lines holds, at the same index,
// the 1-based line on which that record starts.
struct TParseCase {
    const char* Name;
    std::string Text;
    std::vector<std::vector<std::string>> Cells;
    std::vector<size_t> Lines;
};

TEST(Csv, ParsesRecords) {
    const TParseCase cases[] = {
        {"plain LF", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"CRLF", "a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"no final break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}, {1, 2}},
        {"BOM skipped", "\xEF\xBB\xBFx\n", {{"x"}}, {1}},
        {"empty cells", ",\n,,x\n", {{"", ""}, {"", "", "x"}}, {1, 2}},
        {"quoted comma and quote", "\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}, {1}},
        {"quoted empty", "\"\",x\n", {{"", "x"}}, {1}},
        {"embedded newlines keep the start line",
         "h\n\"one\ntwo\r\nthree\"\nnext\n",
         {{"h"}, {"one\ntwo\r\nthree"}, {"next"}},
         {1, 2, 5}},
        {"empty line is a one-cell record", "h\n\nx\n", {{"h"}, {""}, {"x"}}, {1, 2, 3}},
        {"blanks are data", " a , b \n", {{" a ", " b "}}, {1}},
        {"quoted cell at end of text", "\"q\"", {{"q"}}, {1}},
        {"empty text", "", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<TCsvRow> rows;
        std::string error;
        ASSERT_TRUE(ParseCsv(c.Text, rows, error)) << c.Name << ": " << error;
        // ASSERT ends the test on a count mismatch, so the loop below never indexes past c.Cells
        // or c.Lines.
        ASSERT_EQ(rows.size(), c.Cells.size()) << c.Name;
        for (size_t r = 0; r < rows.size(); ++r) {
            EXPECT_EQ(rows[r].Cells, c.Cells[r]) << c.Name << " row " << r;
            EXPECT_EQ(rows[r].Line, c.Lines[r]) << c.Name << " row " << r;
        }
    }
}

// Each text must fail, and the error names the line holding the fault, not the line where the
// record starts.
TEST(Csv, RejectsMalformedInputNamingTheLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\n\"open\nstill open", "line 2: quoted cell is not closed"},
        {"a\n\"q\"x\n", "line 2: unexpected text after a closing quote"},
        {"a\nb\"c\n", "line 2: quote inside an unquoted cell"},
        {"a\rb\n", "line 1: carriage return outside quotes"},
    };
    for (const auto& [text, message] : cases) {
        std::vector<TCsvRow> rows;
        std::string error;
        // Only the result and the message are checked; rows may hold anything after a failure.
        EXPECT_FALSE(ParseCsv(text, rows, error)) << text;
        EXPECT_EQ(error, message) << text;
    }
}

// Quotes are expected only for a comma, quote, CR or LF anywhere, or a blank at either end; an
// inner blank stays bare.
TEST(Csv, QuotesOnlyWhereNeeded) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"x\"", "\"say \"\"x\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" lead", "\" lead\""},
        {"trail ", "\"trail \""},
        {"in side", "in side"},
    };
    for (const auto& [cell, expected] : cases) {
        std::string out;
        AppendCsvCell(out, cell);
        EXPECT_EQ(out, expected);
        // Whatever the writer makes, the reader gives back.
        std::vector<TCsvRow> rows;
        std::string error;
        // The writer adds no line end, so one is appended; even the empty cell must come back as
        // one record with one empty cell.
        ASSERT_TRUE(ParseCsv(out + "\n", rows, error)) << error;
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Cells, std::vector<std::string>{cell});
    }
}

} // namespace
