// The calendar: day numbers, dates and times in the locale's formats, and date-time values
// (milliseconds since day 1 as a double) as the value services read and write them.
#pragma once
#include "engine/TallyTypes.h"

#include <string>
#include <string_view>

namespace tally {

// Calendar helpers: day 1 is 1 January 0001.
int32_t EncodeDay(int year, int month, int day);                    // 0 when the date is not valid
bool DecodeDay(int32_t dayNumber, int& year, int& month, int& day); // false for day <= 0
std::string FormatDate(int32_t dayNumber, const std::string& format);
std::string FormatTime(int32_t msecs, const std::string& format);
bool ParseDate(std::string_view text, const std::string& format, int32_t& dayNumber);
bool ParseTime(std::string_view text, const std::string& format, int32_t& msecs);

// Reads a date in the short date format, optionally followed by a time in the long time format.
bool ParseDateTime(std::string_view text, const TFormatSettings& fs, double& value);
// The short date, then a blank and the long time unless the time is midnight. Raises EConvertError
// when the value has no valid day.
std::string DateTimeAsText(double value, const TFormatSettings& fs);

} // namespace tally
