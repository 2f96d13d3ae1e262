// The fixed catalogue of the main window's pages: captions, tags, table files, grid columns, the
// search panels' criteria and the copy layouts. Everything that acts on "the current page" looks its table up
// here.
#pragma once
#include <span>
#include <string_view>

namespace tellary {

inline constexpr int kPageCount = 12;
inline constexpr int kTableCount = 11;
inline constexpr int kNotesTag = 9;

// The key filter attached to an edit box (typed characters only).
enum class TKeyFilter { None, Digits, Phone };

// What kind of box holds a search criterion.
enum class TBoxKind { Edit, StateList, VisaCardType1, VisaCardType2, AmexCardType };

enum class TPanelLayout {
    Columns, // labels left of their boxes, criteria filled column by column
    Row,     // one row, each label above its box
};

struct TColumnSpec {
    std::string_view FieldName;
    std::string_view Title;
    int Width; // pixels when no stored width exists
    bool Centred;
};

struct TCriterion {
    std::string_view Label;
    TBoxKind Kind;
    std::string_view FieldName; // as Find and Filter name it (matched to the table without regard to case)
    int MaxLength;              // 0: no limit
    bool UpperCase;
    TKeyFilter Keys;
};

// One line of "Copy whole record": the label, then the value of the field at a record position.
struct TCopyLine {
    std::string_view Label;
    int Position;
};

// How "Copy whole record" writes a page's current record.
enum class TRecordCopy {
    Lines,         // one labelled line per copy line, CR LF between them
    FirstTwo,      // "<first field's value>: <second field's value>"
    SelectedField, // "<the grid's selected field's name>: <its value>"
};

struct TTableEntry {
    int Table; // 1..11
    int Tag;   // page tag
    std::string_view Caption;
    std::string_view FileName;
    std::string_view Section; // settings section
    bool Sortable;            // title clicks sort the grid
    bool RowSelect;           // whole row highlighted instead of a current cell
    bool MultiSelect;         // several rows may be selected
    std::span<const TColumnSpec> Columns;
    std::span<const TCriterion> Criteria; // empty: the page has no search panel
    TPanelLayout Layout;
    int RowsPerColumn; // Columns layout: criteria per column
    TRecordCopy RecordCopy;
    std::span<const TCopyLine> CopyLines; // the Lines layout's lines
    std::string_view CopiedField;         // pages with multi-row selection: what "Copy selected" takes
    bool HasSearchPanel() const { return !Criteria.empty(); }
};

// A page of the page control: a table page or the Notes page.
struct TPageSpec {
    std::string_view Caption;
    int Tag;
    int Table; // 0 for the Notes page
};

// The twelve pages in page-control order (the first is shown at start).
std::span<const TPageSpec> Pages();
// The catalogue entry of table 1..11.
const TTableEntry& TableSpec(int table);
// The table of a page tag (0 for the Notes page) and the tag of a table.
int TableOfTag(int tag);
int TagOfTable(int table);
// The order in which start-up opens the tables.
std::span<const int> OpeningOrder();

// The order in which "Clear Filters" empties a panel's boxes, as criterion indexes: the edit boxes first,
// then the lists (which is not always criteria order). Empty for a table without a search panel.
std::span<const int> ClearOrder(int table);

// The fixed entries of the pick-only lists, the empty entry first.
std::span<const std::string_view> ListEntries(TBoxKind kind);

} // namespace tellary
