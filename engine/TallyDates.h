// Date-time values (milliseconds since day 1 as a double) as the value services read and write them.
#pragma once
#include "engine/TallyTypes.h"

#include <string>
#include <string_view>

namespace tally {

// Reads a date in the short date format, optionally followed by a time in the long time format.
bool ParseDateTime(std::string_view text, const TFormatSettings& fs, double& value);
// The short date, then a blank and the long time unless the time is midnight. Raises EConvertError
// when the value has no valid day.
std::string DateTimeAsText(double value, const TFormatSettings& fs);

} // namespace tally
