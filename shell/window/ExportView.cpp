#include "shell/window/ExportView.h"

#include "browser/TablePage.h"
#include "exchange/TableIo.h"
#include "shell/window/MainForm.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTableView>

namespace tellary {

TExportView::TExportView(TMainForm& form) : QObject(&form), form_(form) {
    item_ = new QAction(QStringLiteral("Export view as CSV..."), this);
    auto* divider = new QAction(this);
    divider->setSeparator(true);
    for (int table = 1; table <= kTableCount; ++table) {
        QTableView* grid = form.PageOfTag(TagOfTable(table))->Grid();
        grid->addAction(divider);
        grid->addAction(item_);
    }
    GuardedConnect(item_, &QAction::triggered, this, &TExportView::ExportClick);
}

void TExportView::ExportClick() {
    TTablePage* page = form_.PageOfTag(form_.ActiveTag());
    if (!page) return;
    const QString base = QFileInfo(QString::fromLatin1(page->Entry().FileName.data(),
                                                       static_cast<qsizetype>(page->Entry().FileName.size())))
                             .completeBaseName();
    const QString suggested = QDir::home().filePath(base + QStringLiteral(".csv"));
    const QString fileName =
        chooser_ ? chooser_(suggested)
                 : QFileDialog::getSaveFileName(&form_, QStringLiteral("Export view as CSV"), suggested,
                                                QStringLiteral("CSV files (*.csv);;All files (*)"));
    if (fileName.isEmpty()) return;
    ExportTo(*page, fileName);
}

bool TExportView::ExportTo(TTablePage& page, const QString& fileName) {
    const tally::TTallyTable& table = page.Table();
    QProgressDialog progress(QStringLiteral("Writing %1...").arg(QFileInfo(fileName).fileName()),
                             QStringLiteral("Cancel"), 0, std::max(1, table.RecordCount()), &form_);
    progress.setWindowTitle(QStringLiteral("Export view as CSV"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    std::string csv;
    const bool done = exchange::ViewCsv(table, nullptr, csv, [&progress](int n, int) {
        progress.setValue(n); // a window-modal dialog keeps the window painted and sees Cancel here
        return !progress.wasCanceled();
    });
    progress.reset();
    if (!done) return false;
    exchange::WriteWholeFile(QFile::encodeName(fileName).toStdString(), csv);
    return true;
}

} // namespace tellary
