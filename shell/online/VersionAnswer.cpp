// Reading the version-check answer and wording the offer of a newer version.
#include "shell/online/VersionAnswer.h"

#include <cmath>

namespace tellary {

std::optional<QString> PublishedVersionText(const QByteArray& answer) {
    static const QByteArray kKey("Tellary");
    const qsizetype at = answer.indexOf(kKey);
    if (at < 0) return std::nullopt;
    // The key and exactly one separator character after it ("=" in an INI-style line).
    const qsizetype from = at + kKey.size() + 1;
    if (from >= answer.size()) return std::nullopt;
    const qsizetype bar = answer.indexOf('|', from);
    if (bar < 0) return std::nullopt;
    // The answer is 8-bit text; only the first 5 characters count as the version.
    return QString::fromLatin1(answer.mid(from, std::min<qsizetype>(bar - from, 5)));
}

std::optional<double> VersionNumber(const QString& text, const QLocale& locale) {
    // The answer writes "." for the decimal point; a text already holding the locale's own separator
    // is not in that form, and would read as a different number under different locales.
    if (locale.decimalPoint() != QStringLiteral(".") && text.contains(locale.decimalPoint()))
        return std::nullopt;
    QString local = text;
    const qsizetype dot = local.indexOf(QLatin1Char('.'));
    if (dot >= 0) local.replace(dot, 1, locale.decimalPoint());
    // A version has no thousands grouping; "1,234" must not pass for a number under an English locale.
    QLocale reader = locale;
    reader.setNumberOptions(reader.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = reader.toDouble(local.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<QString> NewerVersionOffered(const QByteArray& answer, const QLocale& locale) {
    const std::optional<QString> published = PublishedVersionText(answer);
    if (!published) return std::nullopt;
    const std::optional<double> theirs = VersionNumber(*published, locale);
    const std::optional<double> ours = VersionNumber(QString::fromLatin1(kProgramVersion), locale);
    if (!theirs || !ours || !(*theirs > *ours)) return std::nullopt;
    return published;
}

QString NewVersionMessage(const QString& version) {
    return QStringLiteral("New version of Vorn Tellary is available - ") + version +
           QStringLiteral("\r\nDo you want to go to program web site for more information ?");
}

} // namespace tellary
