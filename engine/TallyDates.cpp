// Calendar arithmetic and the date/time texts of the locale's formats.
#include "engine/TallyDates.h"
#include "engine/TallyConst.h"
#include "engine/TallyError.h"

#include <cmath>
#include <cstring>

namespace tally {

namespace {

// One day in milliseconds; a date-time value is its day number times this plus the milliseconds
// since midnight.
constexpr int32_t kMsecsPerDay = 86400000;
// Day number of 1970-01-01 with day 1 = 0001-01-01 in the proleptic Gregorian calendar.
constexpr int64_t kUnixEpochDay = 719163;

// Every fourth year is a leap year except centuries not divisible by 400: 1900 is not, 2000 is.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12 or days[m - 1] reads out of range; EncodeDay checks the month before it gets
// here.
int DaysInMonth(int y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 (era-based, exact for any year).
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // January and February count as the end of the previous year, so the year runs March to
    // February and the leap day falls last.
    y -= m <= 2;
    // Floor division, so negative years land in the era below zero rather than era 0.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year: March 1 gives (0 + 2) / 5 = 0, and January 1 gives (1530 + 2) /
    // 5 = 306; the 153/5 step yields the repeating 31, 30, 31, 30, 31 month lengths.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 and doe 135080 sum to 719468, so subtracting it makes that date 0;
    // 0001-01-01 gives -719162, which EncodeDay turns into day 1.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil: z days since 1970-01-01 back to year, month (1..12) and day.
void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Strips the leap days within the era so that dividing by 365 gives the year of the era,
    // 0..399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the next calendar year, undoing the shift in DaysFromCivil.
    y = yoe + era * 400 + (m <= 2);
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// ASCII only: the process locale must not change how format letters read.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Case-insensitive match of the five characters "am/pm" at i; the output copies the format's own
// letters, so "AM/PM" prints "PM" and "am/pm" prints "pm".
bool MatchesAmPm(const std::string& f, size_t i) {
    static const char marker[] = "am/pm";
    if (i + 5 > f.size()) return false;
    for (int k = 0; k < 5; ++k)
        if (Lower(f[i + k]) != marker[k]) return false;
    return true;
}

// Sign first, then zero padding: -5 at width 2 gives "-05"; width 0 adds no padding.
void AppendNumber(std::string& out, long long v, int width) {
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (v < 0) out += '-';
    for (int k = static_cast<int>(digits.size()); k < width; ++k)
        out += '0';
    out += digits;
}

// The parts one format may show; a date format reads y/m/d, a time format h/n(m)/s/z and AM/PM.
struct Parts {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
};

std::string FormatParts(const std::string& f, const Parts& p, bool isTime) {
    // The whole format is scanned first because the hour can come before the marker that makes it
    // a 12-hour clock.
    bool twelveHour = false;
    if (isTime)
        for (size_t i = 0; i < f.size(); ++i)
            if (MatchesAmPm(f, i)) twelveHour = true;
    std::string out;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        // An unclosed quote copies the rest of the format as text.
        if (c == '"' || c == '\'') { // quoted literal
            size_t end = f.find(c, i + 1);
            if (end == std::string::npos) end = f.size();
            out.append(f, i + 1, end - i - 1);
            i = end < f.size() ? end + 1 : end;
            continue;
        }
        if (isTime && MatchesAmPm(f, i)) {
            bool pm = p.hour >= 12;
            // Characters 3 and 4 of the marker are "pm", 0 and 1 are "am"; hour 13 picks the first
            // pair.
            out += pm ? f[i + 3] : f[i];
            out += pm ? f[i + 4] : f[i + 1];
            i += 5;
            continue;
        }
        char lc = Lower(c);
        // Repeats are counted ignoring case, so "yyyy" is a run of 4 and "Dd" a run of 2.
        size_t run = 1;
        while (i + run < f.size() && Lower(f[i + run]) == lc)
            ++run;
        // A doubled letter pads to two digits, a single one not at all: day 5 shows as "05" or
        // "5".
        int width = run >= 2 ? 2 : 0;
        if (!isTime && lc == 'y') {
            // "y" or "yy" shows the last two digits (2024 gives 24); three or more letters show
            // four digits.
            if (run <= 2)
                AppendNumber(out, p.year % 100, 2);
            else
                AppendNumber(out, p.year, 4);
        } else if (!isTime && lc == 'm') {
            AppendNumber(out, p.month, width);
        } else if (!isTime && lc == 'd') {
            AppendNumber(out, p.day, width);
        } else if (isTime && lc == 'h') {
            int h = p.hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
            AppendNumber(out, h, width);
        } else if (isTime && (lc == 'n' || lc == 'm')) { // a time format has no month: m is minutes
            AppendNumber(out, p.minute, width);
        } else if (isTime && lc == 's') {
            AppendNumber(out, p.second, width);
        } else if (isTime && lc == 'z') {
            // "zz" pads milliseconds to three digits (7 gives 007).
            AppendNumber(out, p.msec, run >= 2 ? 3 : 0);
        } else {
            // Any other character run is copied unchanged.
            out.append(f, i, run);
        }
        i += run;
    }
    return out;
}

// The numeric fields of a format in the order it shows them: 'y', 'm', 'd' for a date; 'h', 'n', 's',
// 'z' for a time.
std::string FieldOrder(const std::string& f, bool isTime) {
    std::string order;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        if (c == '"' || c == '\'') {
            size_t end = f.find(c, i + 1);
            i = end == std::string::npos ? f.size() : end + 1;
            continue;
        }
        if (isTime && MatchesAmPm(f, i)) {
            i += 5;
            continue;
        }
        char lc = Lower(c);
        // In a time format m means minutes, so it is recorded as n.
        if (isTime && lc == 'm') lc = 'n';
        const char* wanted = isTime ? "hnsz" : "ymd";
        // Only the first run of each letter counts: "dd/mm/yyyy" gives "dmy".
        if (std::strchr(wanted, lc) && order.find(lc) == std::string::npos) order += lc;
        // Skips the whole run of the same character, separators included.
        while (i < f.size() && Lower(f[i]) == Lower(c))
            ++i;
    }
    return order;
}

struct Number {
    int value;
    int digits;
};

// Splits a text into its digit runs; any run of other characters separates them, except letters, which
// are refused unless they spell AM or PM where a time is read (so "12a" is not a date).
bool ScanNumbers(std::string_view t, bool allowAmPm, Number* nums, int maxNums, int& count, int& ampm) {
    count = 0;
    ampm = 0; // 1 AM, 2 PM
    size_t i = 0;
    while (i < t.size()) {
        char c = t[i];
        if (IsDigit(c)) {
            long long v = 0;
            int digits = 0;
            while (i < t.size() && IsDigit(t[i])) {
                // At most nine digits, so the value stays under 1,000,000,000 and fits an int.
                if (++digits > 9) return false;
                v = v * 10 + (t[i] - '0');
                ++i;
            }
            // More digit runs than the caller has room for fails the scan.
            if (count == maxNums) return false;
            nums[count++] = {static_cast<int>(v), digits};
        } else if (IsAlpha(c)) {
            size_t run = 0;
            while (i + run < t.size() && IsAlpha(t[i + run]))
                ++run;
            // The letter run must be exactly two letters ending in m, at most once, and only when
            // AM/PM is allowed.
            if (!allowAmPm || ampm || run != 2 || Lower(t[i + 1]) != 'm') return false;
            char first = Lower(c);
            if (first == 'a')
                ampm = 1;
            else if (first == 'p')
                ampm = 2;
            else
                return false;
            i += run;
        } else {
            // Any other character only separates numbers.
            ++i;
        }
    }
    return true;
}

} // namespace

int32_t EncodeDay(int year, int month, int day) {
    // Returns 0 outside years 1..9999 or for a day the month lacks, such as 2023-02-29.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return 0;
    return static_cast<int32_t>(DaysFromCivil(year, month, day) + kUnixEpochDay);
}

bool DecodeDay(int32_t dayNumber, int& year, int& month, int& day) {
    // Day numbers start at 1, so 0 and negatives have no date.
    if (dayNumber <= 0) return false;
    int64_t y;
    CivilFromDays(int64_t(dayNumber) - kUnixEpochDay, y, month, day);
    year = static_cast<int>(y);
    return true;
}

std::string FormatDate(int32_t dayNumber, const std::string& format) {
    Parts p;
    int year;
    if (!DecodeDay(dayNumber, year, p.month, p.day)) return {};
    p.year = year;
    return FormatParts(format, p, false);
}

std::string FormatTime(int32_t msecs, const std::string& format) {
    Parts p;
    // Negative times read as midnight.
    int64_t ms = msecs < 0 ? 0 : msecs;
    p.msec = static_cast<int>(ms % 1000);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.hour = static_cast<int>(ms / 3600000 % 24); // a value past one day wraps like a clock
    return FormatParts(format, p, true);
}

bool ParseDate(std::string_view text, const std::string& format, int32_t& dayNumber) {
    dayNumber = 0;
    const std::string order = FieldOrder(format, false);
    Number nums[3];
    int count, ampm;
    // The text must give exactly as many numbers as the format has fields: "5/3" against
    // "d/m/yyyy" fails.
    if (order.empty() || !ScanNumbers(text, false, nums, 3, count, ampm) ||
        count != static_cast<int>(order.size()))
        return false;
    int year = 1, month = 1, day = 1;
    for (int k = 0; k < count; ++k) {
        switch (order[k]) {
        case 'y':
            year = nums[k].value;
            // Two typed digits name a year of 1950-2049.
            if (nums[k].digits <= 2) year += year < 50 ? 2000 : 1900;
            break;
        case 'm':
            month = nums[k].value;
            break;
        // The only field left is 'd'.
        default:
            day = nums[k].value;
            break;
        }
    }
    dayNumber = EncodeDay(year, month, day);
    return dayNumber != 0;
}

bool ParseTime(std::string_view text, const std::string& format, int32_t& msecs) {
    msecs = 0;
    const std::string order = FieldOrder(format, true);
    Number nums[4];
    int count, ampm;
    // Fewer numbers than fields are accepted and the missing trailing fields stay 0: "9" against
    // "hh:nn:ss" is 09:00:00.
    if (order.empty() || !ScanNumbers(text, true, nums, 4, count, ampm) || count == 0 ||
        count > static_cast<int>(order.size()))
        return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    for (int k = 0; k < count; ++k) {
        switch (order[k]) {
        case 'h':
            hour = nums[k].value;
            break;
        case 'n':
            minute = nums[k].value;
            break;
        case 's':
            second = nums[k].value;
            break;
        default:
            msec = nums[k].value;
            break;
        }
    }
    // 12 AM becomes hour 0 and 12 PM stays 12; 3 PM becomes 15; an hour over 12 with a marker is
    // refused.
    if (ampm) {
        if (hour > 12) return false;
        if (hour == 12) hour = 0;
        if (ampm == 2) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59 || msec > 999) return false;
    // 13:05:07.250 gives ((13 * 60 + 5) * 60 + 7) * 1000 + 250 = 47107250.
    msecs = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
    return true;
}

bool ParseDateTime(std::string_view text, const TFormatSettings& fs, double& value) {
    value = 0;
    // The date takes as many digit runs as its format shows; whatever follows is the time.
    const size_t dateFields = FieldOrder(fs.ShortDateFormat, false).size();
    size_t runs = 0, i = 0;
    // The loop stops just after the last date digit run, so the separator before the time falls
    // into rest.
    while (i < text.size() && runs < dateFields) {
        if (IsDigit(text[i])) {
            while (i < text.size() && IsDigit(text[i]))
                ++i;
            ++runs;
        } else {
            ++i;
        }
    }
    int32_t day, ms = 0;
    if (!ParseDate(text.substr(0, i), fs.ShortDateFormat, day)) return false;
    std::string_view rest = text.substr(i);
    bool blank = true;
    for (char c : rest)
        if (c != ' ' && c != '\t') blank = false;
    if (!blank && !ParseTime(rest, fs.LongTimeFormat, ms)) return false;
    // 1970-01-01 at midnight gives 719163 * 86400000.
    value = double(day) * kMsecsPerDay + ms;
    return true;
}

std::string DateTimeAsText(double value, const TFormatSettings& fs) {
    // Split into whole days and the milliseconds of that day, both truncated toward zero; a value that
    // cannot be split gives day 0.
    long long day = 0, ms = 0;
    // The bound keeps the cast to long long in range; NaN and infinities keep day 0 and so throw.
    if (std::isfinite(value) && std::fabs(value) < 9.0e18) {
        // The cast truncates toward zero, so a negative value gives a day of 0 or less and throws.
        auto total = static_cast<long long>(value);
        day = total / kMsecsPerDay;
        ms = total % kMsecsPerDay;
        // A day past int32 range is reported as 0 and 0.
        if (day > INT32_MAX) day = ms = 0;
    }
    if (day <= 0) throw EConvertError(Fmt(msg::InvalidTimestamp, day, ms));
    std::string text = FormatDate(static_cast<int32_t>(day), fs.ShortDateFormat);
    // Midnight shows the date alone.
    if (ms != 0) {
        text += ' ';
        text += FormatTime(static_cast<int32_t>(ms), fs.LongTimeFormat);
    }
    return text;
}

} // namespace tally
