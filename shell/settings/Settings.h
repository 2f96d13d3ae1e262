// The program's settings: the table of main keys (name, type, default, place in each store), the
// in-memory application settings, and reading and writing all of them in their fixed orders.
#pragma once
#include "browser/Catalogue.h"
#include "shell/settings/SettingsStore.h"

#include <QDate>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace tellary {

inline constexpr int kMinWindowWidth = 650;
inline constexpr int kMinWindowHeight = 300;
inline constexpr int kDefaultSkin = 21;

enum class TKeyType { Integer, Boolean, Text, Date };

// One main key. Defaults that depend on the run (the centred position, yesterday) are worked out where
// the key is read; `Default` holds the constant ones.
struct TMainKey {
    const char* Name;
    TKeyType Type;
    int Default;
    const char* Section; // in the file store
    const char* Group;   // in the native store: "" is the top level
    TPlace Place() const { return {QString::fromLatin1(Section), QString::fromLatin1(Group)}; }
};

// The main keys in reading order.
std::span<const TMainKey> MainKeys();
const TMainKey& MainKey(const char* name);

// The per-table section (file store) or group (native store): "Base 1" to "Base 11".
TPlace TablePlace(int table);
// "Size0", "Size1", ...
QString WidthKey(int column);

// The settings the application reads while it runs.
struct TAppSettings {
    bool WinAnimate = true;
    bool MinimizeTray = false;
    bool CloseTray = false;
    bool CheckNewVersion = false;
    bool ConfigToFile = false;
    QRect SavedBounds; // the last normal position and size of the main window
};

// Everything the stores hold, as read at start or gathered at close.
struct TSettingsValues {
    int ThemeIndex = kDefaultSkin; // -1: a skin file, or no skin, is in use
    QString ThemeFile;
    int ThemeBrightness = 0;
    int ThemeHue = 0;
    QRect Bounds;
    bool WindowState = false; // maximised
    QDate NewVersionChecked;  // held by the version check while the program runs
    TAppSettings App;
    struct TTable {
        bool RolledUp = false;
        bool MatchAnywhere = false; // the Filter menu's "Match Anywhere"
        std::vector<int> Widths;
    };
    std::array<TTable, kTableCount + 1> Tables{}; // index: table number
};

// The centred left (or top) edge: half the room left on the desktop, truncated toward zero.
inline int CentredEdge(int desktopExtent, int windowExtent) {
    return (desktopExtent - windowExtent) / 2;
}

// The width a column has when no width is stored (table 1..11, column from 0).
using TDefaultWidth = std::function<int(int table, int column)>;

// Reads every key in its order. `desktop` is the whole virtual desktop; `today` decides the default of
// "NewVersionChecked" (the day before); `defaultWidth` empty: the catalogue's widths. A skin file that
// no longer exists falls back to skin 21.
// Stored bounds brought within the available desktop before they are applied: no larger than it (but
// never below the window's minimum) and wholly on it where they fit. An edited file's 2147483647 would
// otherwise give a window larger than any screen that costs gigabytes to draw.
QRect FitToDesktop(QRect bounds, QRect desktop);

TSettingsValues ReadSettings(const TSettingsStore& store, QSize desktop, QDate today,
                             const TDefaultWidth& defaultWidth = {});

// Writes every key in its order (nothing is committed).
void WriteSettings(TSettingsStore& store, const TSettingsValues& values);

// The close: writes the store that `ConfigToFile` chooses and, once that is safely on disk, removes the
// other one. False, with the place that could not be written (and why, when known), when something
// failed; the store that was in use then stays as it was.
bool SaveSettings(const TStorePlaces& places, const TSettingsValues& values, QString& failedPlace,
                  QString* reason = nullptr);

} // namespace tellary
