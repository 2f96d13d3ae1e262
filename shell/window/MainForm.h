// The main window: toolbar, page control with the twelve pages, status bar; the start-up sequence that
// opens the tables, and the close path that every way of ending the program goes through.
#pragma once
#include "browser/Catalogue.h"
#include "browser/StatusPanels.h"
#include "shell/online/VersionCheck.h"
#include "shell/settings/ProgramPlaces.h"
#include "shell/settings/Settings.h"
#include "shell/window/CloseSequence.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QTabWidget;
class QToolBar;

namespace tally {
class TTallyTable;
}

namespace tellary {

namespace notes {
class TNotesEditor;
class TNotesKeeper;
} // namespace notes

class TConfig;
class TDirectoryImport;
class TExportView;
class TLookupBox;
class TMessageTimer;
class TSearchController;
class TSkinEngine;
class TTablePage;
class TWindowFrame;

// The main toolbar's buttons, left to right.
enum class TToolButton { First, Prior, Next, Last, CopySelected, CopyRecord, Options, About, Exit };
inline constexpr int kToolButtonCount = 9;

struct TMainFormOptions {
    QString ProgramDir{}; // with a trailing separator; empty: the running program's directory
    // Shows the start-up failure text; empty: a modal error message box.
    std::function<void(const QString&)> ShowStartError{};
    // The version check's site, online state, day and user; tests point it at loopback.
    TVersionCheck::TOptions VersionCheck = {};
    // The native settings store; the program's own unless a test names another.
    TNativeScope Native = {};
    // The user's own tables folder; empty: the one of the program's places.
    QString UserTablesDir{};
};

class TMainForm : public QMainWindow {
    Q_OBJECT
  public:
    using TOptions = TMainFormOptions;

    explicit TMainForm(TOptions options = {});
    ~TMainForm() override;

    // Some table failed to open: the window must never be shown, and the program ends writing nothing.
    bool StartFailed() const { return startFailed_; }
    // Why each table that failed to open did so, in opening order, each line naming its file.
    const QStringList& StartFailures() const { return startFailures_; }
    const std::array<int, kPageCount>& RecordTotals() const { return recordTotals_; }
    const QString& ProgramDir() const { return programDir_; }
    // Where "Tellary.ini", "notes.dat" and "Themes" are.
    const TProgramPlaces& Places() const { return places_; }
    // The user's own tables folder: a table file there takes the place of the bundled one.
    const QString& UserTablesDir() const { return userTablesDir_; }

    int ActiveTag() const;
    void ShowPageOfTag(int tag);
    // The next (1) or previous (-1) page, round from the last to the first.
    void StepPage(int step);
    TTablePage* PageOfTag(int tag) const; // null for the Notes page
    tally::TTallyTable* TableOfTag(int tag) const;
    QTabWidget* PageControl() const { return pageControl_; }
    QWidget* NotesPage() const { return notesPage_; }
    notes::TNotesEditor* NotesEditor() const { return notes_; }
    // Saves the notes a moment after the last change, when the page is left and at close.
    notes::TNotesKeeper* NotesKeeper() const { return notesKeeper_; }
    QString NotesPath() const { return places_.NotesFile(); }
    // The close step of the notes: saves them, or says the file cannot be written and refuses.
    bool SaveNotesAtClose();
    TStatusPanels& Status() { return *status_; }
    QToolBar* MainToolBar() const { return toolBar_; }
    QAction* ToolAction(TToolButton b) const { return tools_[static_cast<size_t>(b)]; }
    // Find and Filter of a page with a search panel (null for the others).
    TSearchController* SearchControllerOfTag(int tag) const;
    TMessageTimer& MessageTimer() const { return *messageTimer_; }
    TVersionCheck& VersionCheck() const { return *versionCheck_; }
    // The settings, the skin and the frame.
    TAppSettings& Settings() { return settings_; }
    TSkinEngine& SkinEngine() const { return *skinEngine_; }
    TWindowFrame& Frame() const { return *frame_; }
    TConfig* OptionsDialog() const { return config_.get(); }
    // Switches the show/hide animation of the main window and every dialog registered here.
    void SetWinAnimate(bool on);
    // A dialog that "Restore" closes and WinAnimate switches.
    void RegisterDialog(QWidget* dialog);
    // The grids' shared context menu items.
    QAction* CopySelectedItem() const { return copySelectedItem_; }
    QAction* CopyWholeRecordItem() const { return copyWholeRecordItem_; }
    TLookupBox& LookupBox() const { return *lookupBox_; }
    TExportView& ExportView() const { return *exportView_; }
    TDirectoryImport& DirectoryImport() const { return *directoryImport_; }

    // Handlers (one routine each for the families of like handlers).
    void DataSourceDataChange(int table);
    void PageControlChange();
    void NavigateClick(TToolButton button);
    void CopySelectedClick();
    void CopyWholeRecordClick();
    // Ctrl+F: focus to the current page's first box; F3: the current page's Find again.
    void FocusSearchClick();
    void FindAgainClick();

    // The close path. Every way of ending runs the close sequence once: the frame's close button (which
    // may send the window to the tray instead), and the exits that ignore the tray: toolbar Exit, tray
    // Exit, Ctrl+Q, the desktop session ending and the application quitting. A step that refuses keeps
    // the window open and the program running.
    void AddCloseStep(TCloseOrder order, QString name, TCloseSequence::TStep step);
    // `wanted` is asked on a close from the frame: true sends the window to the tray through
    // `sendToTray` (empty: the window hides) and writes nothing.
    void SetCloseToTray(std::function<bool()> wanted, std::function<void()> sendToTray = {});
    // Closes the window through the close sequence whatever the tray settings say; false while a step
    // refuses. A start that failed closes without running any step.
    bool RequestExit();
    // The desktop session is ending: exits, and calls `cancelSessionEnd` when a step refused.
    void SessionEnding(const std::function<void()>& cancelSessionEnd);
    // A signal asks the program to end (SIGTERM, SIGINT, SIGHUP): the close runs without asking anyone,
    // what cannot be saved where it belongs is written where it can be and named on standard error,
    // and the program ends, with a status that is not 0 when anything was not written in its place.
    void EndBySignal(int sig);
    // Why the settings file was not read at start (empty when it was, or when there was none); such a
    // file is neither written nor deleted at close, and the other store is left alone too.
    const QString& SettingsUnread() const { return settingsUnread_; }
    QString SettingsUnreadMessage() const;
    bool CloseDone() const { return closeSequence_.Done(); }
    const TCloseSequence& CloseSteps() const { return closeSequence_; }

    // Opens the table of the page with `tag` from `path` in place of the one open now (an import has just
    // written it): the grid, the status bar and the record totals follow, with the page's filter and sort
    // kept. When the new file does not open, the old one opens again and the engine's error is raised.
    void ReopenTable(int tag, const QString& path);

  signals:
    // The close sequence has run and the window closes: the program ends (sent once).
    void Closed();
    // A table was replaced after start: RecordTotals() holds the new figures.
    void RecordTotalsChanged();

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void BuildWindow();
    void FitMinimumToContent();
    void BuildToolBar();
    void BuildControllers();
    void WatchSessionEnd();
    void FormCreate();
    void ReadSettingsStep();
    TSettingsValues GatherSettings() const;
    bool WriteSettingsStep();
    void SkinEngineThemeChanged();
    // A message of the close: in a box, or on standard error when a signal ends the program.
    void Tell(const QString& message);
    void RetintToolBar();

    QString programDir_;
    TProgramPlaces places_;
    QString userTablesDir_;
    TStorePlaces storePlaces_;
    TAppSettings settings_;
    TSkinEngine* skinEngine_ = nullptr;
    TWindowFrame* frame_ = nullptr;
    std::unique_ptr<TConfig> config_;
    std::vector<QPointer<QWidget>> dialogs_;
    std::function<void(const QString&)> showStartError_;
    QTabWidget* pageControl_ = nullptr;
    QWidget* notesPage_ = nullptr;
    notes::TNotesEditor* notes_ = nullptr;
    notes::TNotesKeeper* notesKeeper_ = nullptr;
    QString notesNotice_; // for the Notes page's status, the next time it is entered
    QToolBar* toolBar_ = nullptr;
    std::array<QAction*, kToolButtonCount> tools_{};
    QAction* copySelectedItem_ = nullptr;
    QAction* copyWholeRecordItem_ = nullptr;
    std::array<TTablePage*, kTableCount + 1> pagesByTable_{}; // index: table number
    std::array<int, kPageCount> tagsByIndex_{};               // page control index -> tag
    std::unique_ptr<TStatusPanels> status_;
    TMessageTimer* messageTimer_ = nullptr;
    TVersionCheck* versionCheck_ = nullptr;
    std::array<TSearchController*, kTableCount + 1> controllers_{}; // index: table number
    std::array<int, kPageCount> recordTotals_{};
    TLookupBox* lookupBox_ = nullptr;
    TExportView* exportView_ = nullptr;
    TDirectoryImport* directoryImport_ = nullptr;
    bool startFailed_ = false;
    QStringList startFailures_;
    bool shown_ = false;
    TCloseSequence closeSequence_;
    std::function<bool()> closeToTrayWanted_;
    std::function<void()> sendToTray_;
    bool exitRequested_ = false; // the close under way ignores the tray
    bool closedSent_ = false;
    QString settingsUnread_;
    QString refusedSkinFile_; // the skin file of the settings that could not be used at start
    int endingSignal_ = 0;    // the signal that is ending the program; 0 while none is
};

} // namespace tellary
