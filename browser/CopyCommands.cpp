// "Copy selected" and "Copy whole record" on a table page, laid out as the page's catalogue entry says.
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
    const TTableEntry& entry = page.Entry();
    std::string text;
    switch (entry.RecordCopy) {
    case TRecordCopy::Lines:
        for (const TCopyLine& line : entry.CopyLines) {
            if (!text.empty()) text += "\r\n";
            text += line.Label;
            text += FieldAt(t, line.Position).AsString();
        }
        break;
    case TRecordCopy::FirstTwo:
        text = FieldAt(t, 0).AsString() + ": " + FieldAt(t, 1).AsString();
        break;
    case TRecordCopy::SelectedField: {
        // The field's own name, not its column title.
        const tally::TTallyDataField& f = SelectedField(page);
        text = f.FieldName() + ": " + f.AsString();
        break;
    }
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
    const tally::TTallyDataField& field = t.FieldByName(page.Entry().CopiedField);
    const std::vector<int> rows = page.SelectedRows();
    if (rows.empty()) return;
    // The records the selection names, taken before the table moves.
    std::vector<tally::TBookmark> marks;
    marks.reserve(rows.size());
    for (int row : rows)
        if (row >= 0 && row < t.RecordCount()) marks.push_back(t.ViewRecord(row));
    // The values are read where they lie: moving the table to each record would make the grid and the
    // status bar follow every step, minutes for a selection of a million rows.
    std::string text;
    for (size_t i = 0; i < marks.size(); ++i) {
        text += field.TextOf(marks[i]->Data, false);
        if (i + 1 < marks.size()) text += "\r\n";
    }
    // The walk ends on the last record of the list, and the selection stays as the user made it.
    if (!marks.empty()) {
        TFollowGuard keepSelection(page);
        t.GotoBookmark(marks.back());
    }
    clipboard->setText(FromEngineText(text));
}

void CopyWholeRecord(TTablePage& page) {
    // Built completely before the clipboard is touched, so a failure leaves it as it was.
    const QString text = WholeRecordText(page);
    QGuiApplication::clipboard()->setText(text);
}

} // namespace tellary
