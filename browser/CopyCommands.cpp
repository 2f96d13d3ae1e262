#include "browser/CopyCommands.h"

#include "browser/GridModel.h"
#include "browser/TablePage.h"
#include "engine/TallyTbl.h"
#include "ui/EngineText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTableView>

#include <stdexcept>
#include <string>
#include <string_view>

namespace tellary {
namespace {

struct TLine {
    std::string_view Label;
    int Position; // field position in the record
};

constexpr TLine kAbaLines[] = {{"ABA Number:   ", 0}, {"Bank Name:    ", 1}, {"Bank Address: ", 2},
                               {"Bank City:    ", 3}, {"Bank State:   ", 4}, {"Bank ZiP:     ", 5},
                               {"Bank Phone:   ", 6}};
constexpr TLine kZipLines[] = {{"City:   ", 0}, {"State:  ", 1}, {"ZiP:    ", 2}, {"County: ", 3}};
constexpr TLine kMasterCardLines[] = {
    {"BIN:          ", 0}, {"Bank Name:    ", 1}, {"Bank Country: ", 2}, {"Bank Phone:   ", 3}};
constexpr TLine kVisaLines[] = {{"BIN:          ", 0}, {"Bank Name:    ", 1}, {"Card Type 1:  ", 2},
                                {"Card Type 2:  ", 3}, {"Bank Country: ", 4}, {"Bank Phone:   ", 5}};
// Position 2 of the AMEX record is not shown anywhere.
constexpr TLine kAmexLines[] = {
    {"BIN:          ", 0}, {"Bank Country: ", 1}, {"Card Type:    ", 3}, {"Bank Phone:   ", 4}};
constexpr TLine kPhoneLines[] = {{"State:      ", 0}, {"City:       ", 1}, {"Busy Phone: ", 2}};
constexpr TLine kRoutingLines[] = {{"Routing Number: ", 0},
                                   {"Bank Name:      ", 1},
                                   {"Bank City:      ", 2},
                                   {"Bank State:     ", 3},
                                   {"Bank Phone:     ", 4}};

// Labelled lines by table number; empty for the tables copied as "value: value".
std::span<const TLine> LinesOf(int table) {
    switch (table) {
    case 1:
        return kAbaLines;
    case 2:
        return kZipLines;
    case 3:
        return kMasterCardLines;
    case 4:
        return kVisaLines;
    case 5:
        return kAmexLines;
    case 6:
        return kPhoneLines;
    case 9:
        return kRoutingLines;
    default:
        return {};
    }
}

// The field "Copy selected" takes from every selected row, by table number.
std::string_view CopiedField(int table) {
    switch (table) {
    case 1:
        return "ABANumber";
    case 2:
        return "City";
    case 3:
    case 4:
    case 5:
        return "Bin";
    case 6:
        return "Phone";
    case 7:
        return "StateFull";
    case 9:
        return "RoutingNumber";
    default:
        return {};
    }
}

// A field by its position in the record; a position past the last field is a list-index error.
const tally::TTallyDataField& FieldAt(const tally::TTallyTable& table, int position) {
    const auto& fields = table.Fields();
    if (position < 0 || position >= static_cast<int>(fields.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(position) + ")");
    return *fields[static_cast<size_t>(position)];
}

// The field of the grid's current cell (the first column when there is none).
const tally::TTallyDataField& SelectedField(TTablePage& page) {
    const QModelIndex current = page.Grid()->currentIndex();
    const int column = current.isValid() ? current.column() : 0;
    const int field = page.Model()->FieldIndex(column);
    if (field < 0) return page.Table().FieldByName(page.Model()->Column(column).FieldName); // raises
    return FieldAt(page.Table(), field);
}

// Restores the grid's following of the current record however the walk ends.
struct TFollowGuard {
    explicit TFollowGuard(TTablePage& p) : page(p), old(p.SelectionFollowsRecord()) {
        page.SetSelectionFollowsRecord(false);
    }
    ~TFollowGuard() { page.SetSelectionFollowsRecord(old); }
    TFollowGuard(const TFollowGuard&) = delete;
    TFollowGuard& operator=(const TFollowGuard&) = delete;
    TTablePage& page;
    bool old;
};

} // namespace

QString WholeRecordText(TTablePage& page) {
    tally::TTallyTable& t = page.Table();
    const int table = page.Entry().Table;
    std::string text;
    if (const std::span<const TLine> lines = LinesOf(table); !lines.empty()) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text += "\r\n";
            text += lines[i].Label;
            text += FieldAt(t, lines[i].Position).AsString();
        }
    } else if (table == 8) {
        // UK States: the selected field's own name (not its column title), then its value.
        const tally::TTallyDataField& f = SelectedField(page);
        text = f.FieldName() + ": " + f.AsString();
    } else {
        text = FieldAt(t, 0).AsString() + ": " + FieldAt(t, 1).AsString();
    }
    return FromEngineText(text);
}

QString SelectedFieldText(TTablePage& page) {
    return FromEngineText(SelectedField(page).AsString());
}

void CopySelected(TTablePage& page) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    if (!page.Entry().MultiSelect) {
        clipboard->setText(SelectedFieldText(page));
        return;
    }
    tally::TTallyTable& t = page.Table();
    const tally::TTallyDataField& field = t.FieldByName(CopiedField(page.Entry().Table));
    const std::vector<int> rows = page.SelectedRows();
    if (rows.empty()) return;
    // Bookmarks first: moving the table must not change which records the list names.
    std::vector<tally::TBookmark> marks;
    marks.reserve(rows.size());
    for (int row : rows)
        if (row >= 0 && row < t.RecordCount()) marks.push_back(t.ViewRecord(row));
    std::string text;
    {
        TFollowGuard keepSelection(page);
        for (size_t i = 0; i < marks.size(); ++i) {
            t.GotoBookmark(marks[i]);
            text += field.AsString();
            if (i + 1 < marks.size()) text += "\r\n";
        }
    }
    clipboard->setText(FromEngineText(text));
}

void CopyWholeRecord(TTablePage& page) {
    // Built completely before the clipboard is touched, so a failure leaves it as it was.
    const QString text = WholeRecordText(page);
    QGuiApplication::clipboard()->setText(text);
}

} // namespace tellary
