// The "Search Options" panel of a table page: labelled boxes in criteria order, and the Find and
// Filter buttons with their chevron menus. The find and filter controllers wire these widgets.
#pragma once
#include "browser/Catalogue.h"

#include <QString>

#include <vector>

class QAction;
class QComboBox;
class QLineEdit;
class QToolButton;
class QWidget;

namespace tellary {

class TRollUpPanel;

struct TSearchPanel {
    TRollUpPanel* Panel = nullptr;
    std::span<const TCriterion> Criteria;
    std::vector<QWidget*> Boxes; // criteria order: QLineEdit or QComboBox
    QToolButton* FindButton = nullptr;
    QToolButton* FilterButton = nullptr;
    QAction* AutoSearch = nullptr;
    QAction* ManualSearch = nullptr;
    QAction* AutoFilter = nullptr;
    QAction* ManualFilter = nullptr;
    QAction* MatchAnywhere = nullptr; // checked: Filter matches the typed texts anywhere in a field
    QAction* ClearFilters = nullptr;

    QLineEdit* Edit(int criterion) const; // null for a list
    QComboBox* List(int criterion) const; // null for an edit box
    QString BoxText(int criterion) const; // a list's picked entry; empty when none
};

// Builds the panel for a table's criteria; the caller owns `panel` through Qt's parent.
TSearchPanel BuildSearchPanel(const TTableEntry& entry, QWidget* parent);

} // namespace tellary
