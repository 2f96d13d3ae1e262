// "Export view as CSV..." in the grids' context menu: the current page's record view, with its filter
// and sort and every field, written as `tally-table export` writes it.
#pragma once
#include <QObject>
#include <QString>

#include <functional>

class QAction;

namespace tellary {

class TMainForm;
class TTablePage;

class TExportView : public QObject {
    Q_OBJECT
  public:
    // Adds the item to every grid's context menu.
    explicit TExportView(TMainForm& form);

    QAction* Item() const { return item_; }
    // Asks for the file (a save dialog unless replaced), then writes the current page's view to it.
    void ExportClick();
    // Writes a page's view to `fileName` through the safe write. A progress dialog shows when the writing
    // takes longer than half a second; false when the user cancelled it (nothing is written then).
    // Raises the tool's error when the file cannot be written.
    bool ExportTo(TTablePage& page, const QString& fileName);

    // Tests answer the file question themselves: given the suggested path, return the chosen one (empty:
    // cancelled).
    void SetFileChooser(std::function<QString(const QString& suggested)> chooser) {
        chooser_ = std::move(chooser);
    }

  private:
    TMainForm& form_;
    QAction* item_;
    std::function<QString(const QString&)> chooser_;
};

} // namespace tellary
