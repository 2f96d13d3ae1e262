// The skin engine of the main window: which skin is in use (an embedded one, a style sheet file, or
// none, the desktop's own style), its brightness and hue shifts, and putting all of it on the whole
// application.
#pragma once
#include <QObject>
#include <QPalette>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace tellary {

class TSkinEngine : public QObject {
    Q_OBJECT
  public:
    explicit TSkinEngine(QObject* parent = nullptr);

    // 0..21: an embedded skin; -1: a skin file (SkinFile() not empty) or no skin.
    int SkinIndex() const { return index_; }
    QString SkinFile() const { return file_; }
    bool NoTheme() const { return index_ == -1 && file_.isEmpty(); }
    int Brightness() const { return brightness_; }
    int Hue() const { return hue_; }

    // Each of the three reports ThemeChanged once the new skin is on.
    void SetSkinIndex(int index); // outside 0..21: no skin
    void SetNoTheme();
    // Reads the style sheet; false (and no change) when the file cannot be read or is larger than a
    // skin can be, with the reason in `why`. The pictures the sheet names are taken only from the
    // program's resources and from small regular files (read here, never by Qt); the others are left
    // out and said in `why` as well.
    bool LoadSkinFile(const QString& path, QString* why = nullptr);

    // Clamped to -100..100 and 0..250; applied at once.
    void SetBrightness(int value);
    void SetHue(int value);

    // The palette that is on now (what the program's own drawings take their colours from).
    QPalette Palette() const;

  signals:
    void ThemeChanged();
    void Applied(); // after every change of skin or shift

  private:
    void Apply();

    int index_ = -1;
    QString file_;
    std::unique_ptr<QTemporaryDir> pictures_; // the copies of the pictures the sheet in use names
    QString sheet_;
    int brightness_ = 0;
    int hue_ = 0;
};

} // namespace tellary
