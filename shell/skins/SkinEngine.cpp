// Putting the skin in use on the application: the Fusion style with a skin's palette, a style sheet on
// top of it for a skin file, or the desktop's own style and palette.
#include "shell/skins/SkinEngine.h"

#include "shell/skins/Skins.h"
#include "ui/FileRead.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>

namespace tellary {
namespace {

// The desktop's own style and palette, as the application had them before the first skin went on.
struct TDesktopLook {
    QString Style;
    QPalette Palette;
};

const TDesktopLook& DesktopLook() {
    static const TDesktopLook look{QApplication::style()->name(), QApplication::palette()};
    return look;
}

void UseSheet(const QString& sheet) {
    if (qApp->styleSheet() != sheet) qApp->setStyleSheet(sheet); // a new sheet re-polishes every widget
}

void UseStyle(const QString& name) {
    if (QApplication::style()->name().compare(name, Qt::CaseInsensitive) != 0) QApplication::setStyle(name);
}

} // namespace

TSkinEngine::TSkinEngine(QObject* parent) : QObject(parent) {
    DesktopLook(); // remembered before any skin changes it
}

void TSkinEngine::SetSkinIndex(int index) {
    index_ = index >= 0 && index < kSkinCount ? index : -1;
    file_.clear();
    sheet_.clear();
    Apply();
    emit ThemeChanged();
}

void TSkinEngine::SetNoTheme() {
    SetSkinIndex(-1);
}

bool TSkinEngine::LoadSkinFile(const QString& path) {
    const std::optional<QByteArray> bytes = ReadRegularFile(path);
    if (!bytes) return false;
    sheet_ = QString::fromUtf8(*bytes);
    file_ = path;
    index_ = -1;
    Apply();
    emit ThemeChanged();
    return true;
}

void TSkinEngine::SetBrightness(int value) {
    value = std::clamp(value, kMinBrightness, kMaxBrightness);
    if (value == brightness_) return;
    brightness_ = value;
    Apply();
}

void TSkinEngine::SetHue(int value) {
    value = std::clamp(value, kMinHue, kMaxHue);
    if (value == hue_) return;
    hue_ = value;
    Apply();
}

QPalette TSkinEngine::Palette() const {
    if (NoTheme()) return DesktopLook().Palette;
    // A skin file draws on the default skin's palette wherever its sheet says nothing.
    const int base = index_ >= 0 ? index_ : kSkinCount - 1;
    return SkinPalette(EmbeddedSkins()[static_cast<size_t>(base)], brightness_, hue_);
}

void TSkinEngine::Apply() {
    if (NoTheme()) {
        UseStyle(DesktopLook().Style);
        UseSheet(QString());
        QApplication::setPalette(DesktopLook().Palette);
    } else {
        UseStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(Palette());
        UseSheet(file_.isEmpty() ? QString() : ShiftStyleSheet(sheet_, brightness_, hue_));
    }
    emit Applied();
}

} // namespace tellary
