// Windows-1252 text: the 8-bit code page of table files. The engine keeps these bytes as they are;
// the user interface and the tools convert at their edge.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tally::cp1252 {

// Locale-aware single-byte upper-casing of one character (a-z, and the accented letters of the page).
unsigned char Upper(unsigned char c);
// The same as a 256-entry table, for loops that upper-case every character they look at.
const unsigned char* UpperTable();
// The whole text upper-cased with Upper().
std::string UpperText(std::string_view s);

// The Unicode code point of one byte (undefined bytes map to the C1 control of the same value).
char32_t ToUnicode(unsigned char c);
std::string ToUtf8(std::string_view s);
std::u16string ToUtf16(std::string_view s);

// The byte for a code point, or -1 when the page has no form for it.
int FromUnicode(char32_t cp);
// Converts UTF-8 text. Characters without a Windows-1252 form (and malformed UTF-8) become '?', or make
// the conversion fail when `strict` is set; the return value says whether every character converted.
bool FromUtf8(std::string_view utf8, std::string& out, bool strict = false);

} // namespace tally::cp1252
