// Reading the published version out of the version-check answer, and the offer shown when it is newer:
// pure functions, so every rule can be checked without a window or a network.
#pragma once
#include <QByteArray>
#include <QLocale>
#include <QString>

#include <optional>

namespace tellary {

// This program's version, as the about dialog shows it and as the answer is compared with.
inline constexpr char kProgramVersion[] = "1.1";

// The version text after the key "Tellary" (case-sensitive) and one separator character, up to the
// first "|" and cut to 5 characters. Nothing without the key or without a "|" after it.
std::optional<QString> PublishedVersionText(const QByteArray& answer);

// A version text as a number: its first "." becomes the locale's decimal separator, then the locale
// reads it. Nothing for a text that is not a finite number in that form (one holding the locale's own
// separator included).
std::optional<double> VersionNumber(const QString& text, const QLocale& locale);

// The published version text when the answer publishes a version newer than this program's.
std::optional<QString> NewerVersionOffered(const QByteArray& answer, const QLocale& locale);

// The question put to the user about a newer version.
QString NewVersionMessage(const QString& version);

} // namespace tellary
