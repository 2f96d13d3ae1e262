#include "shell/window/LookupBox.h"

#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "browser/MessageTimer.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "browser/TextFit.h"
#include "shell/window/MainForm.h"
#include "ui/GuardedConnect.h"

#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>

namespace tellary {

TLookupBox::TLookupBox(TMainForm& form) : QObject(&form), form_(form) {
    QToolBar* bar = form.MainToolBar();
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    edit_ = new QLineEdit(bar);
    edit_->setObjectName(QStringLiteral("LookupBox"));
    edit_->setPlaceholderText(QStringLiteral("Lookup (Ctrl+L)"));
    edit_->setToolTip(QStringLiteral("Paste an ABA or routing number, a card number, a ZIP code, a phone "
                                     "number or a state and press Enter to see what it is and where it is"));
    edit_->setClearButtonEnabled(true);
    edit_->setFixedWidth(ScaledWidth(170, edit_->font()));
    bar->addWidget(edit_);
    GuardedConnect(edit_, &QLineEdit::returnPressed, this, &TLookupBox::LookupClick);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), &form);
    connect(shortcut, &QShortcut::activated, this, [this] {
        edit_->setFocus(Qt::ShortcutFocusReason);
        edit_->selectAll();
    });
}

TTablePage* TLookupBox::PageOfFile(std::string_view fileName) const {
    for (int table = 1; table <= kTableCount; ++table) {
        if (TableSpec(table).FileName != fileName) continue;
        return form_.PageOfTag(TagOfTable(table));
    }
    return nullptr;
}

void TLookupBox::LookupClick() {
    const QString text = edit_->text();
    if (text.trimmed().isEmpty()) return;
    const exchange::TLookupTables tables = [this](std::string_view file) -> const tally::TTallyDataset* {
        TTablePage* page = PageOfFile(file);
        return page && page->Table().Active() ? &page->Table() : nullptr;
    };
    last_ = exchange::Lookup(text.toStdString(), tables);
    if (last_.Findings.empty()) {
        form_.MessageTimer().Start();
        form_.Status().SetText(TStatusPanels::kMessage, QStringLiteral("Nothing Found"));
        return;
    }
    ShowFinding(last_.Findings.front());
    const int n = static_cast<int>(last_.Findings.size());
    form_.Status().SetText(
        TStatusPanels::kMessage,
        QStringLiteral("%1: %2; %3 found")
            .arg(text.trimmed(), QString::fromStdString(last_.What))
            .arg(n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n)));
}

void TLookupBox::ShowFinding(const exchange::TLookupFinding& finding) {
    TTablePage* page = PageOfFile(finding.FileName);
    if (!page) return;
    form_.ShowPageOfTag(page->Entry().Tag);
    tally::TTallyTable& table = page->Table();
    auto viewPosition = [&table, &finding] {
        for (int i = 0; i < table.RecordCount(); ++i)
            if (table.ViewRecord(i) == finding.Record) return i;
        return -1;
    };
    int pos = viewPosition();
    if (pos < 0) {
        // The page's filter hides the record: the filter goes, as Clear Filters removes it.
        if (TSearchController* c = form_.SearchControllerOfTag(page->Entry().Tag))
            c->ClearFiltersClick();
        else
            table.SetFiltered(false);
        pos = viewPosition();
    }
    if (pos < 0) return;
    table.SetRecNo(pos + 1);
    QTableView* grid = page->Grid();
    const int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
    grid->scrollTo(page->Model()->index(pos, column), QAbstractItemView::PositionAtCenter);
}

} // namespace tellary
