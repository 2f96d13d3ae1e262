// The grid's Tab and context-menu keys.
#include "browser/GridKeys.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTableView>

namespace tellary {
namespace {

class TGridKeys : public QObject {
  public:
    explicit TGridKeys(QTableView* grid) : QObject(grid), grid_(grid) { grid->installEventFilter(this); }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
        const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (!menuKey && !shiftF10) return false;
        OpenMenu();
        return true;
    }

  private:
    void OpenMenu() {
        // At the current cell, where the keyboard user's attention is; the grid's corner without one.
        QPoint at(4, 4);
        const QModelIndex current = grid_->currentIndex();
        if (current.isValid()) {
            const QRect cell = grid_->visualRect(current).intersected(grid_->viewport()->rect());
            if (!cell.isEmpty()) at = cell.center();
        }
        const QPoint local = grid_->viewport()->mapTo(grid_, at);
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, local, grid_->mapToGlobal(local));
        QCoreApplication::sendEvent(grid_, &menu);
    }

    QTableView* grid_;
};

} // namespace

void AttachGridKeys(QTableView* grid) {
    // With Tab navigation off, the view passes Tab and Shift+Tab on as focus moves.
    grid->setTabKeyNavigation(false);
    new TGridKeys(grid);
}

} // namespace tellary
