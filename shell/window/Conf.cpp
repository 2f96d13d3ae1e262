// The options dialog's controls, their start values and their handlers.
#include "shell/window/Conf.h"

#include "shell/skins/Artwork.h"
#include "shell/skins/SkinEngine.h"
#include "shell/skins/Skins.h"
#include "shell/skins/WindowFade.h"
#include "shell/window/MainForm.h"
#include "ui/DialogLock.h"
#include "ui/ErrorHandler.h"
#include "ui/GuardedConnect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWindow>

namespace tellary {
namespace {

// Arrow keys move the bar by 10 and Page Up/Down by 30, with a tick every 10: the brightness bar
// (-100..100) gets 21 ticks, the hue bar (0..250) 26.
QSlider* TrackBar(const char* name, int min, int max, QWidget* parent) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setRange(min, max);
    bar->setSingleStep(10);
    bar->setPageStep(30);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    return bar;
}

// QFileDialog returns an empty string when the user cancels, which SkinSwitcherChange treats as no
// choice.
QString DefaultChooser(QWidget* parent, const QString& startDir) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open Skin"), startDir,
                                        QStringLiteral("Skin files (*.qss);;All files (*)"));
}

} // namespace

// With no parent the dialog is a top-level window of its own; Open ties it to the main window as
// its transient parent instead.
TConfig::TConfig(TMainForm& main) : QDialog(nullptr), main_(main) {
    setObjectName(QStringLiteral("Config"));
    // A frame with only the close button and the system menu, and no resizing.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Program Options"));
    ChooseSkinFile = [this](const QString& dir) { return DefaultChooser(this, dir); };
    Build();
    // Build has already connected the handlers, so the values FormCreate sets on the sliders and
    // the switcher go through them, handing the engine values it already holds.
    FormCreate();
    // The main window waits while the dialog is up, however it goes (Apply, Escape, the frame).
    LockWhileShown(this, &main_);
}

void TConfig::Build() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);

    auto group = [this](const char* caption) {
        auto* box = new QGroupBox(QString::fromLatin1(caption), this);
        return box;
    };

    QGroupBox* skinGroup = group(" Change Skin ");
    switcher_ = new QComboBox(skinGroup);
    switcher_->setObjectName(QStringLiteral("TeThemeSwitcher1"));
    // Each embedded skin's item data is its index, 0..kSkinCount-1; the entries after the
    // separator carry the negative kNoThemeEntry and kBrowseEntry codes, which SkinSwitcherChange
    // tells apart by sign.
    for (int i = 0; i < kSkinCount; ++i)
        switcher_->addItem(SkinName(i), i);
    switcher_->insertSeparator(switcher_->count());
    switcher_->addItem(QStringLiteral("No theme"), kNoThemeEntry);
    switcher_->addItem(QStringLiteral("Browse..."), kBrowseEntry);
    // 22 skins, the separator and two entries make 25 rows; the extra one leaves room for the
    // skin-file entry that ShowSkinInUse may insert, so the list opens without scrolling.
    switcher_->setMaxVisibleItems(switcher_->count() + 1);
    (new QVBoxLayout(skinGroup))->addWidget(switcher_);
    // A screen reader names each control by its purpose (a list would be named by its value).
    switcher_->setAccessibleName(QStringLiteral("Skin"));

    QGroupBox* brightGroup = group(" Change brightness ");
    brightness_ = TrackBar("TeTrackBar1", kMinBrightness, kMaxBrightness, brightGroup);
    (new QVBoxLayout(brightGroup))->addWidget(brightness_);
    brightness_->setAccessibleName(QStringLiteral("Brightness"));

    QGroupBox* hueGroup = group(" Change hue ");
    hue_ = TrackBar("TeTrackBar2", kMinHue, kMaxHue, hueGroup);
    (new QVBoxLayout(hueGroup))->addWidget(hue_);
    hue_->setAccessibleName(QStringLiteral("Hue"));

    QGroupBox* otherGroup = group(" Other options ");
    auto* otherLayout = new QVBoxLayout(otherGroup);
    otherLayout->setSpacing(2);
    animation_ = new QCheckBox(QStringLiteral("Windows animation"), otherGroup);
    minimizeTray_ = new QCheckBox(QStringLiteral("Minimize to system tray"), otherGroup);
    closeTray_ = new QCheckBox(QStringLiteral("Close to system tray"), otherGroup);
    autoCheck_ = new QCheckBox(QStringLiteral("Auto check for new version"), otherGroup);
    for (QCheckBox* b : {animation_, minimizeTray_, closeTray_, autoCheck_})
        otherLayout->addWidget(b);

    QGroupBox* saveGroup = group(" Save options to ");
    auto* saveLayout = new QHBoxLayout(saveGroup);
    registry_ = new QRadioButton(QStringLiteral("Registry"), saveGroup);
    file_ = new QRadioButton(QStringLiteral("File"), saveGroup);
    // Registry is the default; FormCreate checks File instead when the settings ask for it, and
    // the two buttons form one exclusive group because they share a parent.
    registry_->setChecked(true);
    saveLayout->addWidget(registry_);
    saveLayout->addWidget(file_);
    saveLayout->addStretch();

    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    apply_->setObjectName(QStringLiteral("TeSpeedButton1"));
    apply_->setIconSize(QSize(16, 16));
    apply_->setDefault(true);

    grid->addWidget(skinGroup, 0, 0);
    grid->addWidget(brightGroup, 1, 0);
    grid->addWidget(hueGroup, 2, 0);
    grid->addWidget(otherGroup, 0, 1, 2, 1);
    grid->addWidget(saveGroup, 2, 1);
    grid->addWidget(apply_, 3, 1, Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // The designed client area, unless the fonts of this desktop need more to show every text whole.
    const QSize hint = sizeHint();
    // A fixed size gives the frame no resize edge; the hint can only make it larger than 474 by
    // 247.
    setFixedSize(std::max(474, hint.width()), std::max(247, hint.height()));

    // The sliders act while they are dragged: each value reaches the engine at once, with no Apply
    // step.
    GuardedConnect(brightness_, &QSlider::valueChanged, this,
                   [this](int v) { main_.SkinEngine().SetBrightness(v); });
    GuardedConnect(hue_, &QSlider::valueChanged, this, [this](int v) { main_.SkinEngine().SetHue(v); });
    GuardedConnect(animation_, &QCheckBox::clicked, this, [this](bool on) { main_.SetWinAnimate(on); });
    connect(minimizeTray_, &QCheckBox::clicked, this,
            [this](bool on) { main_.Settings().MinimizeTray = on; });
    connect(closeTray_, &QCheckBox::clicked, this, [this](bool on) { main_.Settings().CloseTray = on; });
    GuardedConnect(autoCheck_, &QCheckBox::clicked, this, [this](bool on) {
        main_.Settings().CheckNewVersion = on;
        // Once today's answer has come, there is nothing to ask again before tomorrow.
        main_.VersionCheck().CheckOptionChanged(on);
    });
    // Both buttons write the same flag from file_'s state, so either click leaves ConfigToFile
    // matching the checked button.
    for (QRadioButton* r : {registry_, file_})
        connect(r, &QRadioButton::clicked, this,
                [this] { main_.Settings().ConfigToFile = file_->isChecked(); });
    // Apply only closes the dialog, since every control has already acted on the settings in
    // memory.
    connect(apply_, &QPushButton::clicked, this, &QWidget::close);
    GuardedConnect(switcher_, &QComboBox::activated, this, &TConfig::SkinSwitcherChange);
    // The engine's own signals keep the switcher and the Apply icon in step with skin changes made
    // from anywhere, not only from this dialog.
    connect(&main_.SkinEngine(), &TSkinEngine::ThemeChanged, this, &TConfig::ShowSkinInUse);
    connect(&main_.SkinEngine(), &TSkinEngine::Applied, this, &TConfig::RetintIcons);
}

void TConfig::FormCreate() {
    const TSkinEngine& engine = main_.SkinEngine();
    const TAppSettings& s = main_.Settings();
    brightness_->setValue(engine.Brightness());
    hue_->setValue(engine.Hue());
    startFolder_ = main_.Places().ThemesDir;
    animation_->setChecked(s.WinAnimate);
    minimizeTray_->setChecked(s.MinimizeTray);
    closeTray_->setChecked(s.CloseTray);
    autoCheck_->setChecked(s.CheckNewVersion);
    if (s.ConfigToFile) file_->setChecked(true);
    // The dialog's own fade follows the setting it was built with; a later change to the check box
    // goes through the main window.
    SetWindowAnimation(this, s.WinAnimate);
    ShowSkinInUse();
    RetintIcons();
}

// The window's own show, not a stand-in for QDialog::open. NOLINTNEXTLINE(bugprone-virtual-near-miss)
void TConfig::Open() {
    // Placement and the transient parent are set only when the dialog is hidden, so a second Open
    // on a visible dialog just brings it forward where it stands.
    if (!isVisible()) {
        // Centred on the desktop, above the main window.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        // winId forces the native window into being, so that windowHandle below is not null before
        // the first show.
        winId();
        if (QWindow* w = windowHandle()) w->setTransientParent(main_.windowHandle());
    }
    show();
    raise();
    activateWindow();
}

void TConfig::SkinSwitcherChange(int row) {
    TSkinEngine& engine = main_.SkinEngine();
    const int entry = switcher_->itemData(row).toInt();
    if (entry >= 0) {
        engine.SetSkinIndex(entry);
    } else if (entry == kNoThemeEntry) {
        engine.SetNoTheme();
    } else if (entry == kBrowseEntry) {
        // Without a chooser, or when it is cancelled, the path is empty and nothing is loaded; the
        // final ShowSkinInUse then puts back the entry of the skin in use.
        const QString path = ChooseSkinFile ? ChooseSkinFile(startFolder_) : QString();
        QString why;
        // On a failed load the switcher is restored before the error message, so it never shows
        // "Browse..." while the message is up.
        if (!path.isEmpty() && !engine.LoadSkinFile(path, &why)) {
            ShowSkinInUse();
            ReportError(QStringLiteral("Unable to read %1: %2").arg(QDir::toNativeSeparators(path), why));
            return;
        }
    }
    ShowSkinInUse(); // a cancelled Browse... goes back to the skin in use
}

void TConfig::ShowSkinInUse() {
    const TSkinEngine& engine = main_.SkinEngine();
    // No switcher signal fires while its rows and current entry are rebuilt, so this cannot
    // re-enter SkinSwitcherChange.
    QSignalBlocker block(switcher_);
    // The entry that names the skin file in use stands just before "Browse...".
    const int fileRow = switcher_->findData(kSkinFileEntry);
    // The skin-file row exists only while a file is in use: it is removed, renamed or inserted
    // just before "Browse...", and its tooltip carries the full path.
    if (engine.SkinFile().isEmpty()) {
        if (fileRow >= 0) switcher_->removeItem(fileRow);
    } else {
        const QString name = QFileInfo(engine.SkinFile()).fileName();
        if (fileRow >= 0)
            switcher_->setItemText(fileRow, name);
        else
            switcher_->insertItem(switcher_->findData(kBrowseEntry), name, kSkinFileEntry);
        switcher_->setItemData(switcher_->findData(kSkinFileEntry), engine.SkinFile(), Qt::ToolTipRole);
    }
    // An embedded skin selects its own row (SkinIndex 3 finds data 3), no theme selects
    // kNoThemeEntry, and otherwise the skin-file row just kept or added.
    const int want = engine.SkinIndex() >= 0 ? engine.SkinIndex()
                     : engine.NoTheme()      ? kNoThemeEntry
                                             : kSkinFileEntry;
    switcher_->setCurrentIndex(switcher_->findData(want));
}

void TConfig::RetintIcons() {
    // The icon's ink is taken from the current Button colour, so this runs again on every Applied
    // signal to keep the icon visible after a skin or shift change.
    apply_->setIcon(
        ToolIcon(TToolImage::First, ToolInk(main_.SkinEngine().Palette().color(QPalette::Button))));
}

} // namespace tellary
