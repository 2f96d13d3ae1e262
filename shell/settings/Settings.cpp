// Reading and writing the settings in the orders the program keeps.
#include "shell/settings/Settings.h"

#include <QFile>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tellary {
namespace {

using T = TKeyType;

// Reading order. Only "NewVersionChecked" has a group of its own in the native store.
constexpr TMainKey kMainKeys[] = {
    {"ThemeIndex", T::Integer, kDefaultSkin, "Main", ""},
    {"ThemeFile", T::Text, 0, "Main", ""},
    {"ThemeBrightness", T::Integer, 0, "Main", ""},
    {"ThemeHue", T::Integer, 0, "Main", ""},
    {"MainWindowSizeX", T::Integer, 650, "Main", ""},
    {"MainWindowSizeY", T::Integer, 420, "Main", ""},
    {"MainWindowX", T::Integer, 0, "Main", ""}, // default: centred
    {"MainWindowY", T::Integer, 0, "Main", ""}, // default: centred
    {"WinAnimate", T::Boolean, 1, "Main", ""},
    {"MinimizeTray", T::Boolean, 0, "Main", ""},
    {"CloseTray", T::Boolean, 0, "Main", ""},
    {"CheckNewVersion", T::Boolean, 0, "Main", ""},
    {"NewVersionChecked", T::Date, 0, "Main", "Main"}, // default: yesterday
    {"ConfigToFile", T::Boolean, 0, "Main", ""},
    {"WindowState", T::Boolean, 0, "Main", ""},
};

QString Name(const TMainKey& k) {
    return QString::fromLatin1(k.Name);
}

int ReadInt(const TSettingsStore& s, const char* name) {
    const TMainKey& k = MainKey(name);
    return s.ReadInteger(k.Place(), Name(k), k.Default);
}

bool ReadBool(const TSettingsStore& s, const char* name) {
    const TMainKey& k = MainKey(name);
    return s.ReadBool(k.Place(), Name(k), k.Default != 0);
}

} // namespace

std::span<const TMainKey> MainKeys() {
    return kMainKeys;
}

const TMainKey& MainKey(const char* name) {
    for (const TMainKey& k : kMainKeys)
        if (std::strcmp(k.Name, name) == 0) return k;
    throw std::logic_error(std::string("no settings key ") + name);
}

TPlace TablePlace(int table) {
    const QString name = QStringLiteral("Base %1").arg(table);
    return {name, name};
}

QString WidthKey(int column) {
    return QStringLiteral("Size%1").arg(column);
}

QRect FitToDesktop(QRect bounds, QRect desktop) {
    if (desktop.isEmpty()) return bounds;
    const int width = std::min(bounds.width(), std::max(desktop.width(), kMinWindowWidth));
    const int height = std::min(bounds.height(), std::max(desktop.height(), kMinWindowHeight));
    // The edges in 64 bits: a stored edge near the end of the range must not wrap round.
    auto fit = [](int edge, int extent, int from, int room) {
        if (extent >= room) return from;
        return static_cast<int>(std::clamp<qint64>(edge, from, qint64(from) + room - extent));
    };
    return QRect(fit(bounds.x(), width, desktop.x(), desktop.width()),
                 fit(bounds.y(), height, desktop.y(), desktop.height()), width, height);
}

TSettingsValues ReadSettings(const TSettingsStore& store, QSize desktop, QDate today,
                             const TDefaultWidth& defaultWidth) {
    TSettingsValues v;
    const TPlace main = MainKey("ThemeIndex").Place();

    // 1-2. The skin; a skin file that is gone gives way to the default skin. An empty file name with
    // index -1 is "no skin" and stays so; an index outside the list is the default skin.
    v.ThemeIndex = ReadInt(store, "ThemeIndex");
    v.ThemeFile = store.ReadString(main, QStringLiteral("ThemeFile"), QString());
    if (v.ThemeIndex == -1 && !v.ThemeFile.isEmpty() && !QFile::exists(v.ThemeFile)) {
        v.ThemeFile.clear();
        v.ThemeIndex = kDefaultSkin;
    }
    if (v.ThemeIndex < -1 || v.ThemeIndex > kDefaultSkin) v.ThemeIndex = kDefaultSkin;
    if (v.ThemeIndex != -1) v.ThemeFile.clear();

    // 3. The shifts.
    v.ThemeBrightness = ReadInt(store, "ThemeBrightness");
    v.ThemeHue = ReadInt(store, "ThemeHue");

    // 4-5. Size (never below the minimum), then position, centred on the whole desktop by default.
    // Both stay within what a window can have, so an edited file cannot make the right edge overflow
    // and wrap round to a window one pixel wide.
    const int width = std::clamp(ReadInt(store, "MainWindowSizeX"), kMinWindowWidth, QWIDGETSIZE_MAX);
    const int height = std::clamp(ReadInt(store, "MainWindowSizeY"), kMinWindowHeight, QWIDGETSIZE_MAX);
    const int left = std::clamp(
        store.ReadInteger(main, QStringLiteral("MainWindowX"), CentredEdge(desktop.width(), width)),
        -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const int top = std::clamp(
        store.ReadInteger(main, QStringLiteral("MainWindowY"), CentredEdge(desktop.height(), height)),
        -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    v.Bounds = QRect(left, top, width, height);

    // 6-8. The application settings.
    v.App.WinAnimate = ReadBool(store, "WinAnimate");
    v.App.MinimizeTray = ReadBool(store, "MinimizeTray");
    v.App.CloseTray = ReadBool(store, "CloseTray");
    v.App.CheckNewVersion = ReadBool(store, "CheckNewVersion");
    const TMainKey& checked = MainKey("NewVersionChecked");
    v.NewVersionChecked = store.ReadDate(checked.Place(), Name(checked), today.addDays(-1));
    v.App.ConfigToFile = ReadBool(store, "ConfigToFile");

    // 9. The maximised state.
    v.WindowState = ReadBool(store, "WindowState");

    // 10. Per table: the roll-up state where there is a panel, then the widths in grid order.
    for (int table = 1; table <= kTableCount; ++table) {
        const TTableEntry& entry = TableSpec(table);
        const TPlace place = TablePlace(table);
        TSettingsValues::TTable& t = v.Tables[static_cast<size_t>(table)];
        if (entry.HasSearchPanel()) {
            t.RolledUp = store.ReadBool(place, QStringLiteral("SearchOptions"), false);
            t.MatchAnywhere = store.ReadBool(place, QStringLiteral("MatchAnywhere"), false);
        }
        for (int c = 0; c < static_cast<int>(entry.Columns.size()); ++c) {
            const int def =
                defaultWidth ? defaultWidth(table, c) : entry.Columns[static_cast<size_t>(c)].Width;
            t.Widths.push_back(store.ReadInteger(place, WidthKey(c), def));
        }
    }
    return v;
}

void WriteSettings(TSettingsStore& s, const TSettingsValues& v) {
    auto place = [](const char* name) { return MainKey(name).Place(); };
    auto integer = [&](const char* name, int value) {
        s.WriteInteger(place(name), QString::fromLatin1(name), value);
    };
    auto boolean = [&](const char* name, bool value) {
        s.WriteBool(place(name), QString::fromLatin1(name), value);
    };

    // Only a skin file in use is named.
    const QString themeFile = v.ThemeIndex == -1 ? v.ThemeFile : QString();

    integer("MainWindowX", v.App.SavedBounds.x());
    integer("MainWindowY", v.App.SavedBounds.y());
    integer("MainWindowSizeX", v.App.SavedBounds.width());
    integer("MainWindowSizeY", v.App.SavedBounds.height());
    boolean("WindowState", v.WindowState);
    boolean("WinAnimate", v.App.WinAnimate);
    boolean("MinimizeTray", v.App.MinimizeTray);
    boolean("CloseTray", v.App.CloseTray);
    boolean("CheckNewVersion", v.App.CheckNewVersion);
    s.WriteDate(place("NewVersionChecked"), QStringLiteral("NewVersionChecked"), v.NewVersionChecked);
    boolean("ConfigToFile", v.App.ConfigToFile);
    integer("ThemeIndex", v.ThemeIndex);
    integer("ThemeBrightness", v.ThemeBrightness);
    integer("ThemeHue", v.ThemeHue);
    s.WriteString(place("ThemeFile"), QStringLiteral("ThemeFile"), themeFile);

    for (int table = 1; table <= kTableCount; ++table) {
        const TTableEntry& entry = TableSpec(table);
        const TPlace tp = TablePlace(table);
        const TSettingsValues::TTable& t = v.Tables[static_cast<size_t>(table)];
        if (entry.HasSearchPanel()) {
            s.WriteBool(tp, QStringLiteral("SearchOptions"), t.RolledUp);
            s.WriteBool(tp, QStringLiteral("MatchAnywhere"), t.MatchAnywhere);
        }
        for (size_t c = 0; c < entry.Columns.size(); ++c) {
            const int width = c < t.Widths.size() ? t.Widths[c] : entry.Columns[c].Width;
            s.WriteInteger(tp, WidthKey(static_cast<int>(c)), width);
        }
    }
}

bool SaveSettings(const TStorePlaces& places, const TSettingsValues& values, QString& failedPlace,
                  QString* reason) {
    // The chosen store is written first and the other removed only after, so a failed write loses
    // neither the settings of this run nor those of the last.
    if (values.App.ConfigToFile) {
        TFileStore file(places.IniFile, places.ShortDateFormat);
        WriteSettings(file, values);
        if (!file.Commit()) {
            failedPlace = file.Location();
            if (reason) *reason = file.CommitError();
            return false;
        }
        TNativeStore native(places.Native);
        if (!native.Clear()) {
            failedPlace = native.Location();
            if (reason) *reason = native.CommitError();
            return false;
        }
        return true;
    }
    TNativeStore native(places.Native);
    WriteSettings(native, values);
    if (!native.Commit()) {
        failedPlace = native.Location();
        if (reason) *reason = native.CommitError();
        return false;
    }
    if (QFile::exists(places.IniFile) && !QFile::remove(places.IniFile)) {
        failedPlace = places.IniFile;
        return false;
    }
    return true;
}

} // namespace tellary
