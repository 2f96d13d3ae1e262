// The one place where stored values are compared and converted.
#pragma once
#include "engine/TallyTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace tally {

// Case-insensitive text comparison collates like the user's locale (ICU). The application sets the
// locale once at start; the default is "en_US".
void SetCollationLocale(const std::string& icuLocale);

// Three-way comparison of two zero-terminated texts (null pointers count as empty).
int CompareFieldText(const char* a, const char* b, bool caseInsensitive);
// The same on texts of known length (no zero inside).
int CompareFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive);

// Three-way comparison of two values of one field; a and b address the values (slot + Offset).
int CompareValues(const uint8_t* a, const uint8_t* b, const TTallyField& field, bool caseInsensitive);

// Compares two slots over the first `count` key fields (count < 0: all), always case-sensitive.
int CompareKeys(const uint8_t* slotA, const uint8_t* slotB, const std::vector<const TTallyField*>& keys,
                int count);

// Fills the value at dest (slot + Offset) from text. Heap kinds get a buffer from new[] that belongs to
// the value: release it with ReleaseValue. The previous buffer of a heap kind is released first, so dest
// must hold zero or a value made by ParseValue.
void ParseValue(uint8_t* dest, std::string_view text, const TTallyField& field, const TFormatSettings& fs);
void ReleaseValue(uint8_t* dest, const TTallyField& field);

// The text of the field's value in the slot. Raises EConvertError for a date-time without a valid day.
std::string ValueAsText(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs);
// The same without allocating for text kinds: a view into the slot, or into `scratch` for other kinds.
std::string_view ValueTextView(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs,
                               std::string& scratch);

// A decimal number with the given separator and an optional exponent, blanks allowed around it; false
// for anything else. The process locale plays no part.
bool ParseFloatText(std::string_view text, char separator, double& out);

// Float text with the pattern "0.######" (no thousands separator, at most six decimals).
std::string FormatFloat6(double v, char decimalSeparator);

// Calendar helpers: day 1 is 1 January 0001.
int32_t EncodeDay(int year, int month, int day);                    // 0 when the date is not valid
bool DecodeDay(int32_t dayNumber, int& year, int& month, int& day); // false for day <= 0
std::string FormatDate(int32_t dayNumber, const std::string& format);
std::string FormatTime(int32_t msecs, const std::string& format);
bool ParseDate(std::string_view text, const std::string& format, int32_t& dayNumber);
bool ParseTime(std::string_view text, const std::string& format, int32_t& msecs);

} // namespace tally
