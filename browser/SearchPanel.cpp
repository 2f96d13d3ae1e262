// Building a table page's search panel from its catalogue criteria: boxes, labels, buttons and menus.
#include "browser/SearchPanel.h"

#include "browser/KeyFilter.h"
#include "browser/RollUpPanel.h"
#include "browser/TextFit.h"
#include "ui/ActionButton.h"

#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    // Where the user types, the two ways a text is compared, and how to look inside a field.
    edit->setToolTip(QStringLiteral("Find: the whole value, exactly as typed. Filter: values that begin with "
                                    "it; start it with * (or check Match Anywhere in the Filter menu) to "
                                    "match it anywhere in the value"));
    return edit;
}

// The width a box needs to show `textWidth` pixels of text: the box's own frame and margins added.
int BoxWidthFor(QWidget* box, int textWidth) {
    if (auto* edit = qobject_cast<QLineEdit*>(box)) {
        // A line edit's size hint is room for 17 "x" characters plus its frame and margins.
        const int frame =
            edit->sizeHint().width() - 17 * edit->fontMetrics().horizontalAdvance(QLatin1Char('x'));
        return textWidth + std::max(frame, 0);
    }
    return textWidth;
}

// Width of a box, measured in its font: a list as wide as its longest entry, a digit or phone box its
// whole value, a text box a dozen characters (longer texts scroll). A box that stretches starts there.
int BoxWidth(const TCriterion& c, QWidget* box) {
    if (auto* list = qobject_cast<QComboBox*>(box)) return list->sizeHint().width();
    const QFontMetrics fm = box->fontMetrics();
    if (c.Keys == TKeyFilter::Digits || c.Keys == TKeyFilter::Phone) {
        const int chars = std::clamp(c.MaxLength > 0 ? c.MaxLength : 10, 4, 14);
        return BoxWidthFor(box, fm.horizontalAdvance(QString(chars, QLatin1Char('0'))) +
                                    fm.horizontalAdvance(QLatin1Char(' ')));
    }
    const int chars = std::clamp(c.MaxLength > 0 ? c.MaxLength : 12, 4, 12);
    return BoxWidthFor(box, static_cast<int>(std::ceil(AverageCharWidth(box->font()) * chars)));
}

// Sizes the boxes from their font, now and whenever the font or the style changes, so that a larger
// font widens the panel (and the window's minimum) instead of laying labels over boxes.
class TBoxSizer : public QObject {
  public:
    TBoxSizer(QWidget* content, std::span<const TCriterion> criteria, std::vector<QWidget*> boxes,
              std::vector<bool> stretching)
        : QObject(content), criteria_(criteria), boxes_(std::move(boxes)),
          stretching_(std::move(stretching)) {
        content->installEventFilter(this);
        Size();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) Size();
        return false;
    }

  private:
    void Size() {
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const int w = BoxWidth(criteria_[i], boxes_[i]);
            if (stretching_[i]) {
                boxes_[i]->setMinimumWidth(w);
                boxes_[i]->setMaximumWidth(QWIDGETSIZE_MAX);
            } else {
                boxes_[i]->setFixedWidth(w);
            }
        }
    }

    std::span<const TCriterion> criteria_;
    std::vector<QWidget*> boxes_;
    std::vector<bool> stretching_;
};

QToolButton* MakeChevronButton(const QString& text, QWidget* parent) {
    auto* button = new TActionButton(parent);
    button->setText(text);
    // The menu opens from the arrow, or by Alt+Down or F4; a click, Return or Space runs the command.
    button->setPopupMode(QToolButton::MenuButtonPopup);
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
    std::vector<bool> stretching;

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
            stretching.push_back(n == 0);
            if (n == 0) grid->setColumnStretch(n, 1);
        } else {
            // Columns filled top to bottom; the left column's boxes stretch, the others keep their width.
            const int col = n / entry.RowsPerColumn;
            const int row = n % entry.RowsPerColumn;
            grid->addWidget(label, row, col * 2);
            grid->addWidget(box, row, col * 2 + 1);
            stretching.push_back(col == 0);
            if (col == 0) grid->setColumnStretch(1, 1);
        }
    }

    new TBoxSizer(content, entry.Criteria, sp.Boxes, std::move(stretching));

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    sp.FindButton = MakeChevronButton(QStringLiteral("Find"), content);
    sp.FilterButton = MakeChevronButton(QStringLiteral("Filter"), content);
    sp.FindButton->setToolTip(
        QStringLiteral("Find the exact texts typed, case-sensitive, from the record "
                       "after the current one (from the first record after a move). "
                       "F3 finds again; Ctrl+F goes to the first box; Alt+Down opens the menu"));
    sp.FilterButton->setToolTip(
        QStringLiteral("Show the records whose fields begin with the typed texts, in any case (anywhere in "
                       "the field with Match Anywhere in this menu, or a text starting with *); "
                       "Alt+Down opens the menu"));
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
    sp.MatchAnywhere = filterMenu->addAction(QStringLiteral("Match Anywhere"));
    sp.MatchAnywhere->setCheckable(true);
    sp.MatchAnywhere->setToolTip(QStringLiteral("Filter shows the records whose fields hold the typed "
                                                "texts anywhere, not only at their start"));
    filterMenu->addSeparator();
    sp.ClearFilters = filterMenu->addAction(QStringLiteral("Clear Filters"));
    return sp;
}

} // namespace tellary
