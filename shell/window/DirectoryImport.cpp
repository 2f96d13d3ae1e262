// Importing a Federal Reserve directory into the ABA or the routing table from the program, and the
// sample-rows line above those two grids.
#include "shell/window/DirectoryImport.h"

#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "exchange/Importers.h"
#include "exchange/TableIo.h"
#include "exchange/UserTables.h"
#include "shell/window/MainForm.h"
#include "ui/ErrorHandler.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTableView>

#include <algorithm>
#include <climits>
#include <sstream>

namespace tellary {
namespace {

// Page tags of the two importing pages. The constructor, Item and ShowSampleNotices all rely on
// the ABA page being index 0 of items_ and the Routing page index 1.
constexpr int kAbaTag = 0, kRoutingTag = 8;

using exchange::TDirectoryKind;

// Which directory a file holds: by its first record (as the importers read it), else by its name (the
// importer then says which line is wrong).
TDirectoryKind KindOf(std::string_view text, const QString& file) {
    // The kind read from the text wins over the file's name. Only when DirectoryKindOf has no
    // answer does the name decide: "FPDDIR.TXT" gives Fedwire, and any other name gives FedACH.
    if (const std::optional<TDirectoryKind> kind = exchange::DirectoryKindOf(text)) return *kind;
    return QFileInfo(file).fileName().startsWith(QStringLiteral("fpddir"), Qt::CaseInsensitive)
               ? TDirectoryKind::Fedwire
               : TDirectoryKind::FedAch;
}

// Converts engine strings byte for byte as Latin-1, so each byte becomes one character and no byte
// sequence is rejected.
QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

// For each of the two pages, appends a separator and then the import item to that grid's actions,
// and stores the item in items_ in the same order as tags.
TDirectoryImport::TDirectoryImport(TMainForm& form) : QObject(&form), form_(form) {
    const int tags[] = {kAbaTag, kRoutingTag};
    for (size_t i = 0; i < items_.size(); ++i) {
        const int tag = tags[i];
        QAction* item = new QAction(QStringLiteral("Import directory..."), this);
        item->setToolTip(tag == kAbaTag
                             ? QStringLiteral("Build this table from the FedACH directory (FedACHdir.txt)")
                             : QStringLiteral("Build this table from the FedACH (FedACHdir.txt) or the "
                                              "Fedwire (fpddir.txt) directory"));
        QTableView* grid = form.PageOfTag(tag)->Grid();
        auto* divider = new QAction(this);
        divider->setSeparator(true);
        grid->addAction(divider);
        grid->addAction(item);
        // The tag is captured by value, so each item calls ImportClick with its own page's tag.
        GuardedConnect(item, &QAction::triggered, this, [this, tag] { ImportClick(tag); });
        items_[i] = item;
    }
}

QAction* TDirectoryImport::Item(int tag) const {
    if (tag == kAbaTag) return items_[0];
    if (tag == kRoutingTag) return items_[1];
    return nullptr;
}

// A page counts as holding samples only when its table is active, has a store, and IsSampleComment
// accepts the store's table comment. Every other page has its notice cleared, so the line goes
// away once a real table is open.
void TDirectoryImport::ShowSampleNotices() {
    for (int tag : {kAbaTag, kRoutingTag}) {
        TTablePage* page = form_.PageOfTag(tag);
        const tally::TTallyTable& table = page->Table();
        const bool sample =
            table.Active() && table.Store() && exchange::IsSampleComment(table.Store()->TableComment);
        if (!sample) {
            page->SetNotice(QString());
            continue;
        }
        // The import item goes with the notice, so the line offers the same action as the grid's
        // context menu.
        page->SetNotice(
            tag == kAbaTag
                ? QStringLiteral("These are sample rows, not real banks. Import the FedACH directory "
                                 "(FedACHdir.txt, free from the Federal Reserve) to see every ABA number.")
                : QStringLiteral("These are sample rows, not real banks. Import the FedACH directory "
                                 "(FedACHdir.txt) or the Fedwire directory (fpddir.txt), free from the "
                                 "Federal Reserve, to see every routing number."),
            Item(tag));
    }
}

void TDirectoryImport::ImportClick(int tag) {
    // Any tag other than the two importing pages does nothing.
    if (!Item(tag)) return;
    QString file;
    // A chooser set by SetFileChooser replaces the dialog entirely. Its empty answer counts as no
    // file, just like a cancelled dialog.
    if (chooser_) {
        file = chooser_(tag);
    } else {
        const QString filter =
            tag == kAbaTag
                ? QStringLiteral("FedACH directory (FedACHdir.txt *.txt *.TXT);;All files (*)")
                : QStringLiteral("FedACH or Fedwire directory (FedACHdir.txt fpddir.txt *.txt *.TXT);;"
                                 "All files (*)");
        file = QFileDialog::getOpenFileName(
            &form_, QStringLiteral("Import directory"),
            QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), filter);
    }
    // No file chosen: nothing is imported and nothing is reported.
    if (file.isEmpty()) return;
    ImportFile(tag, file);
}

bool TDirectoryImport::ImportFile(int tag, const QString& file) {
    // Item(tag) is null for non-importing tags, which makes page null and the call return false.
    TTablePage* page = Item(tag) ? form_.PageOfTag(tag) : nullptr;
    if (!page) return false;
    const QString shown = QDir::toNativeSeparators(file);
    // Prefixes every refusal with the native-separator path, so each report names the file. It
    // returns false so callers can simply return its result.
    auto refuse = [&shown](const QString& why) {
        ReportError(shown + QStringLiteral(": ") + why);
        return false;
    };

    std::string text;
    try {
        // The whole file is read before anything else. A read error's message already names the
        // file, so it is reported as is rather than through refuse.
        text = exchange::ReadTextFile(QFile::encodeName(file).toStdString());
    } catch (const std::exception& e) {
        ReportError(QString::fromLocal8Bit(e.what())); // names the file itself
        return false;
    }
    const TDirectoryKind kind = KindOf(text, file);
    // The ABA layout needs addresses and ZIP codes, which a Fedwire file lacks. The Routing page
    // accepts both kinds.
    if (tag == kAbaTag && kind == TDirectoryKind::Fedwire)
        return refuse(
            QStringLiteral("a Fedwire directory has no addresses or ZIP codes; the ABA Numbers page "
                           "imports the FedACH directory (FedACHdir.txt)"));

    // The table goes into the user's own folder; the bundled one stays as it is.
    const QString folder = form_.UserTablesDir();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return refuse(QStringLiteral("cannot make the folder %1").arg(QDir::toNativeSeparators(folder)));
    // The target keeps the page's own file name inside the user folder, so ReopenTable opens that
    // copy.
    const QString target = QDir(folder).filePath(Latin(page->Entry().FileName));

    // The range starts as 0..1; step replaces the maximum with the importer's real total.
    QProgressDialog progress(QStringLiteral("Reading %1...").arg(QFileInfo(file).fileName()),
                             QStringLiteral("Cancel"), 0, 1, &form_);
    progress.setWindowTitle(QStringLiteral("Import directory"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progressDelay_);
    // With auto close and reset off, reaching the maximum does not hide the dialog before "Writing
    // the table..." shows. Every path after the import calls reset itself.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    // With no delay the dialog shows at once (its timer runs here), so even a short import is seen.
    if (progressDelay_ == 0) QCoreApplication::processEvents();
    // QProgressDialog takes int, so counts are clamped: a total of 3,000,000,000 shows as INT_MAX.
    // The callback returns false once Cancel was pressed.
    const auto step = [&progress](size_t done, size_t total) {
        progress.setMaximum(static_cast<int>(std::min<size_t>(total, INT_MAX)));
        progress.setValue(static_cast<int>(std::min<size_t>(done, INT_MAX))); // sees Cancel here
        // done == total means reading is over, so the label switches to writing unless the user
        // cancelled.
        if (done == total && !progress.wasCanceled())
            progress.setLabelText(QStringLiteral("Writing the table..."));
        return !progress.wasCanceled();
    };

    const std::string out = QFile::encodeName(target).toStdString();
    const std::string comment =
        (kind == TDirectoryKind::FedAch ? std::string("FedACH") : std::string("Fedwire")) +
        " participant directory, imported " + QDate::currentDate().toString(Qt::ISODate).toStdString();
    std::ostringstream log;
    exchange::TImportReport report;
    // Every refusal gets the file's name below, so the importers do not add it themselves.
    try {
        // Fedwire has one layout. FedACH is written in the ABA layout for the ABA page and in the
        // Routing layout otherwise.
        if (kind == TDirectoryKind::Fedwire)
            report = exchange::ImportFedwire(text, out, comment, log, {}, step);
        else
            report = exchange::ImportFedAch(
                text, tag == kAbaTag ? exchange::TAchLayout::Aba : exchange::TAchLayout::Routing, out,
                comment, log, {}, step);
    } catch (const exchange::TImportCancelled&) {
        // A cancel goes to the message panel, not the error handler.
        progress.reset();
        form_.Status().SetText(TStatusPanels::kMessage,
                               QStringLiteral("Import cancelled; the table stays as it was"));
        return false;
    } catch (const std::exception& e) {
        progress.reset();
        return refuse(QString::fromLocal8Bit(e.what()));
    }
    progress.reset();

    // Order matters: the sample notice is recomputed from the newly opened table, so
    // ShowSampleNotices must follow ReopenTable.
    form_.ReopenTable(tag, target); // raises the engine's error when the new file does not open
    ShowSampleNotices();
    // Other-office and duplicate lines are counted together: 12 plus 3 shows "15 lines skipped".
    const size_t skipped = report.OtherOffice + report.Duplicates;
    QString message =
        QStringLiteral("%1 records imported from %2").arg(report.Written).arg(QFileInfo(file).fileName());
    // The same counts as the tool's summary gives.
    QStringList notes;
    if (skipped > 0) notes << QStringLiteral("%1 lines skipped").arg(skipped);
    if (report.CutCities > 0)
        notes << QStringLiteral("%1 city names cut to %2 characters")
                     .arg(report.CutCities)
                     .arg(exchange::kRoutingCityLength);
    // Notes are appended only when there is at least one, for example " (15 lines skipped, 4 city
    // names cut to N characters)".
    if (!notes.isEmpty()) message += QStringLiteral(" (%1)").arg(notes.join(QStringLiteral(", ")));
    form_.Status().SetText(TStatusPanels::kMessage, message);
    return true;
}

} // namespace tellary
