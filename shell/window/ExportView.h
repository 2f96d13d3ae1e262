// "Export view as CSV..." (the grids' context menu and the toolbar): the current page's record view,
// with its filter and sort, written as CSV, tab-separated text or JSON as the file's name asks; and
// "Copy rows with titles" (Ctrl+Shift+C), the selected rows as a table for spreadsheets and mail.
#pragma once
#include "exchange/TableIo.h"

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
    // The save dialog's choice of header: the grid's column titles, or the typed header ("City:S") that
    // `tally-table import` reads back.
    static const QString kTitlesFilter;
    static const QString kTypedFilter;

    // Adds the items to every grid's context menu and the export to the toolbar.
    explicit TExportView(TMainForm& form);

    QAction* Item() const { return item_; }
    QAction* CopyRowsItem() const { return copyRows_; }
    // Asks for the file and the header (a save dialog unless replaced), then writes the current page's
    // view to it and says where it went in the message panel.
    void ExportClick();
    // Writes a page's view to `fileName` through the safe write, in the form the name asks for. The
    // grid's columns come first, in the grid's order and under its titles, then the fields the grid does
    // not show; with `typedHeader` every field in record order under "Name:Type", as import reads it. A
    // progress dialog shows when the writing takes longer than half a second; false when the user
    // cancelled it (nothing is written then). Raises the tool's error when the file cannot be written.
    bool ExportTo(TTablePage& page, const QString& fileName, bool typedHeader = false);
    // Puts the current page's selected rows (the current one when none is selected) on the clipboard
    // under the grid's column titles: as tab-separated text and as an HTML table.
    void CopyRowsClick();

    // Tests answer the file question themselves: given the suggested path, return the chosen one (empty:
    // cancelled).
    void SetFileChooser(std::function<QString(const QString& suggested)> chooser) {
        chooser_ = [chooser = std::move(chooser)](const QString& s, QString*) { return chooser(s); };
    }
    // The same, also choosing the dialog's file type (kTitlesFilter, kTypedFilter, ...).
    void SetFileDialog(std::function<QString(const QString& suggested, QString* filter)> chooser) {
        chooser_ = std::move(chooser);
    }

  private:
    // The grid's columns in the order it shows them, with their titles; `all` adds the fields it hides.
    exchange::TViewLayout GridLayout(TTablePage& page, bool all) const;

    TMainForm& form_;
    QAction* item_;
    QAction* copyRows_;
    std::function<QString(const QString&, QString*)> chooser_;
};

} // namespace tellary
