// The one place where stored values are compared and converted.
#pragma once
#include "engine/TallyArena.h"
#include "engine/TallyTypes.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

// Case-insensitive text comparison collates like the user's locale (ICU). The application sets the
// locale once at start; the default is "en_US".
void SetCollationLocale(const std::string& icuLocale);

// How the case-insensitive comparison weighs single bytes, where each byte is a collation element of its
// own. For two Weighable texts, CompareFieldText ignoring case equals: their bytes' Primary weights
// compared over the shorter length, then their Secondary weights over it, then the lengths. A text is
// Weighable when every byte has a Primary weight (0: ignorable, or an expansion) and it holds none of
// the Contractions (bytes the collation weighs together); other texts need the comparison itself.
// Null when the collation cannot be weighed byte by byte at all. Lets a sort rank many texts without
// converting them for every comparison.
struct TCollationWeights {
    std::array<uint8_t, 256> Primary{}, Secondary{};
    std::vector<std::string> Contractions;
    std::array<bool, 256> StartsContraction{};
    bool Weighable(std::string_view text) const;
};
std::shared_ptr<const TCollationWeights> IgnoreCaseWeights();

// The case-insensitive order (-1, 0, 1) of two texts of n bytes each, by the platform's collation.
int CollateText(const char* a, const char* b, size_t n);

// Three-way comparison of two zero-terminated texts (null pointers count as empty).
int CompareFieldText(const char* a, const char* b, bool caseInsensitive);
// The same on texts of known length (no zero inside).
int CompareFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive);
// CompareFieldText(...) == 0, answered without ordering texts whose lengths differ.
bool EqualFieldText(const char* a, size_t lenA, const char* b, size_t lenB, bool caseInsensitive);

// Three-way comparison of two values of one field; a and b address the values (slot + Offset).
int CompareValues(const uint8_t* a, const uint8_t* b, const TTallyField& field, bool caseInsensitive);

// CompareValues(...) == 0, answered without ordering texts that cannot be equal.
bool ValuesEqual(const uint8_t* a, const uint8_t* b, const TTallyField& field, bool caseInsensitive);

// Compares two slots over the first `count` key fields (count < 0: all), always case-sensitive.
int CompareKeys(const uint8_t* slotA, const uint8_t* slotB, const std::vector<const TTallyField*>& keys,
                int count);

// Fills a key record's values from TAB-separated texts, one per key field in turn, as a key slot takes
// them: an empty text leaves its field and every later one at zero. Returns how many fields are in use
// (fewer than the key's when the texts run out).
int ParseKeyValues(uint8_t* record, const std::vector<const TTallyField*>& keys, std::string_view values,
                   const TFormatSettings& fs, TTallyArena& arena);

// Fills the value at dest (slot + Offset) from text. Heap kinds take their buffer from `arena`, which
// owns it: the value lives until the arena is cleared, and nothing is ever freed one value at a time.
void ParseValue(uint8_t* dest, std::string_view text, const TTallyField& field, const TFormatSettings& fs,
                TTallyArena& arena);

// The text of the field's value in the slot. Raises EConvertError for a date-time without a valid day.
std::string ValueAsText(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs);
// The same without allocating for text kinds: a view into the slot, or into `scratch` for other kinds.
std::string_view ValueTextView(const uint8_t* slot, const TTallyField& field, const TFormatSettings& fs,
                               std::string& scratch);

// The most characters a value of a text-kind field holds (0 for other kinds): its declared length, at
// most what a string or memo value can hold in an image.
size_t TextCapacity(const TTallyField& field);
// Why a text of `length` characters cannot be the field's value, in the words import uses for a cell
// ("text of 9000 characters is longer than the field's 8191 ..."); empty when it fits.
std::string TextTooLongReason(const TTallyField& field, size_t length);

// A decimal number with the given separator and an optional exponent, blanks allowed around it; false
// for anything else. The process locale plays no part.
bool ParseFloatText(std::string_view text, char separator, double& out);

// Float text with the pattern "0.######" (no thousands separator, at most six decimals).
std::string FormatFloat6(double v, char decimalSeparator);

} // namespace tally
