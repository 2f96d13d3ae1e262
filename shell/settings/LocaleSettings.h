// The user's locale as the engine needs it: decimal separator, short date and long time formats, and the
// collation locale for case-insensitive comparison.
#pragma once
#include "engine/TallyTypes.h"

#include <QLocale>

namespace tellary {

tally::TFormatSettings FormatSettingsFor(const QLocale& locale);

// A Qt date/time pattern in the engine's letters (m for months, n for minutes, AM/PM).
std::string EngineDateFormat(const QString& qtPattern);
std::string EngineTimeFormat(const QString& qtPattern);

} // namespace tellary
