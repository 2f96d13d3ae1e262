// The one conversion between engine text (Windows-1252 bytes) and QString, for every screen and the
// clipboard.
#pragma once
#include <QString>

#include <string>
#include <string_view>

namespace tellary {

// Engine bytes as Unicode text (every byte has a form).
QString FromEngineText(std::string_view text);
// Unicode text as engine bytes; a character the code page has no form for becomes '?'.
std::string ToEngineText(const QString& text);
// Whether every character of the text has a form in the code page, so ToEngineText loses nothing.
bool HasEngineForm(const QString& text);

} // namespace tellary
