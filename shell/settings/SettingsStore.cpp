// The file store and the native store of the settings.
#include "shell/settings/SettingsStore.h"

#include "engine/TallyDates.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstring>

namespace tellary {
namespace {

// Day 1 of the engine's calendar is 1 January of year 1.
constexpr qint64 kJulianDayBeforeDay1 = 1721425;
// The native store counts days from 30 December 1899.
constexpr qint64 kJulianDayOfDay0 = 2415019;

} // namespace

std::optional<int> ParseDecimal(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    if (i == t.size()) return std::nullopt;
    for (qsizetype k = i; k < t.size(); ++k)
        if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok, 10);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// The file store.

TFileStore::TFileStore(QString path, std::string shortDateFormat)
    : path_(std::move(path)), dateFormat_(std::move(shortDateFormat)), ini_(TIniFile::Load(path_, &unread_)) {
}

int TFileStore::ReadInteger(const TPlace& place, const QString& key, int def) const {
    const std::optional<QString> v = ini_.Value(place.Section, key);
    if (!v) return def;
    return ParseDecimal(*v).value_or(def);
}

QString TFileStore::ReadString(const TPlace& place, const QString& key, const QString& def) const {
    return ini_.Value(place.Section, key).value_or(def);
}

QDate TFileStore::ReadDate(const TPlace& place, const QString& key, QDate def) const {
    const std::optional<QString> v = ini_.Value(place.Section, key);
    int32_t day = 0;
    if (!v || !tally::ParseDate(v->toStdString(), dateFormat_, day)) return def;
    return QDate::fromJulianDay(day + kJulianDayBeforeDay1);
}

void TFileStore::WriteInteger(const TPlace& place, const QString& key, int value) {
    ini_.SetValue(place.Section, key, QString::number(value));
}

void TFileStore::WriteBool(const TPlace& place, const QString& key, bool value) {
    ini_.SetValue(place.Section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFileStore::WriteString(const TPlace& place, const QString& key, const QString& value) {
    ini_.SetValue(place.Section, key, value);
}

void TFileStore::WriteDate(const TPlace& place, const QString& key, QDate value) {
    // A date never set has no day number to write: an empty value, which reads back as the default.
    if (!value.isValid()) {
        ini_.SetValue(place.Section, key, QString());
        return;
    }
    const auto day = static_cast<int32_t>(value.toJulianDay() - kJulianDayBeforeDay1);
    ini_.SetValue(place.Section, key, QString::fromStdString(tally::FormatDate(day, dateFormat_)));
}

bool TFileStore::Commit() {
    commitError_.clear();
    return ini_.Save(path_, &commitError_);
}

// The native store.

TNativeStore::TNativeStore(const TNativeScope& scope)
    : settings_(QSettings::NativeFormat, QSettings::UserScope, scope.Organization, scope.Application) {}

QString TNativeStore::Path(const TPlace& place, const QString& key) {
    return place.Group.isEmpty() ? key : place.Group + QLatin1Char('/') + key;
}

int TNativeStore::ReadInteger(const TPlace& place, const QString& key, int def) const {
    const QVariant v = settings_.value(Path(place, key));
    if (!v.isValid()) return def;
    // Numbers come back as texts on some platforms; a text holding a decimal integer is accepted.
    if (v.typeId() == QMetaType::Int) return v.toInt();
    return ParseDecimal(v.toString()).value_or(def);
}

QString TNativeStore::ReadString(const TPlace& place, const QString& key, const QString& def) const {
    const QVariant v = settings_.value(Path(place, key));
    return v.isValid() ? v.toString() : def;
}

QDate TNativeStore::ReadDate(const TPlace& place, const QString& key, QDate def) const {
    const QVariant v = settings_.value(Path(place, key));
    if (v.typeId() != QMetaType::QByteArray) return def;
    const QByteArray bytes = v.toByteArray();
    if (bytes.size() != 8) return def;
    const auto bits = qFromLittleEndian<quint64>(bytes.constData());
    double days;
    std::memcpy(&days, &bits, sizeof days);
    // Whole days only; anything outside the calendar's years is not a date of ours.
    if (!(days > -700000.0 && days < 3000000.0)) return def;
    const QDate d = QDate::fromJulianDay(kJulianDayOfDay0 + static_cast<qint64>(days));
    return d.isValid() ? d : def;
}

void TNativeStore::WriteInteger(const TPlace& place, const QString& key, int value) {
    settings_.setValue(Path(place, key), value);
}

void TNativeStore::WriteBool(const TPlace& place, const QString& key, bool value) {
    settings_.setValue(Path(place, key), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TNativeStore::WriteString(const TPlace& place, const QString& key, const QString& value) {
    settings_.setValue(Path(place, key), value);
}

void TNativeStore::WriteDate(const TPlace& place, const QString& key, QDate value) {
    // A date never set has no day number to write (its Julian day is the lowest 64-bit number): no key,
    // so the default is read back.
    if (!value.isValid()) {
        settings_.remove(Path(place, key));
        return;
    }
    const double days = static_cast<double>(value.toJulianDay() - kJulianDayOfDay0);
    quint64 bits;
    std::memcpy(&bits, &days, sizeof bits);
    QByteArray bytes(8, '\0');
    qToLittleEndian(bits, bytes.data());
    settings_.setValue(Path(place, key), bytes);
}

namespace {

// Why a file cannot be written in the folder of `path`: QSettings only says that it could not. A probe
// file, written and flushed where the store's file goes, gets the system's own reason.
QString WhyNotWritten(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QFileInfo(folder).exists() ? QStringLiteral("%1 is not a folder").arg(folder)
                                          : QStringLiteral("the folder %1 cannot be made").arg(folder);
    QTemporaryFile probe(folder + QStringLiteral("/.tellary-probe-XXXXXX"));
    if (!probe.open()) return probe.errorString();
    if (probe.write(QByteArray(4096, ' ')) != 4096 || !probe.flush()) return probe.errorString();
    if (QFileInfo(path).exists() && !QFileInfo(path).isWritable())
        return QStringLiteral("the file is read-only");
    return {};
}

} // namespace

bool TNativeStore::Commit() {
    commitError_.clear();
    settings_.sync();
    if (settings_.status() == QSettings::NoError) return true;
    commitError_ = settings_.status() == QSettings::FormatError
                       ? QStringLiteral("the file is not in a form the program reads")
                       : WhyNotWritten(settings_.fileName());
    return false;
}

bool TNativeStore::Clear() {
    settings_.clear();
    return Commit();
}

std::unique_ptr<TSettingsStore> OpenStoreForReading(const TStorePlaces& places) {
    if (QFile::exists(places.IniFile))
        return std::make_unique<TFileStore>(places.IniFile, places.ShortDateFormat);
    return std::make_unique<TNativeStore>(places.Native);
}

} // namespace tellary
