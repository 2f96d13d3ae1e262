// Find and Filter on a page with a search panel: the one routine behind each page's Find button, Filter
// button, box changes and chevron menu items, parameterised by the page (its table, grid, boxes, flags).
#pragma once
#include "browser/SearchPanel.h"

#include <QObject>

#include <string>

namespace tally {
class TTallyTable;
}

namespace tellary {

class TMessageTimer;
class TStatusPanels;
class TTablePage;

// The two lists that the engine's multi-field find takes: names joined by ";", values by TAB.
struct TFindArgs {
    std::string Names;
    std::string Values;
};
// Built from the filled boxes in criteria order; box texts go in as the boxes show them (Windows-1252).
TFindArgs BuildFindArgs(const TSearchPanel& panel);
// Whether the boxes can match a record at all: a box holding a character that no table text can hold
// (one without a Windows-1252 form) matches none.
bool PanelMatchable(const TSearchPanel& panel);
// The filter expression: one prefix condition per filled box (a contains condition when the panel's
// Match Anywhere is checked), in criteria order, joined by " and ". A box that can match nothing gives
// a condition that never holds (`field <> field`).
std::string BuildFilterText(const TSearchPanel& panel);
// One condition: `field like "text*"` (`"*text*"` when `anywhere`). A double quote in the text is
// doubled, so the engine reads the text back as typed rather than ending the quoted string early;
// wildcards keep their meaning.
std::string LikeCondition(std::string_view field, std::string_view text, bool anywhere = false);

class TSearchController : public QObject {
    Q_OBJECT
  public:
    // `status` and `messageTimer` are the main window's, shared by all pages.
    TSearchController(TTablePage& page, TStatusPanels& status, TMessageTimer& messageTimer,
                      QObject* parent = nullptr);

    TTablePage& Page() const { return page_; }
    const TSearchPanel& Panel() const { return panel_; }
    bool AutoSearch() const { return autoSearch_; }
    bool AutoFilter() const { return autoFilter_; }
    int LastFindRecNo() const { return lastFindRecNo_; }

    // The page's actions. Each may raise an engine error; callers at the event boundary report it.
    void Find();
    void Filter();
    // A box's text or pick changed.
    void BoxChange();
    void AutoSearchClick();
    void ManualSearchClick();
    void AutoFilterClick();
    void ManualFilterClick();
    void ClearFiltersClick();
    // Ctrl+F: the first box takes the keyboard focus (the panel unrolls when rolled up).
    void FocusFirstBox();

  protected:
    // Enter in a box runs Find; Esc empties the box.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Wire();
    void ShowButtonStates();

    TTablePage& page_;
    tally::TTallyTable& table_;
    const TSearchPanel& panel_;
    TStatusPanels& status_;
    TMessageTimer& messageTimer_;
    bool autoSearch_ = false;
    bool autoFilter_ = false;
    int lastFindRecNo_ = 0;
};

} // namespace tellary
