// Exporting a page's view to a file and copying its selected rows as a table.
#include "shell/window/ExportView.h"

#include "browser/GridModel.h"
#include "browser/MessageTimer.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "shell/window/MainForm.h"
#include "ui/EngineText.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMimeData>
#include <QProgressDialog>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

#include <algorithm>

namespace tellary {

// The dialog's chosen filter is compared to these strings, so they must match the texts in the
// list passed to getSaveFileName exactly.
const QString TExportView::kTitlesFilter = QStringLiteral("CSV with column titles (*.csv)");
const QString TExportView::kTypedFilter =
    QStringLiteral("CSV with typed header for tally-table import (*.csv)");

namespace {

// These two filters only pick the extension for a name that has none. The written format itself
// follows the name, through ViewFormatOfFile.
const QString kTsvFilter = QStringLiteral("Tab-separated text (*.tsv *.tab)");
const QString kJsonFilter = QStringLiteral("JSON (*.json)");

QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// One export action, one copy action and one divider are shared by every grid. Each grid lists
// copy, then the separator, then export.
TExportView::TExportView(TMainForm& form) : QObject(&form), form_(form) {
    item_ = new QAction(QStringLiteral("Export view as CSV..."), this);
    item_->setToolTip(
        QStringLiteral("Export the records this page shows as CSV, tab-separated text or JSON"));
    item_->setIcon(form.style()->standardIcon(QStyle::SP_DialogSaveButton));
    copyRows_ = new QAction(QStringLiteral("Copy rows with titles"), this);
    copyRows_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The action is added to each grid, so Ctrl+Shift+C fires only while focus is inside a grid
    // that holds it.
    copyRows_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto* divider = new QAction(this);
    divider->setSeparator(true);
    // Tables are numbered from 1 to kTableCount inclusive.
    for (int table = 1; table <= kTableCount; ++table) {
        QTableView* grid = form.PageOfTag(TagOfTable(table))->Grid();
        grid->addAction(copyRows_);
        grid->addAction(divider);
        grid->addAction(item_);
    }
    // On the toolbar beside the copy buttons.
    QToolBar* bar = form.MainToolBar();
    QAction* before = form.ToolAction(TToolButton::Options);
    const QList<QAction*> tools = bar->actions();
    const qsizetype at = tools.indexOf(before);
    // When a separator sits right before Options, the export goes before that separator. If
    // Options is first or missing (at 0 or -1), it goes before Options itself.
    if (at > 0 && tools.at(at - 1)->isSeparator()) before = tools.at(at - 1);
    bar->insertAction(before, item_);
    GuardedConnect(item_, &QAction::triggered, this, &TExportView::ExportClick);
    GuardedConnect(copyRows_, &QAction::triggered, this, &TExportView::CopyRowsClick);
}

// Walks the header in visual order, maps each section to its model column and then to a store
// field, and skips hidden columns and columns without a field. With `all`, the unmarked fields
// follow in record order under their engine names: a grid showing fields 3 and 0 of four gives 3,
// 0, 1, 2.
exchange::TViewLayout TExportView::GridLayout(TTablePage& page, bool all) const {
    exchange::TViewLayout layout;
    const QHeaderView* header = page.Grid()->horizontalHeader();
    std::vector<bool> shown(page.Table().Store()->Fields().size(), false);
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        const int field = page.Model()->FieldIndex(column);
        if (column < 0 || header->isSectionHidden(column) || field < 0) continue;
        layout.Fields.push_back(field);
        layout.Titles.push_back(
            page.Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
        shown[static_cast<size_t>(field)] = true;
    }
    if (all) {
        const auto& fields = page.Table().Store()->Fields();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (shown[i]) continue;
            layout.Fields.push_back(static_cast<int>(i));
            layout.Titles.push_back(FromEngineText(fields[i].Name).toStdString());
        }
    }
    return layout;
}

void TExportView::ExportClick() {
    TTablePage* page = form_.PageOfTag(form_.ActiveTag());
    if (!page) return;
    // completeBaseName drops only the last suffix.
    const QString base = QFileInfo(Latin(page->Entry().FileName)).completeBaseName();
    const QString suggested = QDir::home().filePath(base + QStringLiteral(".csv"));
    QString filter = kTitlesFilter;
    QString fileName;
    if (chooser_) {
        // The filter goes by pointer so the chooser can change it; it starts as the titles filter.
        fileName = chooser_(suggested, &filter);
    } else {
        fileName = QFileDialog::getSaveFileName(
            &form_, QStringLiteral("Export view"), suggested,
            QStringList{kTitlesFilter, kTypedFilter, kTsvFilter, kJsonFilter, QStringLiteral("All files (*)")}
                .join(QStringLiteral(";;")),
            &filter);
    }
    if (fileName.isEmpty()) return;
    // A name without an extension takes the one of the chosen type.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += filter == kTsvFilter    ? QStringLiteral(".tsv")
                    : filter == kJsonFilter ? QStringLiteral(".json")
                                            : QStringLiteral(".csv");
    // On a cancel this returns quietly, with no message.
    if (!ExportTo(*page, fileName, filter == kTypedFilter)) return;
    const int n = page->Table().RecordCount();
    // The timer is stopped so an earlier timed message cannot clear this one when its time is up.
    form_.MessageTimer().Stop();
    form_.Status().SetText(TStatusPanels::kMessage,
                           QStringLiteral("%1 exported to %2")
                               .arg(n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n),
                                    QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath())));
}

bool TExportView::ExportTo(TTablePage& page, const QString& fileName, bool typedHeader) {
    const tally::TTallyTable& table = page.Table();
    // With a typed header the layout carries no fields or titles, only the format set next.
    exchange::TViewLayout layout = typedHeader ? exchange::TViewLayout{} : GridLayout(page, true);
    layout.Format = exchange::ViewFormatOfFile(QFile::encodeName(fileName).toStdString());
    QProgressDialog progress(QStringLiteral("Writing %1...").arg(QFileInfo(fileName).fileName()),
                             QStringLiteral("Cancel"), 0, std::max(1, table.RecordCount()), &form_);
    progress.setWindowTitle(QStringLiteral("Export view"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::string text;
    // A null row list means the whole view. The callback returns false after Cancel, which leaves
    // done false.
    const bool done = exchange::ViewText(table, nullptr, layout, text, [&progress](int n, int) {
        progress.setValue(n); // a window-modal dialog keeps the window painted and sees Cancel here
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!done) return false;
    // The file is written only after the whole text is built, so a cancel leaves any existing file
    // as it was.
    exchange::WriteWholeFile(QFile::encodeName(fileName).toStdString(), text);
    return true;
}

void TExportView::CopyRowsClick() {
    TTablePage* page = form_.PageOfTag(form_.ActiveTag());
    if (!page || !page->Table().Active()) return;
    std::vector<int> rows = page->SelectedRows();
    // Outside multi-select pages, or when nothing is selected, only the current row is copied. If
    // there is no current index, nothing is copied.
    if (rows.empty() || !page->Entry().MultiSelect) {
        const QModelIndex current = page->Grid()->currentIndex();
        rows.clear();
        if (current.isValid()) rows.push_back(current.row());
    }
    // Drops rows outside the view's record range.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](int r) { return r < 0 || r >= page->Table().RecordCount(); }),
               rows.end());
    if (rows.empty()) return;
    // Only the columns the grid shows are copied, in its order.
    exchange::TViewLayout layout = GridLayout(*page, false);
    layout.Format = exchange::TViewFormat::Tsv;
    std::string tsv;
    // Both clipboard forms use the same layout, so the TSV and the HTML carry the same columns in
    // the same order.
    exchange::ViewText(page->Table(), &rows, layout, tsv);
    // The same cells as an HTML table, for mail and word processors.
    QString html = QStringLiteral("<table>\n<tr>");
    for (const std::string& title : layout.Titles)
        html += QStringLiteral("<th>%1</th>").arg(QString::fromStdString(title).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    const auto& fields = page->Table().Store()->Fields();
    for (int row : rows) {
        html += QStringLiteral("<tr>");
        const uint8_t* slot = page->Table().ViewRecord(row)->Data;
        for (int f : layout.Fields)
            html +=
                QStringLiteral("<td>%1</td>")
                    .arg(QString::fromStdString(exchange::ValueCellText(slot, fields[static_cast<size_t>(f)]))
                             .toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
    auto* data = new QMimeData;
    data->setText(QString::fromStdString(tsv));
    data->setHtml(html);
    // The clipboard takes ownership of the QMimeData.
    QGuiApplication::clipboard()->setMimeData(data);
}

} // namespace tellary
