// A grid's keys beyond the arrows: Tab and Shift+Tab leave the grid for the next and previous control
// (the arrows move between cells), and the Menu key or Shift+F10 open the grid's context menu at the
// current cell.
#pragma once

class QTableView;

namespace tellary {

void AttachGridKeys(QTableView* grid);

} // namespace tellary
