// The main window: building its pages and toolbar, the start-up sequence, the page commands and the
// close path.
#include "shell/window/MainForm.h"

#include "browser/CopyCommands.h"
#include "browser/FindFilter.h"
#include "browser/MessageTimer.h"
#include "browser/TablePage.h"
#include "engine/TallySafeFile.h"
#include "engine/TallyTbl.h"
#include "exchange/UserTables.h"
#include "notes/NotesEditor.h"
#include "notes/NotesFind.h"
#include "notes/NotesKeeper.h"
#include "notes/NotesNotice.h"
#include "notes/URLForm.h"
#include "shell/settings/LocaleSettings.h"
#include "shell/skins/Artwork.h"
#include "shell/skins/SkinEngine.h"
#include "shell/window/CommandKeys.h"
#include "shell/window/Conf.h"
#include "shell/window/DirectoryImport.h"
#include "shell/window/ExportView.h"
#include "shell/window/LookupBox.h"
#include "shell/window/WindowFrame.h"
#include "ui/ActionButton.h"
#include "ui/EngineText.h"
#include "ui/ErrorHandler.h"
#include "ui/FileWrite.h"
#include "ui/GuardedConnect.h"
#include "ui/PasswordSubject.h"
#include "ui/ProgramTitle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

#include <utility>

namespace tellary {
namespace {

QString Latin(std::string_view s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

void DefaultStartError(const QString& text, const QStringList& reasons) {
    // The text pairs LF with CR; a Qt label would break the line twice.
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), shown, QMessageBox::Ok);
    // The list names the files only; why each failed is one click away.
    box.setDetailedText(reasons.join(QLatin1Char('\n')));
    box.exec();
}

} // namespace

TMainForm::TMainForm(TOptions options)
    : programDir_(std::move(options.ProgramDir)), showStartError_(std::move(options.ShowStartError)) {
    if (programDir_.isEmpty()) programDir_ = QCoreApplication::applicationDirPath();
    if (!programDir_.endsWith(QLatin1Char('/'))) programDir_ += QLatin1Char('/');
    if (!showStartError_)
        showStartError_ = [this](const QString& text) { DefaultStartError(text, startFailures_); };
    places_ = ProgramPlaces(programDir_);
    userTablesDir_ = options.UserTablesDir.isEmpty() ? places_.UserTablesDir : options.UserTablesDir;
    storePlaces_ = {places_.IniFile(), options.Native, FormatSettingsFor(QLocale::system()).ShortDateFormat};
    // What a settings write cut short by a crash left beside the INI file goes.
    tally::RemoveWriteLeftovers(QFile::encodeName(places_.IniFile()).toStdString());
    versionCheck_ = new TVersionCheck(std::move(options.VersionCheck), this);
    // A run without an answer leaves the next start to check again.
    AddCloseStep(TCloseOrder::VersionCheck, QStringLiteral("version check"), [this] {
        versionCheck_->SettleAtClose();
        return true;
    });
    // A settings store that cannot be written keeps the program open.
    AddCloseStep(TCloseOrder::Settings, QStringLiteral("settings"), [this] { return WriteSettingsStep(); });

    skinEngine_ = new TSkinEngine(this);
    GuardedConnect(skinEngine_, &TSkinEngine::ThemeChanged, this, &TMainForm::SkinEngineThemeChanged);
    connect(skinEngine_, &TSkinEngine::Applied, this, &TMainForm::RetintToolBar);

    BuildWindow();
    frame_ = new TWindowFrame(*this, settings_);
    toolBar_->insertAction(ToolAction(TToolButton::Exit), frame_->SendToTrayAction());
    SetCloseToTray([this] { return settings_.CloseTray; }, [this] { frame_->SendToTray(); });
    BuildControllers();
    WatchSessionEnd();
    FormCreate();
    // Page changes are handled from here on; start-up ran the handler once itself.
    GuardedConnect(pageControl_, &QTabWidget::currentChanged, this, &TMainForm::PageControlChange);
    if (startFailed_) return;
    // The ABA and routing pages say so while they hold the bundled samples.
    directoryImport_->ShowSampleNotices();
    FitMinimumToContent(); // with the skin's style and the status bar in place

    // The options dialog, created once after the main window has read the settings.
    config_ = std::make_unique<TConfig>(*this);
    RegisterDialog(config_.get());
    RegisterDialog(&notes_->UrlForm()); // "Restore" closes it; WinAnimate switches it
    ToolAction(TToolButton::Options)->setEnabled(true);
    GuardedConnect(ToolAction(TToolButton::Options), &QAction::triggered, this, [this] { config_->Open(); });
    frame_->UseActions(ToolAction(TToolButton::Options), ToolAction(TToolButton::About));
    GuardedConnect(frame_->ExitItem(), &QAction::triggered, this, &TMainForm::RequestExit);
    GiveCommandsKeys(*this);
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildWindow() {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Vorn Tellary"));
    setWindowIcon(AppIcon());

    copySelectedItem_ = new QAction(QStringLiteral("Copy selected"), this);
    copyWholeRecordItem_ = new QAction(QStringLiteral("Copy whole record"), this);

    BuildToolBar();

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName(QStringLiteral("TeSPageControl1"));
    pageControl_->setAccessibleName(QStringLiteral("Pages"));
    pageControl_->setDocumentMode(false);
    pageControl_->setUsesScrollButtons(true);
    int index = 0;
    for (const TPageSpec& p : Pages()) {
        QWidget* page = nullptr;
        if (p.Table == 0) {
            notes_ = new notes::TNotesEditor(pageControl_);
            notesPage_ = notes_;
            page = notesPage_;
        } else {
            auto* tablePage = new TTablePage(TableSpec(p.Table), pageControl_);
            const int table = p.Table;
            tablePage->DataSource().OnDataChange = [this, table] { DataSourceDataChange(table); };
            QTableView* grid = tablePage->Grid();
            grid->setContextMenuPolicy(Qt::ActionsContextMenu);
            grid->addAction(copySelectedItem_);
            grid->addAction(copyWholeRecordItem_);
            pagesByTable_[static_cast<size_t>(table)] = tablePage;
            page = tablePage;
        }
        page->setProperty("tag", p.Tag);
        pageControl_->addTab(page, Latin(p.Caption));
        tagsByIndex_[static_cast<size_t>(index++)] = p.Tag;
    }
    setCentralWidget(pageControl_);

    // Size and place come from the settings.
    FitMinimumToContent();

    status_ = std::make_unique<TStatusPanels>(statusBar());
    notes_->OnCaretStatus = [this](const QString& line, const QString& column) {
        status_->SetText(0, line);
        status_->SetText(1, column);
    };
    notes_->SetMainWindow(this);
    notesKeeper_ = new notes::TNotesKeeper(*notes_, NotesPath(), this);
    // An idle save that fails is told once, on whatever page; the copy of a file that did not load
    // whole is told on the Notes page.
    // Both are shown whole on the Notes page as well, where a long path and its reason fit.
    connect(notesKeeper_, &notes::TNotesKeeper::SaveFailed, this, [this](const QString& message) {
        status_->SetText(TStatusPanels::kMessage, message);
        notes_->Notice().Add(message);
    });
    connect(notesKeeper_, &notes::TNotesKeeper::BackupMade, this, [this](const QString& message) {
        notes_->Notice().Add(message);
        if (notes_->Active())
            status_->SetText(TStatusPanels::kMessage, message);
        else
            notesNotice_ = message;
    });
    // The link under the mouse shows its target in the message panel, where the hint about links is.
    notes_->OnLinkHover = [this](const QString& target) {
        if (ActiveTag() != kNotesTag) return;
        status_->SetText(TStatusPanels::kMessage,
                         target.isEmpty()
                             ? QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser")
                             : target);
    };
    // Notes that cannot be written keep the program open, so the user can make room or copy them out.
    AddCloseStep(TCloseOrder::Notes, QStringLiteral("notes"), [this] { return SaveNotesAtClose(); });
}

void TMainForm::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("Main"));
    toolBar_->setObjectName(QStringLiteral("TeToolBar1"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(20, 20));
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->toggleViewAction()->setVisible(false);
    NameOverflowButton(*toolBar_);

    struct Item {
        TToolButton button;
        TToolImage image;
        const char* hint;
        bool dividerBefore;
    };
    static constexpr Item kItems[kToolButtonCount] = {
        {TToolButton::First, TToolImage::First, "First Record", false},
        {TToolButton::Prior, TToolImage::Prior, "Previous Record", false},
        {TToolButton::Next, TToolImage::Next, "Next Record", false},
        {TToolButton::Last, TToolImage::Last, "Last Record", false},
        {TToolButton::CopySelected, TToolImage::CopyField, "Copy Selected Field", true},
        {TToolButton::CopyRecord, TToolImage::CopyRecord, "Copy Whole Selected Record", false},
        {TToolButton::Options, TToolImage::Options, "Program Options...", true},
        {TToolButton::About, TToolImage::About, "About...", false},
        {TToolButton::Exit, TToolImage::Exit, "Exit", true},
    };
    for (const Item& item : kItems) {
        if (item.dividerBefore) toolBar_->addSeparator();
        QAction* a = toolBar_->addAction(ToolIcon(item.image), QString::fromLatin1(item.hint));
        a->setToolTip(QString::fromLatin1(item.hint));
        tools_[static_cast<size_t>(item.button)] = a;
    }
    for (TToolButton b : {TToolButton::First, TToolButton::Prior, TToolButton::Next, TToolButton::Last}) {
        GuardedConnect(ToolAction(b), &QAction::triggered, this, [this, b] { NavigateClick(b); });
    }
    // The options dialog and the about dialog are wired by their own controllers.
    for (TToolButton b : {TToolButton::Options, TToolButton::About})
        ToolAction(b)->setEnabled(false);
    GuardedConnect(ToolAction(TToolButton::Exit), &QAction::triggered, this, &TMainForm::RequestExit);
}

void TMainForm::BuildControllers() {
    messageTimer_ = new TMessageTimer([this] { status_->SetText(TStatusPanels::kMessage, QString()); }, this);
    for (int table = 1; table <= kTableCount; ++table) {
        TTablePage* page = pagesByTable_[static_cast<size_t>(table)];
        if (page->SearchPanel())
            controllers_[static_cast<size_t>(table)] =
                new TSearchController(*page, *status_, *messageTimer_, this);
    }

    // The context menu items and the toolbar buttons run the same two commands.
    for (QAction* a : {copySelectedItem_, ToolAction(TToolButton::CopySelected)})
        GuardedConnect(a, &QAction::triggered, this, &TMainForm::CopySelectedClick);
    for (QAction* a : {copyWholeRecordItem_, ToolAction(TToolButton::CopyRecord)})
        GuardedConnect(a, &QAction::triggered, this, &TMainForm::CopyWholeRecordClick);

    auto* focusSearch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    GuardedConnect(focusSearch, &QShortcut::activated, this, &TMainForm::FocusSearchClick);
    auto* findAgain = new QShortcut(QKeySequence(Qt::Key_F3), this);
    GuardedConnect(findAgain, &QShortcut::activated, this, &TMainForm::FindAgainClick);
    lookupBox_ = new TLookupBox(*this);
    exportView_ = new TExportView(*this);
    directoryImport_ = new TDirectoryImport(*this);
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    GuardedConnect(quit, &QShortcut::activated, this, &TMainForm::RequestExit);
    ToolAction(TToolButton::Exit)->setToolTip(QStringLiteral("Exit (Ctrl+Q)"));

    // Page switching from anywhere in the window, a grid included (a grid would take Ctrl+PgUp and
    // Ctrl+PgDn as its own page keys, and Ctrl+Tab as a cell move, before the page control saw them).
    const std::pair<QKeySequence, int> kPageKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
    };
    for (const auto& [keys, step] : kPageKeys) {
        auto* shortcut = new QShortcut(keys, this);
        GuardedConnect(shortcut, &QShortcut::activated, this, [this, step = step] { StepPage(step); });
    }
    for (int i = 0; i < pageControl_->count(); ++i)
        pageControl_->setTabToolTip(i, pageControl_->tabText(i) +
                                           QStringLiteral(" (Ctrl+PgDn, Ctrl+PgUp: next and previous page)"));
    // Tab is text in the notes: the page says how to leave them.
    const int notesIndex = pageControl_->indexOf(notesPage_);
    pageControl_->setTabToolTip(notesIndex, pageControl_->tabToolTip(notesIndex) +
                                                QStringLiteral("; Esc goes from the text to its toolbar"));
}

void TMainForm::WatchSessionEnd() {
    // The desktop asks first (a refusal may cancel the logout); a quit without asking still closes.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return;
    GuardedConnect(app, &QGuiApplication::commitDataRequest, this,
                   [this](QSessionManager& manager) { SessionEnding([&manager] { manager.cancel(); }); });
    GuardedConnect(app, &QCoreApplication::aboutToQuit, this, &TMainForm::RequestExit);
    // QCoreApplication::quit() closes the windows first; it must not send this one to the tray.
    app->installEventFilter(this);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && !RequestExit())
        return true; // a step refused: the program goes on
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::FormCreate() {
    // 1. Hand cursor: Qt's own pointing-hand cursor is always there; nothing to load.
    // 2. Notes: the document as saved last, or an empty one.
    notesKeeper_->Load();
    for (const QString& notice : notesKeeper_->StartNotices())
        notes_->Notice().Add(notice);
    if (!notesKeeper_->StartNotices().isEmpty())
        notesNotice_ =
            QStringLiteral("See the notice above the notes: ") + notesKeeper_->StartNotices().front();
    // 3. Settings: the main settings, then the per-table roll-up states and column widths.
    ReadSettingsStep();
    // 4. Window animation, as the settings say.
    SetWinAnimate(settings_.WinAnimate);

    // 5. Open the tables one at a time; a failure is collected and opening goes on. A table of the
    // user's own folder takes the place of the bundled one, which is looked for in the working folder,
    // then beside the program, then in the installed tables folder.
    const tally::TFormatSettings fs = FormatSettingsFor(QLocale::system());
    const std::string userTables = QFile::encodeName(userTablesDir_).toStdString();
    const std::vector<std::string> bundledDirs =
        exchange::BundledTableDirs(QFile::encodeName(programDir_).toStdString());
    QStringList bundledInstead; // the user's protected tables whose password was not given
    QString failed;
    // Each failure is listed by its file; the reasons say what is wrong, each naming its file once.
    auto noteFailure = [&](const tally::TTallyTable& t, QString reason) {
        const QString file = QFile::decodeName(QByteArray::fromStdString(t.TableName()));
        failed += QStringLiteral("\n\r") + file;
        const QString component = FromEngineText(t.Name()) + QStringLiteral(": ");
        if (reason.startsWith(component)) reason.remove(0, component.size());
        startFailures_ << (reason.contains(file) ? reason : file + QStringLiteral(": ") + reason);
    };
    // Opens a table; a failure is noted, except a cancelled password prompt when `cancelled` is given
    // to be told of it.
    auto openTable = [&](tally::TTallyTable& t, bool* cancelled) {
        TPasswordSubject asking(QFile::decodeName(QByteArray::fromStdString(t.TableName())));
        try {
            t.SetFormatSettings(fs);
            t.Open();
        } catch (const std::exception& e) {
            if (cancelled && asking.Cancelled())
                *cancelled = true;
            else
                noteFailure(t, FromEngineText(e.what()));
        } catch (...) {
            noteFailure(t, QStringLiteral("Error opening table"));
        }
    };
    for (int table : OpeningOrder()) {
        tally::TTallyTable& t = pagesByTable_[static_cast<size_t>(table)]->Table();
        const std::string_view file = TableSpec(table).FileName;
        const std::string path = exchange::FindTablePath(bundledDirs, userTables, file);
        const std::string bundled = exchange::FindTablePath(bundledDirs, {}, file);
        t.SetTableName(path);
        bool cancelled = false;
        openTable(t, path != bundled ? &cancelled : nullptr);
        if (!cancelled) continue;
        // The user's own protected table, its password not given: the bundled one stands in, as if the
        // user's file were not there. The bundled tables themselves keep the rule above.
        bundledInstead << QFile::decodeName(QByteArray::fromStdString(path));
        t.SetTableName(bundled);
        openTable(t, nullptr);
    }

    // 6. Report the failures once; the program then ends without writing anything.
    if (!failed.isEmpty()) {
        startFailed_ = true;
        versionCheck_->Detector().SetEnabled(false);
        setMinimumSize(0, 0);
        resize(1, 1);
        showStartError_(QStringLiteral("Can not open these databases:\n\r") + failed +
                        QStringLiteral("\n\r\n\r") + QStringLiteral("Program terminates."));
    }

    // 7. Version check: a day already checked ends it for this run, else the switch decides.
    versionCheck_->ArmAtStart(settings_.CheckNewVersion);

    // 8. Each table's record count at start, by page tag; the Notes page counts 0.
    for (int tag = 0; tag < kPageCount; ++tag) {
        const int table = tellary::TableOfTag(tag);
        recordTotals_[static_cast<size_t>(tag)] =
            table == 0 ? 0 : pagesByTable_[static_cast<size_t>(table)]->Table().RecordCount();
    }

    // 9. The status bar and the navigation buttons follow the first page.
    PageControlChange();
    if (!bundledInstead.isEmpty() && !startFailed_)
        status_->SetText(TStatusPanels::kMessage,
                         QStringLiteral("No password given for %1: the bundled table is shown in its place")
                             .arg(QDir::toNativeSeparators(bundledInstead.join(QStringLiteral(", ")))));
    // Said once, where the window shows it; the panel's tip holds the whole text.
    if (!settingsUnread_.isEmpty()) status_->SetText(TStatusPanels::kMessage, SettingsUnreadMessage());
}

void TMainForm::AddCloseStep(TCloseOrder order, QString name, TCloseSequence::TStep step) {
    closeSequence_.Add(order, std::move(name), std::move(step));
}

void TMainForm::SetCloseToTray(std::function<bool()> wanted, std::function<void()> sendToTray) {
    closeToTrayWanted_ = std::move(wanted);
    sendToTray_ = std::move(sendToTray);
}

bool TMainForm::RequestExit() {
    const bool old = exitRequested_;
    exitRequested_ = true;
    const bool closed = close();
    exitRequested_ = old;
    return closed;
}

void TMainForm::SessionEnding(const std::function<void()>& cancelSessionEnd) {
    if (!RequestExit()) cancelSessionEnd();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A failed start ends without writing anything; a signal's end has done its writing already.
    if (!startFailed_ && endingSignal_ == 0 && !closeSequence_.Done()) {
        if (!exitRequested_ && !closeSequence_.Running() && closeToTrayWanted_ && closeToTrayWanted_()) {
            event->ignore();
            if (sendToTray_)
                sendToTray_();
            else
                hide();
            return;
        }
        // Refused by a step, or asked again from inside a step's message: the window stays.
        if (!closeSequence_.Run()) {
            event->ignore();
            return;
        }
    }
    event->accept();
    if (!closedSent_) {
        closedSent_ = true;
        emit Closed();
    }
}

void TMainForm::FitMinimumToContent() {
    if (startFailed_) return; // the window of a failed start stays out of sight at 1 x 1
    // The designed minimum, unless the font in use needs more for every search panel to show whole:
    // below its layout's minimum a panel would lay its labels over its boxes.
    const QSize need = layout() ? layout()->totalMinimumSize() : QSize();
    setMinimumSize(std::max(kMinWindowWidth, need.width()), std::max(kMinWindowHeight, need.height()));
}

void TMainForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The children take the new font after this window does: measure once they all have it.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        QTimer::singleShot(0, this, &TMainForm::FitMinimumToContent);
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_) {
        // First shown: the main window, not the splash just hidden, is the active one.
        shown_ = true;
        raise();
        activateWindow();
        // The keyboard starts in the page's grid, not on the toolbar that stands first in Tab order.
        if (QWidget* page = pageControl_->currentWidget()) page->setFocus(Qt::ActiveWindowFocusReason);
        // The stored bounds fit the client area to the desktop; the frame is known once shown (at a
        // large scale its title bar would otherwise lie above the screen).
        QTimer::singleShot(0, this, [this] { FitFrameOnScreen(*this); });
    }
}

int TMainForm::ActiveTag() const {
    const int index = pageControl_->currentIndex();
    return index < 0 ? 0 : tagsByIndex_[static_cast<size_t>(index)];
}

void TMainForm::StepPage(int step) {
    const int n = pageControl_->count();
    if (n == 0) return;
    pageControl_->setCurrentIndex(((pageControl_->currentIndex() + step) % n + n) % n);
}

void TMainForm::ShowPageOfTag(int tag) {
    for (int i = 0; i < kPageCount; ++i)
        if (tagsByIndex_[static_cast<size_t>(i)] == tag) pageControl_->setCurrentIndex(i);
}

TTablePage* TMainForm::PageOfTag(int tag) const {
    const int table = tellary::TableOfTag(tag);
    return table == 0 ? nullptr : pagesByTable_[static_cast<size_t>(table)];
}

TSearchController* TMainForm::SearchControllerOfTag(int tag) const {
    const int table = tellary::TableOfTag(tag);
    return table == 0 ? nullptr : controllers_[static_cast<size_t>(table)];
}

tally::TTallyTable* TMainForm::TableOfTag(int tag) const {
    TTablePage* page = PageOfTag(tag);
    return page ? &page->Table() : nullptr;
}

void TMainForm::DataSourceDataChange(int table) {
    tally::TTallyTable& t = pagesByTable_[static_cast<size_t>(table)]->Table();
    // A table that failed to open has no record number to read (start-up then ends anyway).
    status_->ShowRecord(t.Active() ? t.RecNo() : 0, t.RecordCount());
}

void TMainForm::PageControlChange() {
    const int tag = ActiveTag();
    const bool leavingNotes = notes_->Active() && tag != kNotesTag;
    if (tag != kNotesTag) status_->SetText(TStatusPanels::kMessage, QString());
    const bool tablePage = tag != kNotesTag;
    if (tablePage) DataSourceDataChange(tellary::TableOfTag(tag));
    for (TToolButton b : {TToolButton::First, TToolButton::Prior, TToolButton::Next, TToolButton::Last})
        ToolAction(b)->setEnabled(tablePage);
    notes_->SetActive(!tablePage);
    if (!tablePage) {
        notes_->Editor()->setFocus();
        notes_->CaretMove();
        status_->SetText(2, QString());
        status_->SetText(TStatusPanels::kMessage,
                         QStringLiteral("Press Ctrl + LeftClick on hyperlink to open browser"));
        if (!notesNotice_.isEmpty())
            status_->SetText(TStatusPanels::kMessage, std::exchange(notesNotice_, {}));
        return;
    }
    status_->ShowTotal(recordTotals_[static_cast<size_t>(tag)]);
    // What was typed goes to the disk when the page is left, not only after the idle moment.
    if (leavingNotes) notesKeeper_->SaveChanges();
}

void TMainForm::ReopenTable(int tag, const QString& path) {
    TTablePage* page = PageOfTag(tag);
    if (!page) return;
    tally::TTallyTable& t = page->Table();
    const std::string old = t.TableName();
    const bool filtered = t.Filtered();
    // The total counts every record, as at start; the page's filter goes back on afterwards.
    t.SetTableName(QFile::encodeName(path).toStdString()); // closes the old one
    t.SetFiltered(false);
    try {
        t.Open();
    } catch (...) {
        t.SetTableName(old);
        t.Open();
        t.SetFiltered(filtered);
        throw;
    }
    recordTotals_[static_cast<size_t>(tag)] = t.RecordCount();
    t.SetFiltered(filtered);
    if (ActiveTag() == tag) PageControlChange();
    emit RecordTotalsChanged();
}

bool TMainForm::SaveNotesAtClose() {
    QString failed, reason;
    if (!notesKeeper_->Save(&failed, &reason)) {
        Tell(UnableToWrite(failed, reason));
        return false;
    }
    // Saved, but not where the user looks for them: said once more as the program ends.
    if (!notesKeeper_->DivertedPath().isEmpty())
        Tell(QStringLiteral("%1 was changed by another program while this one ran, so it was left as it is.\n"
                            "The notes of this window are kept in %2")
                 .arg(QDir::toNativeSeparators(NotesPath()),
                      QDir::toNativeSeparators(notesKeeper_->DivertedPath())));
    return true;
}

void TMainForm::NavigateClick(TToolButton button) {
    tally::TTallyTable* t = TableOfTag(ActiveTag());
    if (!t) return;
    switch (button) {
    case TToolButton::First:
        t->First();
        break;
    case TToolButton::Prior:
        t->Prior();
        break;
    case TToolButton::Next:
        t->Next();
        break;
    case TToolButton::Last:
        t->Last();
        break;
    default:
        break;
    }
}

void TMainForm::CopySelectedClick() {
    if (ActiveTag() == kNotesTag) return notes_->CopySelection();
    if (TTablePage* page = PageOfTag(ActiveTag())) CopySelected(*page);
}

void TMainForm::CopyWholeRecordClick() {
    if (ActiveTag() == kNotesTag) return notes_->CopyWholeDocument();
    if (TTablePage* page = PageOfTag(ActiveTag())) CopyWholeRecord(*page);
}

void TMainForm::FocusSearchClick() {
    if (ActiveTag() == kNotesTag) {
        notes_->FindBar()->Open();
        return;
    }
    if (TSearchController* c = SearchControllerOfTag(ActiveTag())) c->FocusFirstBox();
}

void TMainForm::FindAgainClick() {
    if (ActiveTag() == kNotesTag) {
        if (!notes_->FindBar()->isHidden()) notes_->FindBar()->FindNext();
        return;
    }
    if (TSearchController* c = SearchControllerOfTag(ActiveTag())) c->Find();
}

} // namespace tellary
