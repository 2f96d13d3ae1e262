// Putting the skin in use on the application: the Fusion style with a skin's palette, a style sheet on
// top of it for a skin file, or the desktop's own style and palette.
#include "shell/skins/SkinEngine.h"

#include "shell/skins/SkinSheet.h"
#include "shell/skins/SkinStyle.h"
#include "shell/skins/Skins.h"
#include "ui/FileRead.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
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

// The skins' own style, set once and kept while a skin is in use.
void UseSkinStyle() {
    if (!dynamic_cast<TSkinStyle*>(QApplication::style())) QApplication::setStyle(new TSkinStyle);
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

bool TSkinEngine::LoadSkinFile(const QString& path, QString* why) {
    QString reason;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxSkinSheetBytes, &reason);
    if (!bytes) {
        if (why) *why = reason.isEmpty() ? QStringLiteral("no such file") : reason;
        return false;
    }
    // Qt would open what a url() names itself, waiting for ever on a pipe and reading a device without
    // end: each picture is read here instead, checked and bounded, and Qt gets a private copy.
    auto pictures = std::make_unique<QTemporaryDir>();
    qint64 copied = 0;
    int count = 0;
    const TSafeSheet safe = SafeSkinSheet(QString::fromUtf8(*bytes), [&](const QString& file,
                                                                         QString& refused) {
        if (!pictures->isValid()) {
            refused = pictures->errorString();
            return QString();
        }
        const std::optional<QByteArray> picture = ReadRegularFile(file, kMaxSkinPictureBytes, &refused);
        if (!picture) {
            if (refused.isEmpty()) refused = QStringLiteral("no such file");
            return QString();
        }
        if (copied + picture->size() > kMaxSkinPictureBytes) {
            refused =
                QStringLiteral("the skin's pictures take more than %1 MB").arg(kMaxSkinPictureBytes >> 20);
            return QString();
        }
        copied += picture->size();
        QFile copy(
            pictures->filePath(QString::number(count++) + QLatin1Char('.') + QFileInfo(file).suffix()));
        if (!copy.open(QIODevice::WriteOnly) || copy.write(*picture) != picture->size() || !copy.flush()) {
            refused = copy.errorString();
            return QString();
        }
        return copy.fileName();
    });
    if (why) *why = safe.Refused.join(QLatin1String("; "));
    sheet_ = safe.Sheet;
    pictures_ = std::move(pictures);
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
    const QPalette palette = SkinPalette(EmbeddedSkins()[static_cast<size_t>(base)], brightness_, hue_);
    if (const auto* style = dynamic_cast<const TSkinStyle*>(QApplication::style()))
        return style->WithReadableText(palette);
    return TSkinStyle().WithReadableText(palette);
}

void TSkinEngine::Apply() {
    if (NoTheme()) {
        UseStyle(DesktopLook().Style);
        UseSheet(QString());
        QApplication::setPalette(DesktopLook().Palette);
    } else {
        UseSkinStyle();
        QApplication::setPalette(Palette());
        UseSheet(file_.isEmpty() ? QString() : ShiftStyleSheet(sheet_, brightness_, hue_));
    }
    emit Applied();
}

} // namespace tellary
