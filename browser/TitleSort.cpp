// Column-title sorting: the click handler and the sort order it sets on the table.
#include "browser/TitleSort.h"

#include "browser/GridModel.h"
#include "browser/TablePage.h"
#include "engine/TallyTbl.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

namespace tellary {

// A different field sets it ascending; the same field alternates between ascending and descending.
// Clicks on A, A, A, B give A ascending, A descending, A ascending, B ascending. A sort on several
// fields, such as "A;B", never equals one field name, so a click replaces it.
void TitleClick(tally::TTallyTable& table, std::string_view fieldName) {
    if (table.IndexFieldNames() != fieldName) {
        table.SetIndexFieldNames(std::string(fieldName));
        table.SetSortOptions(0);
    } else if (table.SortOptions() == 0) {
        table.SetSortOptions(tally::vsoDescendSort);
    } else {
        table.SetSortOptions(0);
    }
}

void AttachTitleSort(TTablePage& page) {
    QHeaderView* titles = page.Grid()->horizontalHeader();
    titles->setSortIndicatorShown(false); // nothing but the order tells which column sorts the grid
    // Unsortable pages get titles that cannot be clicked and no handler at all.
    if (!page.Entry().Sortable) {
        titles->setSectionsClickable(false);
        return;
    }
    titles->setSectionsClickable(true);
    GuardedConnect(titles, &QHeaderView::sectionClicked, &page, [&page](int column) {
        // The column is checked against the model's count before its field name is read.
        if (column < 0 || column >= page.Model()->columnCount()) return;
        TitleClick(page.Table(), page.Model()->Column(column).FieldName);
    });
}

QAction* AttachKeyboardSort(TTablePage& page) {
    if (!page.Entry().Sortable) return nullptr;
    QTableView* grid = page.Grid();
    // The action is parented to the grid, and its WidgetShortcut context means the key fires only
    // while the grid has the focus.
    auto* item = new QAction(QStringLiteral("Sort by this column"), grid);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    item->setShortcutContext(Qt::WidgetShortcut);
    item->setToolTip(QStringLiteral("Sort by the current cell's column, as a click on its title does"));
    grid->addAction(item);
    GuardedConnect(item, &QAction::triggered, &page, [&page] {
        // With no current cell the column is -1, so the key does nothing.
        const int column = page.Grid()->currentIndex().column();
        if (column < 0 || column >= page.Model()->columnCount()) return;
        TitleClick(page.Table(), page.Model()->Column(column).FieldName);
    });
    // The header's tooltip names the key in the platform's native text.
    page.Grid()->horizontalHeader()->setToolTip(
        QStringLiteral("Click a title to sort by its column; again for the other way (keys: %1)")
            .arg(item->shortcut().toString(QKeySequence::NativeText)));
    return item;
}

} // namespace tellary
