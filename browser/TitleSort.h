// Sorting a page's grid by a click on a column title: ascending first, then descending and back on
// further clicks on the same title; another title starts ascending again.
#pragma once
#include <string_view>

class QAction;

namespace tally {
class TTallyTable;
}

namespace tellary {

class TTablePage;

// One title click on the column showing `fieldName` (compared with the sort field as exact text).
void TitleClick(tally::TTallyTable& table, std::string_view fieldName);

// Connects the page's title clicks when its catalogue entry is sortable; other pages ignore them.
void AttachTitleSort(TTablePage& page);

// On a sortable page, the keyboard's title click: a grid menu item, with its key, that sorts by the
// current cell's column as a click on its title does. Null on the other pages.
QAction* AttachKeyboardSort(TTablePage& page);

} // namespace tellary
