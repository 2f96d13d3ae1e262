// The options dialog: the skin, its brightness and hue, window animation, the tray options, the
// automatic version check and the store the settings go to at close. Every change acts at once, in
// memory; nothing is written before the program closes.
#pragma once
#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSlider;

namespace tellary {

class TMainForm;

class TConfig : public QDialog {
    Q_OBJECT
  public:
    // Built once, after the main window has read the settings; lives until the program ends.
    explicit TConfig(TMainForm& main);

    // Disables the main window and shows the dialog without blocking.
    void Open();

    // Picks the skin file for "Browse..." (tests answer without a file dialog); gets the start folder.
    std::function<QString(const QString& startDir)> ChooseSkinFile;

    QComboBox* SkinSwitcher() const { return switcher_; }
    QSlider* BrightnessBar() const { return brightness_; }
    QSlider* HueBar() const { return hue_; }
    QCheckBox* AnimationBox() const { return animation_; }
    QCheckBox* MinimizeTrayBox() const { return minimizeTray_; }
    QCheckBox* CloseTrayBox() const { return closeTray_; }
    QCheckBox* AutoCheckBox() const { return autoCheck_; }
    QRadioButton* RegistryButton() const { return registry_; }
    QRadioButton* FileButton() const { return file_; }
    QPushButton* ApplyButton() const { return apply_; }
    QString StartFolder() const { return startFolder_; }

    // The switcher's entries after the embedded skins.
    static constexpr int kNoThemeEntry = -1;
    static constexpr int kSkinFileEntry = -2;
    static constexpr int kBrowseEntry = -3;

  private:
    void Build();
    void FormCreate();
    void SkinSwitcherChange(int row);
    void ShowSkinInUse();
    void RetintIcons();

    TMainForm& main_;
    QString startFolder_;
    QComboBox* switcher_ = nullptr;
    QSlider* brightness_ = nullptr;
    QSlider* hue_ = nullptr;
    QCheckBox* animation_ = nullptr;
    QCheckBox* minimizeTray_ = nullptr;
    QCheckBox* closeTray_ = nullptr;
    QCheckBox* autoCheck_ = nullptr;
    QRadioButton* registry_ = nullptr;
    QRadioButton* file_ = nullptr;
    QPushButton* apply_ = nullptr;
};

} // namespace tellary
