// Making a skin file's style sheet safe: its url()s checked and rewritten. Qt Core only, so the
// rewrite can be fuzzed without a display.
#include "shell/skins/SkinSheet.h"

#include <QHash>

namespace tellary {

namespace {

// A resource of the program, named plainly enough to be kept as written: nothing in the name can end
// the url() early or start another one that the scan here would not see.
bool IsOwnResource(const QString& name) {
    if (!name.startsWith(QLatin1String(":/")) &&
        !name.startsWith(QLatin1String("qrc:/"), Qt::CaseInsensitive))
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !QStringLiteral("_./:~+-").contains(c))
            return false;
    return true;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The name inside the url( that starts at `from`, and where the url() ends; false when the text
// there is no well-formed url() (the caller then takes none of it).
bool ParseUrl(const QString& sheet, qsizetype from, QString& name, qsizetype& end) {
    qsizetype i = from + 4; // past "url("
    const qsizetype n = sheet.size();
    while (i < n && IsBlank(sheet[i]))
        ++i;
    if (i < n && (sheet[i] == u'"' || sheet[i] == u'\'')) {
        const qsizetype close = sheet.indexOf(sheet[i], i + 1);
        if (close < 0) return false;
        name = sheet.mid(i + 1, close - i - 1);
        i = close + 1;
        while (i < n && IsBlank(sheet[i]))
            ++i;
        if (i >= n || sheet[i] != u')') return false;
    } else {
        const qsizetype close = sheet.indexOf(u')', i);
        if (close < 0) return false;
        name = sheet.mid(i, close - i).trimmed();
        i = close;
    }
    end = i + 1;
    return true;
}

} // namespace

TSafeSheet SafeSkinSheet(const QString& original, const TSkinPictureCopy& copy) {
    TSafeSheet out;
    // An escape could spell a url() that the scan below would not see ("\75 rl(...)"): the sheet is
    // taken without its backslashes.
    QString sheet = original;
    if (sheet.contains(u'\\')) {
        sheet.remove(u'\\');
        out.Refused << QStringLiteral("backslashes left out (escapes are not taken)");
    }
    QHash<QString, QString> copies; // a picture named twice is read once
    qsizetype last = 0;
    for (qsizetype at = sheet.indexOf(QLatin1String("url("), 0, Qt::CaseInsensitive); at >= 0;
         at = sheet.indexOf(QLatin1String("url("), last, Qt::CaseInsensitive)) {
        out.Sheet += QStringView(sheet).mid(last, at - last);
        QString name;
        qsizetype end = 0;
        if (!ParseUrl(sheet, at, name, end)) {
            out.Sheet += QLatin1String("none");
            last = at + 4;
            continue;
        }
        last = end;
        if (IsOwnResource(name)) {
            out.Sheet += QStringView(sheet).mid(at, end - at);
            continue;
        }
        QString use, why;
        if (auto known = copies.constFind(name); known != copies.constEnd()) {
            use = *known;
        } else if (!name.isEmpty()) {
            use = copy(name, why);
            copies.insert(name, use);
            if (use.isEmpty()) out.Refused << QStringLiteral("%1: %2").arg(name, why);
        }
        if (use.isEmpty())
            out.Sheet += QLatin1String("none");
        else
            out.Sheet += QStringLiteral("url(\"%1\")").arg(use);
    }
    out.Sheet += QStringView(sheet).mid(last);
    return out;
}

} // namespace tellary
