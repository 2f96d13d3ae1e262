// The lookup box: runs the shared lookup over the open tables and shows its whole answer.
#include "shell/window/LookupBox.h"

#include "browser/FindFilter.h"
#include "browser/GridModel.h"
#include "browser/MessageTimer.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "browser/TextFit.h"
#include "shell/window/MainForm.h"
#include "ui/GuardedConnect.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QShortcut>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tellary {

namespace {

// What a line of the answer list stands for.
enum TAnswerLine { alReading, alFinding, alSample };
constexpr int kLineRole = Qt::UserRole;
constexpr int kIndexRole = Qt::UserRole + 1;
// Record lines shown per reading.
constexpr size_t kMostLines = 100;

// A record's values each with its column's title, as the page's grid heads them ("City: Jacksonville;
// State: FL"); a field the grid does not show keeps its name.
QString RecordLine(const exchange::TLookupFinding& f, const exchange::TLookupTables& tables,
                   const TTablePage* page) {
    QStringList parts;
    for (const auto& [field, text] : exchange::FindingFields(f, tables)) {
        QString title = QString::fromStdString(field);
        if (page)
            for (const TColumnSpec& c : page->Entry().Columns)
                if (QString::fromLatin1(c.FieldName.data(), static_cast<qsizetype>(c.FieldName.size()))
                        .compare(title, Qt::CaseInsensitive) == 0)
                    title = QString::fromLatin1(c.Title.data(), static_cast<qsizetype>(c.Title.size()));
        parts << QStringLiteral("%1: %2").arg(title, QString::fromStdString(text));
    }
    return parts.join(QStringLiteral("; "));
}

} // namespace

TLookupBox::TLookupBox(TMainForm& form) : QObject(&form), form_(form) {
    QToolBar* bar = form.MainToolBar();
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    edit_ = new QLineEdit(bar);
    edit_->setObjectName(QStringLiteral("LookupBox"));
    edit_->setPlaceholderText(QStringLiteral("Lookup (Ctrl+L)"));
    edit_->setToolTip(
        QStringLiteral("Paste an ABA or routing number, a card number or prefix, a ZIP code, an "
                       "SSN, a phone or dial area code, or a US state or UK region and press "
                       "Enter to see what it is and where it is (Ctrl+L)"));
    edit_->setAccessibleName(QStringLiteral("Lookup"));
    edit_->setClearButtonEnabled(true);
    edit_->setFixedWidth(ScaledWidth(170, edit_->font()));
    bar->addWidget(edit_);
    GuardedConnect(edit_, &QLineEdit::returnPressed, this, &TLookupBox::LookupClick);

    // The answer: a popup under the box, closed by a click elsewhere or Escape.
    popup_ = new QFrame(&form, Qt::Popup);
    popup_->setObjectName(QStringLiteral("LookupAnswer"));
    popup_->setFrameShape(QFrame::StyledPanel);
    popup_->setAccessibleName(QStringLiteral("Lookup answer"));
    auto* layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(1, 1, 1, 1);
    // The popup is exactly as tall as its list: a window's own minimum would add empty bands.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    list_ = new QListWidget(popup_);
    list_->setObjectName(QStringLiteral("LookupAnswerList"));
    list_->setAccessibleName(QStringLiteral("Lookup answer"));
    list_->setWordWrap(true);
    list_->setTextElideMode(Qt::ElideNone);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    layout->addWidget(list_);
    GuardedConnect(list_, &QListWidget::itemActivated, this, &TLookupBox::AnswerActivated);
    GuardedConnect(list_, &QListWidget::itemClicked, this, &TLookupBox::AnswerActivated);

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

exchange::TLookupTables TLookupBox::Tables() const {
    return [this](std::string_view file) -> const tally::TTallyDataset* {
        TTablePage* page = PageOfFile(file);
        return page && page->Table().Active() ? &page->Table() : nullptr;
    };
}

void TLookupBox::LookupClick() {
    const QString text = edit_->text();
    if (text.trimmed().isEmpty()) return;
    last_ = exchange::Lookup(text.toStdString(), Tables());
    FillAnswer();
    if (last_.Findings.empty()) {
        form_.MessageTimer().Start();
        form_.Status().SetText(TStatusPanels::kMessage, QStringLiteral("Nothing Found"));
    } else {
        // The page follows the leading reading only: a routing number that no table holds must not
        // land on an SSN area that some table does.
        const exchange::TLookupReading& lead = last_.Readings.front();
        if (!lead.Findings.empty()) ShowFinding(lead.Findings.front());
        // This answer stays: an earlier "Nothing Found" must not clear it when its time is up. The typed
        // value is not repeated, so a Social Security number shows nowhere but in the box.
        form_.MessageTimer().Stop();
        const int n = static_cast<int>(last_.Findings.size());
        const QString what = QString::fromStdString(lead.What);
        form_.Status().SetText(
            TStatusPanels::kMessage,
            lead.Findings.empty()
                ? what
                : QStringLiteral("%1; %2 found")
                      .arg(what, n == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(n)));
    }
    if (!last_.Readings.empty()) ShowAnswer();
}

void TLookupBox::FillAnswer() {
    list_->clear();
    const exchange::TLookupTables tables = Tables();
    QFont bold = list_->font();
    bold.setBold(true);
    int index = 0;
    std::vector<std::string> samples;
    for (const exchange::TLookupReading& reading : last_.Readings) {
        auto* head = new QListWidgetItem(QString::fromStdString(reading.What), list_);
        head->setFont(bold);
        head->setFlags(Qt::ItemIsEnabled);
        head->setData(kLineRole, alReading);
        // A short prefix over a large card table can fit thousands of BINs: the list stays readable.
        const size_t shown = std::min(reading.Findings.size(), kMostLines);
        for (size_t k = 0; k < reading.Findings.size(); ++k) {
            const exchange::TLookupFinding& f = reading.Findings[k];
            if (k == shown) {
                auto* more = new QListWidgetItem(
                    QStringLiteral("    ... and %1 more").arg(reading.Findings.size() - shown), list_);
                more->setFlags(Qt::ItemIsEnabled);
                more->setData(kLineRole, alReading);
                index += static_cast<int>(reading.Findings.size() - shown);
                break;
            }
            TTablePage* page = PageOfFile(f.FileName);
            const QString caption =
                page ? QString::fromLatin1(page->Entry().Caption.data(),
                                           static_cast<qsizetype>(page->Entry().Caption.size()))
                     : QString::fromStdString(f.FileName);
            auto* item = new QListWidgetItem(
                QStringLiteral("    %1 \u2014 %2").arg(caption, RecordLine(f, tables, page)), list_);
            item->setToolTip(QStringLiteral("Show this record on the %1 page").arg(caption));
            item->setData(kLineRole, alFinding);
            item->setData(kIndexRole, index++);
        }
        for (const std::string& file : reading.SampleTables)
            if (std::find(samples.begin(), samples.end(), file) == samples.end()) samples.push_back(file);
    }
    // Tables of sample rows: the way to the page that imports the real directory.
    for (const std::string& file : samples) {
        TTablePage* page = PageOfFile(file);
        if (!page) continue;
        const QString caption = QString::fromLatin1(page->Entry().Caption.data(),
                                                    static_cast<qsizetype>(page->Entry().Caption.size()));
        auto* item = new QListWidgetItem(
            QStringLiteral(
                "The %1 page holds sample rows only: open it to import the Federal Reserve's directory "
                "(Import directory...)")
                .arg(caption),
            list_);
        item->setData(kLineRole, alSample);
        item->setData(kIndexRole, page->Entry().Tag);
    }
}

void TLookupBox::ShowAnswer() {
    const QRect screen =
        (edit_->screen() ? edit_->screen() : QGuiApplication::primaryScreen())->availableGeometry();
    const int width = std::min(std::max(ScaledWidth(480, list_->font()), edit_->width()), screen.width());
    list_->setFixedWidth(width - 2);
    list_->doItemsLayout();
    // The list's own frame and nothing more: no empty band above or below the lines.
    int height = 2 * list_->frameWidth();
    for (int i = 0; i < list_->count(); ++i)
        height += list_->visualItemRect(list_->item(i)).height();
    height = std::min(height, screen.height() * 3 / 5);
    list_->setFixedHeight(height);
    popup_->adjustSize();
    QPoint at = edit_->mapToGlobal(QPoint(edit_->width() - popup_->width(), edit_->height()));
    at.setX(std::clamp(at.x(), screen.left(), std::max(screen.left(), screen.right() - popup_->width())));
    at.setY(std::clamp(at.y(), screen.top(), std::max(screen.top(), screen.bottom() - popup_->height())));
    popup_->move(at);
    popup_->show();
    // The first record line is the one already shown; the keys move on from it.
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->data(kLineRole).toInt() != alReading) {
            list_->setCurrentRow(i);
            break;
        }
    list_->setFocus();
}

void TLookupBox::AnswerActivated(QListWidgetItem* item) {
    if (!item) return;
    const int kind = item->data(kLineRole).toInt();
    const int index = item->data(kIndexRole).toInt();
    if (kind == alFinding && index >= 0 && index < static_cast<int>(last_.Findings.size())) {
        popup_->hide();
        ShowFinding(last_.Findings[static_cast<size_t>(index)]);
    } else if (kind == alSample) {
        popup_->hide();
        form_.ShowPageOfTag(index);
    }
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
    int column = grid->currentIndex().isValid() ? grid->currentIndex().column() : 0;
    // A finding of one field (a UK region) lands on that field's cell.
    const auto& columns = page->Entry().Columns;
    for (size_t c = 0; c < columns.size() && !finding.Field.empty(); ++c)
        if (QString::fromLatin1(columns[c].FieldName.data(),
                                static_cast<qsizetype>(columns[c].FieldName.size()))
                .compare(QString::fromStdString(finding.Field), Qt::CaseInsensitive) == 0) {
            column = static_cast<int>(c);
            grid->setCurrentIndex(page->Model()->index(pos, column));
        }
    grid->scrollTo(page->Model()->index(pos, column), QAbstractItemView::PositionAtCenter);
}

} // namespace tellary
