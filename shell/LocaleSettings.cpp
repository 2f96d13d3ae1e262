/*
 * Turns Qt locale date and time patterns into the engine's format strings, and fills the engine's
 * format settings from a locale. Convert walks a pattern and hands each run of one repeated
 * character to a per-format lambda, which the two Engine functions supply; FormatSettingsFor
 * applies them to the locale's short date and long time patterns.
 */
#include "shell/LocaleSettings.h"

namespace tellary {
namespace {

// Copies runs of letters through `map`, literal text between single quotes as it stands.
template <class Map> std::string Convert(const QString& pattern, Map map) {
    std::string out;
    const QString s = pattern;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != QLatin1Char('\''))
                out += s[j++].toLatin1();
            // Skips the closing quote. An unclosed quote runs to the pattern's end and stops the
            // loop there.
            i = j + 1;
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && s[j] == c)
            ++j;
        // Every run goes through map, letters or not; characters a map does not name come back
        // repeated n times.
        out += map(c.toLatin1(), static_cast<int>(j - i));
        i = j;
    }
    return out;
}

} // namespace

std::string EngineDateFormat(const QString& qtPattern) {
    // "dd.MM.yyyy" gives the runs dd, ".", MM and yyyy, which become "dd.mm.yyyy".
    return Convert(qtPattern, [](char c, int n) -> std::string {
        switch (c) {
        case 'd':
            return n >= 2 ? "dd" : "d";
        case 'M':
            return n >= 2 ? "mm" : "m";
        case 'y':
            return n >= 3 ? "yyyy" : "yy";
        default:
            return std::string(static_cast<size_t>(n), c);
        }
    });
}

std::string EngineTimeFormat(const QString& qtPattern) {
    return Convert(qtPattern, [](char c, int n) -> std::string {
        switch (c) {
        case 'H':
        case 'h':
            return n >= 2 ? "hh" : "h";
        case 'm':
            // Minutes become 'n' because the engine's 'm' is the month, as in the date map.
            return n >= 2 ? "nn" : "n";
        case 's':
            return n >= 2 ? "ss" : "s";
        case 'z':
            return n >= 2 ? "zzz" : "z";
        case 'A':
        case 'a':
            // Qt's "h:mm AP" becomes "h:nn AM/PM": 'A' writes the whole pair and 'P' adds nothing.
            return c == 'A' ? "AM/PM" : "am/pm";
        case 'p':
        case 'P':
            return {}; // the "AP" pair has been written by its first letter
        case 't':
            return {}; // no time zone in the engine's formats
        default:
            return std::string(static_cast<size_t>(n), c);
        }
    });
}

tally::TFormatSettings FormatSettingsFor(const QLocale& locale) {
    tally::TFormatSettings fs;
    const QString dec = locale.decimalPoint();
    // Only a single ASCII character is taken; otherwise the settings keep their own separator.
    if (dec.size() == 1 && dec[0].unicode() < 0x80) fs.DecimalSeparator = dec[0].toLatin1();
    fs.ShortDateFormat = EngineDateFormat(locale.dateFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = EngineTimeFormat(locale.timeFormat(QLocale::LongFormat));
    // The C locale leaves the collation locale as the settings have it.
    if (locale.language() != QLocale::C) fs.CollationLocale = locale.name().toStdString();
    return fs;
}

} // namespace tellary
