// Find and Filter on a search panel: the lists and expressions built from the boxes, and the controller
// behind the panel's buttons, menu items, box changes and keys.
#include "browser/FindFilter.h"

#include "browser/MessageTimer.h"
#include "browser/RollUpPanel.h"
#include "browser/StatusPanels.h"
#include "browser/TablePage.h"
#include "engine/TallyTbl.h"
#include "ui/EngineText.h"
#include "ui/ErrorHandler.h"
#include "ui/GuardedConnect.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

namespace tellary {
namespace {

struct TControlsGuard {
    explicit TControlsGuard(tally::TTallyDataset& d) : ds(d) { ds.DisableControls(); }
    ~TControlsGuard() { ds.EnableControls(); }
    TControlsGuard(const TControlsGuard&) = delete;
    TControlsGuard& operator=(const TControlsGuard&) = delete;
    tally::TTallyDataset& ds;
};

} // namespace

TFindArgs BuildFindArgs(const TSearchPanel& panel) {
    TFindArgs args;
    for (size_t i = 0; i < panel.Criteria.size(); ++i) {
        const QString text = panel.BoxText(static_cast<int>(i));
        if (text.isEmpty()) continue;
        args.Names += ';';
        args.Names += panel.Criteria[i].FieldName;
        args.Values += '\t';
        args.Values += ToEngineText(text);
    }
    if (!args.Names.empty() && args.Names.front() == ';') args.Names.erase(0, 1);
    if (!args.Values.empty() && args.Values.front() == '\t') args.Values.erase(0, 1);
    return args;
}

bool PanelMatchable(const TSearchPanel& panel) {
    for (size_t i = 0; i < panel.Criteria.size(); ++i)
        if (!HasEngineForm(panel.BoxText(static_cast<int>(i)))) return false;
    return true;
}

std::string LikeCondition(std::string_view field, std::string_view text, bool anywhere) {
    std::string out(field);
    out += " like \"";
    if (anywhere) out += '*';
    for (char c : text) {
        out += c;
        if (c == '"') out += '"'; // the filter language's escape for a quote inside a string
    }
    out += "*\"";
    return out;
}

std::string BuildFilterText(const TSearchPanel& panel) {
    std::string expr;
    for (size_t i = 0; i < panel.Criteria.size(); ++i) {
        const QString text = panel.BoxText(static_cast<int>(i));
        if (text.isEmpty()) continue;
        if (!expr.empty()) expr += " and ";
        const std::string_view field = panel.Criteria[i].FieldName;
        if (HasEngineForm(text)) {
            expr += LikeCondition(field, ToEngineText(text),
                                  panel.MatchAnywhere && panel.MatchAnywhere->isChecked());
        } else {
            // As '?' the character would be the masks' one-character wildcard. A field never differs
            // from itself, and as a plain condition this keeps the view's caches and shortcuts valid.
            expr += field;
            expr += " <> ";
            expr += field;
        }
    }
    return expr;
}

TSearchController::TSearchController(TTablePage& page, TStatusPanels& status, TMessageTimer& messageTimer,
                                     QObject* parent)
    : QObject(parent), page_(page), table_(page.Table()), panel_(*page.SearchPanel()), status_(status),
      messageTimer_(messageTimer) {
    Wire();
}

void TSearchController::Wire() {
    // The buttons show their mode: pressed (down) in Auto mode. A click must not toggle that look.
    panel_.FindButton->setCheckable(true);
    panel_.FilterButton->setCheckable(true);
    GuardedConnect(panel_.FindButton, &QToolButton::clicked, this, [this] {
        ShowButtonStates();
        Find();
    });
    GuardedConnect(panel_.FilterButton, &QToolButton::clicked, this, [this] {
        ShowButtonStates();
        Filter();
    });
    GuardedConnect(panel_.AutoSearch, &QAction::triggered, this, &TSearchController::AutoSearchClick);
    GuardedConnect(panel_.ManualSearch, &QAction::triggered, this, &TSearchController::ManualSearchClick);
    GuardedConnect(panel_.AutoFilter, &QAction::triggered, this, &TSearchController::AutoFilterClick);
    GuardedConnect(panel_.ManualFilter, &QAction::triggered, this, &TSearchController::ManualFilterClick);
    GuardedConnect(panel_.ClearFilters, &QAction::triggered, this, &TSearchController::ClearFiltersClick);
    // In Auto Filter mode the view follows the choice at once, as it follows the boxes.
    GuardedConnect(panel_.MatchAnywhere, &QAction::triggered, this, [this] {
        if (autoFilter_) Filter();
    });

    for (QWidget* box : panel_.Boxes) {
        if (auto* edit = qobject_cast<QLineEdit*>(box)) {
            // setText with the text the box already has reports no change.
            GuardedConnect(edit, &QLineEdit::textChanged, this, &TSearchController::BoxChange);
        } else if (auto* list = qobject_cast<QComboBox*>(box)) {
            GuardedConnect(list, &QComboBox::currentIndexChanged, this, &TSearchController::BoxChange);
        }
        box->installEventFilter(this);
    }
}

void TSearchController::ShowButtonStates() {
    panel_.FindButton->setChecked(autoSearch_);
    panel_.FilterButton->setChecked(autoFilter_);
}

void TSearchController::Find() {
    const TFindArgs args = BuildFindArgs(panel_);
    // Find again without moving continues after the last hit; any other start is from the first record.
    const bool restart = table_.RecNo() != lastFindRecNo_;
    // A character without a table form would reach the finder as '?', which a stored '?' could match.
    if (!PanelMatchable(panel_) || !table_.FindByFields(args.Names, args.Values, restart)) {
        messageTimer_.Start();
        status_.SetText(TStatusPanels::kMessage, QStringLiteral("Nothing Found"));
    }
    if (!autoSearch_) page_.Grid()->setFocus(Qt::OtherFocusReason);
    lastFindRecNo_ = table_.RecNo();
}

void TSearchController::Filter() {
    {
        // The grid and the status bar follow the finished view once, not each of the two steps.
        TControlsGuard once(table_);
        table_.SetFilter(BuildFilterText(panel_));
        table_.SetFiltered(true);
    }
    if (!autoFilter_) page_.Grid()->setFocus(Qt::OtherFocusReason);
}

void TSearchController::BoxChange() {
    if (autoSearch_) Find();
    if (autoFilter_) Filter();
}

void TSearchController::AutoSearchClick() {
    panel_.AutoSearch->setChecked(true);
    panel_.ManualSearch->setChecked(false);
    autoSearch_ = true;
    ShowButtonStates();
    ManualFilterClick();
}

void TSearchController::ManualSearchClick() {
    panel_.ManualSearch->setChecked(true);
    panel_.AutoSearch->setChecked(false);
    autoSearch_ = false;
    ShowButtonStates();
}

void TSearchController::AutoFilterClick() {
    panel_.AutoFilter->setChecked(true);
    panel_.ManualFilter->setChecked(false);
    autoFilter_ = true;
    ShowButtonStates();
    ManualSearchClick();
}

void TSearchController::ManualFilterClick() {
    panel_.ManualFilter->setChecked(true);
    panel_.AutoFilter->setChecked(false);
    autoFilter_ = false;
    ShowButtonStates();
}

void TSearchController::ClearFiltersClick() {
    table_.SetFilter(std::string());
    table_.SetFiltered(false);
    // Each box reports its change only when it really changes, so in an Auto mode every emptied box
    // re-runs Find or Filter with the boxes still filled.
    for (int i : ClearOrder(page_.Entry().Table)) {
        if (QLineEdit* edit = panel_.Edit(i)) {
            if (!edit->text().isEmpty()) edit->clear();
        } else if (QComboBox* list = panel_.List(i)) {
            if (list->currentIndex() != 0) list->setCurrentIndex(0);
        }
    }
}

void TSearchController::FocusFirstBox() {
    if (panel_.Boxes.empty()) return;
    if (panel_.Panel->RolledUp()) panel_.Panel->SetRolledUp(false);
    QWidget* box = panel_.Boxes.front();
    box->setFocus(Qt::ShortcutFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->selectAll();
}

bool TSearchController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~Qt::KeypadModifier) return QObject::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Guarded([this] { Find(); });
        return true;
    case Qt::Key_Escape:
        // An open drop-down list closes on Esc by itself; this is the closed box.
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
            if (!edit->text().isEmpty()) edit->clear();
        } else if (auto* list = qobject_cast<QComboBox*>(watched)) {
            if (list->currentIndex() != 0) list->setCurrentIndex(0);
        }
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tellary
