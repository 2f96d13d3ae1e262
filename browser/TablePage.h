// One table page of the main window: the table, its data source, its grid and (on seven pages) the
// search panel docked under the grid. The grid and the table's current record follow each other.
#pragma once
#include "browser/Catalogue.h"
#include "browser/SearchPanel.h"
#include "engine/TallyTbl.h"

#include <QWidget>

#include <optional>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTableView;

namespace tellary {

class TSelectionOrder;
class TTallyGridModel;

class TTablePage : public QWidget {
    Q_OBJECT
  public:
    explicit TTablePage(const TTableEntry& entry, QWidget* parent = nullptr);
    ~TTablePage() override;

    const TTableEntry& Entry() const { return entry_; }
    tally::TTallyTable& Table() { return table_; }
    // The data source's OnDataChange is the main window's; OnDataEvent drives the grid.
    tally::TTallyDataSource& DataSource() { return source_; }
    QTableView* Grid() const { return grid_; }
    TTallyGridModel* Model() const { return model_; }
    // Null on pages without a search panel.
    TSearchPanel* SearchPanel() { return panel_ ? &*panel_ : nullptr; }

    // A column's width when no stored width exists: its designed width scaled to the grid's font, and at
    // least what its title needs.
    int DefaultColumnWidth(int column) const;

    // Whether a move of the current record made by the program re-selects the grid's current row or cell
    // (the normal case), or leaves the user's selection alone (while a command walks the selection).
    void SetSelectionFollowsRecord(bool v) { selectionFollowsRecord_ = v; }
    bool SelectionFollowsRecord() const { return selectionFollowsRecord_; }

    // The grid's selected rows (view positions) in the order the user selected them; on pages without
    // multi-row selection, empty.
    std::vector<int> SelectedRows() const;

    // A line above the grid saying what the page holds, with a button beside it that runs `action`
    // (none when null); an empty text hides the line.
    void SetNotice(const QString& text, QAction* action = nullptr);
    // The line's parts; null until a notice was first set.
    QWidget* Notice() const { return notice_; }
    QLabel* NoticeLabel() const { return noticeLabel_; }
    QPushButton* NoticeButton() const { return noticeButton_; }

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void KeepSelectionVisible();
    void DataEvent(const tally::TDataChange& change);
    void CurrentRowChanged(const QModelIndex& current);
    void ShowCurrentRecord(bool centre);

    const TTableEntry& entry_;
    tally::TTallyTable table_;
    tally::TTallyDataSource source_;
    TTallyGridModel* model_;
    QTableView* grid_;
    std::optional<TSearchPanel> panel_;
    TSelectionOrder* selectionOrder_ = nullptr;
    QWidget* notice_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    QPushButton* noticeButton_ = nullptr;
    QMetaObject::Connection noticeClick_;
    bool syncing_ = false; // a move between grid and table is in progress: do not echo it back
    bool selectionFollowsRecord_ = true;
};

} // namespace tellary
