// The bridge from the user's locale to the engine's format settings: Qt date and time patterns turned
// into the engine's pattern letters, literal text through the engine's code page.
#include "shell/settings/LocaleSettings.h"

#include "ui/EngineText.h"

namespace tellary {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool HasAsciiLetter(std::string_view s) {
    for (char c : s)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return false;
}

// The engine has no time zone: the zone's letters go together with the blanks (and an empty pair of
// brackets) that only served to set them apart, so "h:mm:ss AP t" ends in "AM/PM", not a blank.
void DropZone(std::string& out, const QString& s, qsizetype& next) {
    if (!out.empty() && out.back() == '(' && next < s.size() && s[next] == QLatin1Char(')')) {
        out.pop_back();
        ++next;
    }
    while (!out.empty() && IsBlank(out.back()))
        out.pop_back();
    if (out.empty())
        while (next < s.size() && (s[next] == QLatin1Char(' ') || s[next] == QLatin1Char('\t')))
            ++next;
}

// Copies runs of pattern letters through `map` (which receives the letter and the run's length);
// literal text, quoted or not, goes through the engine's code page, so a character without a form there
// becomes '?' rather than a NUL that would cut the pattern short.
template <class Map> std::string Convert(const QString& s, bool time, Map map) {
    std::string out;
    for (qsizetype i = 0; i < s.size();) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'')) {
            qsizetype j = i + 1;
            while (j < s.size() && s[j] != QLatin1Char('\''))
                ++j;
            const std::string text = ToEngineText(s.mid(i + 1, j - i - 1));
            // Quoted for the engine too when the engine would read its letters as a pattern.
            out += HasAsciiLetter(text) ? '"' + text + '"' : text;
            i = j + 1;
            continue;
        }
        qsizetype j = i;
        while (j < s.size() && s[j] == c)
            ++j;
        const int n = static_cast<int>(j - i);
        if (time && c == QLatin1Char('t')) {
            DropZone(out, s, j);
        } else if (c.unicode() < 0x80 && c.isLetter()) {
            out += map(c.toLatin1(), n);
        } else {
            out += ToEngineText(s.mid(i, n));
        }
        i = j;
    }
    return out;
}

} // namespace

std::string EngineDateFormat(const QString& qtPattern) {
    return Convert(qtPattern, false, [](char c, int n) -> std::string {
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
    return Convert(qtPattern, true, [](char c, int n) -> std::string {
        switch (c) {
        case 'H':
        case 'h':
            return n >= 2 ? "hh" : "h";
        case 'm':
            return n >= 2 ? "nn" : "n";
        case 's':
            return n >= 2 ? "ss" : "s";
        case 'z':
            return n >= 2 ? "zzz" : "z";
        case 'A':
        case 'a':
            return c == 'A' ? "AM/PM" : "am/pm";
        case 'p':
        case 'P':
            return {}; // the "AP" pair has been written by its first letter
        default:
            return std::string(static_cast<size_t>(n), c);
        }
    });
}

tally::TFormatSettings FormatSettingsFor(const QLocale& locale) {
    tally::TFormatSettings fs;
    const QString dec = locale.decimalPoint();
    if (dec.size() == 1 && dec[0].unicode() < 0x80) fs.DecimalSeparator = dec[0].toLatin1();
    fs.ShortDateFormat = EngineDateFormat(locale.dateFormat(QLocale::ShortFormat));
    fs.LongTimeFormat = EngineTimeFormat(locale.timeFormat(QLocale::LongFormat));
    if (locale.language() != QLocale::C) fs.CollationLocale = locale.name().toStdString();
    return fs;
}

} // namespace tellary
