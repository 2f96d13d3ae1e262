// The main window's settings, skin and animation: reading the settings at start and applying them,
// gathering them at close and writing them, the reset on a new skin and the dialogs' animation.
#include "browser/RollUpPanel.h"
#include "browser/TablePage.h"
#include "shell/skins/Artwork.h"
#include "shell/skins/SkinEngine.h"
#include "shell/skins/WindowFade.h"
#include "shell/window/Conf.h"
#include "shell/window/MainForm.h"
#include "shell/window/WindowFrame.h"
#include "ui/ErrorHandler.h"
#include "ui/FileWrite.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QToolBar>

namespace tellary {

void TMainForm::ReadSettingsStep() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize desktop = screen ? screen->virtualSize() : QSize(kMinWindowWidth, kMinWindowHeight);
    TSettingsValues v;
    {
        const std::unique_ptr<TSettingsStore> store = OpenStoreForReading(storePlaces_);
        // Only a file can hold settings to lose: a folder or a pipe in its place is left to the close
        // to write over or refuse, as before.
        const auto* file = dynamic_cast<const TFileStore*>(store.get());
        if (file && QFileInfo(file->Location()).isFile()) settingsUnread_ = file->Unread();
        // Without a stored width a column keeps the default its page gave it for the font in use.
        v = ReadSettings(*store, desktop, QDate::currentDate(), [this](int table, int column) {
            return pagesByTable_[static_cast<size_t>(table)]->DefaultColumnWidth(column);
        });
    } // the store is released before anything is applied

    // The skin; a skin file that cannot be read gives way to the default skin.
    if (v.ThemeIndex == -1 && !v.ThemeFile.isEmpty()) {
        QString why;
        if (!skinEngine_->LoadSkinFile(v.ThemeFile, &why)) {
            qWarning().noquote() << QStringLiteral("Skin %1 not used (%2); the default skin is.")
                                        .arg(QDir::toNativeSeparators(v.ThemeFile), why);
            skinEngine_->SetSkinIndex(kDefaultSkin);
            // The user's choice stays in the settings until the user makes another: the file may be
            // readable again at the next start.
            refusedSkinFile_ = v.ThemeFile;
        } else if (!why.isEmpty()) {
            qWarning().noquote()
                << QStringLiteral("Skin %1: left out: %2").arg(QDir::toNativeSeparators(v.ThemeFile), why);
        }
    } else {
        skinEngine_->SetSkinIndex(v.ThemeIndex);
    }
    skinEngine_->SetBrightness(v.ThemeBrightness);
    skinEngine_->SetHue(v.ThemeHue);

    if (screen) v.Bounds = FitToDesktop(v.Bounds, screen->availableVirtualGeometry());
    setGeometry(v.Bounds);
    settings_ = v.App;
    settings_.SavedBounds = v.Bounds;
    versionCheck_->SetNewVersionChecked(v.NewVersionChecked);
    if (v.WindowState) setWindowState(windowState() | Qt::WindowMaximized);

    for (int table = 1; table <= kTableCount; ++table) {
        TTablePage* page = pagesByTable_[static_cast<size_t>(table)];
        const TSettingsValues::TTable& t = v.Tables[static_cast<size_t>(table)];
        if (TSearchPanel* panel = page->SearchPanel()) {
            panel->Panel->SetRolledUp(t.RolledUp);
            panel->MatchAnywhere->setChecked(t.MatchAnywhere);
        }
        for (size_t c = 0; c < t.Widths.size(); ++c)
            page->Grid()->setColumnWidth(static_cast<int>(c), std::max(0, t.Widths[c]));
    }
}

TSettingsValues TMainForm::GatherSettings() const {
    TSettingsValues v;
    v.ThemeIndex = skinEngine_->SkinIndex();
    v.ThemeFile = skinEngine_->SkinFile();
    v.ThemeBrightness = skinEngine_->Brightness();
    v.ThemeHue = skinEngine_->Hue();
    if (!refusedSkinFile_.isEmpty() && skinEngine_->SkinIndex() == kDefaultSkin) {
        v.ThemeIndex = -1;
        v.ThemeFile = refusedSkinFile_;
    }
    v.WindowState = isMaximized();
    v.NewVersionChecked = versionCheck_->NewVersionChecked();
    v.App = settings_;
    // The bounds recorded before maximising stay; otherwise the live ones count.
    if (!isMaximized()) v.App.SavedBounds = geometry();
    for (int table = 1; table <= kTableCount; ++table) {
        TTablePage* page = pagesByTable_[static_cast<size_t>(table)];
        TSettingsValues::TTable& t = v.Tables[static_cast<size_t>(table)];
        if (TSearchPanel* panel = page->SearchPanel()) {
            t.RolledUp = panel->Panel->RolledUp();
            t.MatchAnywhere = panel->MatchAnywhere->isChecked();
        }
        const int columns = static_cast<int>(page->Entry().Columns.size());
        for (int c = 0; c < columns; ++c)
            t.Widths.push_back(page->Grid()->columnWidth(c));
    }
    return v;
}

bool TMainForm::WriteSettingsStep() {
    const TSettingsValues v = GatherSettings();
    if (!isMaximized()) settings_.SavedBounds = v.App.SavedBounds;
    // A settings file that was not read was not judged either: it stays as it is, and so does the
    // other store.
    if (!settingsUnread_.isEmpty()) return true;
    QString failed, reason;
    if (SaveSettings(storePlaces_, v, failed, &reason)) return true;
    Tell(UnableToWrite(failed, reason));
    return false;
}

void TMainForm::SkinEngineThemeChanged() {
    refusedSkinFile_.clear(); // another skin chosen
    // A skin's shifts do not carry over to the next one.
    if (config_) {
        config_->BrightnessBar()->setValue(0);
        config_->HueBar()->setValue(0);
    }
    skinEngine_->SetBrightness(0);
    skinEngine_->SetHue(0);
}

void TMainForm::RetintToolBar() {
    const QColor ink = ToolInk(skinEngine_->Palette().color(QPalette::Window));
    static constexpr TToolImage kImages[kToolButtonCount] = {
        TToolImage::First,   TToolImage::Prior,     TToolImage::Next,
        TToolImage::Last,    TToolImage::CopyField, TToolImage::CopyRecord,
        TToolImage::Options, TToolImage::About,     TToolImage::Exit,
    };
    for (int b = 0; b < kToolButtonCount; ++b)
        if (QAction* a = tools_[static_cast<size_t>(b)]) a->setIcon(ToolIcon(kImages[b], ink));
    if (frame_) frame_->SendToTrayAction()->setIcon(ToolIcon(TToolImage::Tray, ink));
}

void TMainForm::SetWinAnimate(bool on) {
    settings_.WinAnimate = on;
    SetWindowAnimation(this, on);
    for (const QPointer<QWidget>& d : dialogs_)
        if (d) SetWindowAnimation(d, on);
}

void TMainForm::RegisterDialog(QWidget* dialog) {
    dialogs_.emplace_back(dialog);
    frame_->AddDialog(dialog);
    SetWindowAnimation(dialog, settings_.WinAnimate);
}

} // namespace tellary
