// Column-title sorting: the click handler and the sort order it sets on the table.
#include "browser/TitleSort.h"

#include "browser/GridModel.h"
#include "browser/TablePage.h"
#include "engine/TallyTbl.h"
#include "ui/GuardedConnect.h"

#include <QHeaderView>
#include <QTableView>

namespace tellary {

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
    if (!page.Entry().Sortable) {
        titles->setSectionsClickable(false);
        return;
    }
    titles->setSectionsClickable(true);
    GuardedConnect(titles, &QHeaderView::sectionClicked, &page, [&page](int column) {
        if (column < 0 || column >= page.Model()->columnCount()) return;
        TitleClick(page.Table(), page.Model()->Column(column).FieldName);
    });
}

} // namespace tellary
