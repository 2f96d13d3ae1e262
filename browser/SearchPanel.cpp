// Building a table page's search panel from its catalogue criteria: boxes, labels, buttons and menus.
#include "browser/SearchPanel.h"

#include "browser/KeyFilter.h"
#include "browser/RollUpPanel.h"

#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tellary {

QLineEdit* TSearchPanel::Edit(int criterion) const {
    return qobject_cast<QLineEdit*>(Boxes.at(static_cast<size_t>(criterion)));
}

QComboBox* TSearchPanel::List(int criterion) const {
    return qobject_cast<QComboBox*>(Boxes.at(static_cast<size_t>(criterion)));
}

QString TSearchPanel::BoxText(int criterion) const {
    if (auto* e = Edit(criterion)) return e->text();
    if (auto* l = List(criterion)) return l->currentText();
    return {};
}

namespace {

QWidget* MakeBox(const TCriterion& c, QWidget* parent) {
    if (c.Kind != TBoxKind::Edit) {
        auto* list = new QComboBox(parent); // not editable: pick only
        for (std::string_view entry : ListEntries(c.Kind))
            list->addItem(QString::fromLatin1(entry.data(), static_cast<qsizetype>(entry.size())));
        list->setMaxVisibleItems(20);
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // The state list starts on its empty entry; the card-type lists start with nothing picked.
        list->setCurrentIndex(c.Kind == TBoxKind::StateList ? 0 : -1);
        return list;
    }
    auto* edit = new QLineEdit(parent);
    if (c.MaxLength > 0) edit->setMaxLength(c.MaxLength);
    if (c.UpperCase) edit->setValidator(new TUpperCaseValidator(edit));
    if (c.Keys != TKeyFilter::None) edit->installEventFilter(new TKeyFilterObject(c.Keys, edit));
    return edit;
}

// Width of a box that does not stretch: wide enough for its longest value, within reason.
int FixedBoxWidth(const TCriterion& c, QWidget* box) {
    if (auto* list = qobject_cast<QComboBox*>(box)) return std::max(64, list->sizeHint().width());
    const int chars = c.MaxLength > 0 ? std::clamp(c.MaxLength, 8, 24) : 24;
    return box->fontMetrics().horizontalAdvance(QLatin1Char('W')) * chars * 2 / 3 + 12;
}

QToolButton* MakeChevronButton(const QString& text, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setPopupMode(QToolButton::MenuButtonPopup); // the menu opens from the arrow only
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(84);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMenu(new QMenu(button));
    return button;
}

QAction* AddModeItem(QMenu* menu, QActionGroup* group, const QString& text, bool checked) {
    QAction* a = menu->addAction(text);
    a->setCheckable(true);
    a->setChecked(checked);
    group->addAction(a);
    return a;
}

} // namespace

TSearchPanel BuildSearchPanel(const TTableEntry& entry, QWidget* parent) {
    TSearchPanel sp;
    sp.Criteria = entry.Criteria;
    sp.Panel = new TRollUpPanel(QStringLiteral("Search Options"), parent);
    QWidget* content = sp.Panel->Content();

    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(8, 6, 8, 6);
    outer->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    outer->addLayout(grid, 1);

    for (size_t i = 0; i < entry.Criteria.size(); ++i) {
        const TCriterion& c = entry.Criteria[i];
        auto* label =
            new QLabel(QString::fromLatin1(c.Label.data(), static_cast<qsizetype>(c.Label.size())), content);
        QWidget* box = MakeBox(c, content);
        label->setBuddy(box);
        sp.Boxes.push_back(box);
        const int n = static_cast<int>(i);
        if (entry.Layout == TPanelLayout::Row) {
            // One row, each label above its box; the left box stretches (a list too), the others keep
            // their width against the right edge.
            grid->addWidget(label, 0, n);
            grid->addWidget(box, 1, n);
            if (n == 0) {
                box->setMinimumWidth(FixedBoxWidth(c, box));
                grid->setColumnStretch(n, 1);
            } else {
                box->setFixedWidth(FixedBoxWidth(c, box));
            }
        } else {
            // Columns filled top to bottom; the left column's boxes stretch, the others keep their width.
            const int col = n / entry.RowsPerColumn;
            const int row = n % entry.RowsPerColumn;
            grid->addWidget(label, row, col * 2);
            grid->addWidget(box, row, col * 2 + 1);
            if (col == 0) {
                box->setMinimumWidth(160);
                grid->setColumnStretch(1, 1);
            } else {
                box->setFixedWidth(FixedBoxWidth(c, box));
            }
        }
    }

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    sp.FindButton = MakeChevronButton(QStringLiteral("Find"), content);
    sp.FilterButton = MakeChevronButton(QStringLiteral("Filter"), content);
    sp.FindButton->setToolTip(QStringLiteral("Find the exact texts typed, case-sensitive, from the record "
                                             "after the current one (from the first record after a move)"));
    sp.FilterButton->setToolTip(
        QStringLiteral("Show the records whose fields begin with the typed texts, in any case"));
    if (entry.Layout == TPanelLayout::Row) {
        // Line the buttons up with the boxes rather than the labels.
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(sp.FindButton);
        row->addWidget(sp.FilterButton);
        buttons->addStretch(1);
        buttons->addLayout(row);
    } else {
        buttons->addWidget(sp.FindButton);
        buttons->addWidget(sp.FilterButton);
        buttons->addStretch(1);
    }
    outer->addLayout(buttons);

    QMenu* findMenu = sp.FindButton->menu();
    auto* findGroup = new QActionGroup(findMenu);
    sp.AutoSearch = AddModeItem(findMenu, findGroup, QStringLiteral("Auto Search"), false);
    sp.ManualSearch = AddModeItem(findMenu, findGroup, QStringLiteral("Manual Search"), true);

    QMenu* filterMenu = sp.FilterButton->menu();
    auto* filterGroup = new QActionGroup(filterMenu);
    sp.AutoFilter = AddModeItem(filterMenu, filterGroup, QStringLiteral("Auto Filter"), false);
    sp.ManualFilter = AddModeItem(filterMenu, filterGroup, QStringLiteral("Manual Filter"), true);
    filterMenu->addSeparator();
    sp.ClearFilters = filterMenu->addAction(QStringLiteral("Clear Filters"));
    return sp;
}

} // namespace tellary
