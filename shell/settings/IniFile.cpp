// Reading, changing and atomically writing an INI file.
#include "shell/settings/IniFile.h"

#include "ui/FileRead.h"
#include "ui/FileWrite.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace tellary {

// A file read fails without a warning when ReadRegularFile gives no reason.
TIniFile TIniFile::Load(const QString& path, QString* whyNot) {
    QString why;
    const std::optional<QByteArray> bytes = ReadRegularFile(path, kMaxOwnFileBytes, &why);
    if (!bytes && !why.isEmpty())
        qWarning().noquote() << QStringLiteral("%1 not read (%2); the default settings are used.")
                                    .arg(QDir::toNativeSeparators(path), why);
    // Empty after a successful read.
    if (whyNot) *whyNot = bytes ? QString() : why;
    return bytes ? Parse(QString::fromUtf8(*bytes)) : TIniFile{};
}

TIniFile TIniFile::Parse(const QString& text) {
    TIniFile ini;
    // The nameless first section holds the lines before any header; Text writes no header for it.
    ini.sections_.push_back({});
    QString all = text;
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = all.split(QLatin1Char('\n'));
    // "a=1\n" splits into "a=1" and ""; dropping the empty part keeps Text from adding a blank
    // line on each save.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back(); // the final line break
    for (const QString& raw : lines) {
        const QString t = raw.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // "[ Main ]" gives the name "Main", while the header line is kept exactly as read.
            ini.sections_.push_back({t.mid(1, t.size() - 2).trimmed(), raw, {}});
            continue;
        }
        TLine line{raw, {}, {}};
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // eq > 0 means a line starting with "=" is no key line, and a ";" comment stays a comment
        // even with "=". "x = 5" gives key "x" and value "5".
        if (eq > 0 && !t.startsWith(QLatin1Char(';'))) {
            line.Key = t.left(eq).trimmed();
            line.Value = t.mid(eq + 1).trimmed();
        }
        ini.sections_.back().Lines.push_back(std::move(line));
    }
    return ini;
}

const TIniFile::TSection* TIniFile::Find(const QString& name) const {
    // Sections before the first header have no name and are never looked up.
    for (size_t i = 1; i < sections_.size(); ++i)
        if (sections_[i].Name.compare(name, Qt::CaseInsensitive) == 0) return &sections_[i];
    return nullptr;
}

TIniFile::TSection* TIniFile::Find(const QString& name) {
    // Shares the lookup with the const overload; with duplicate section names the first one wins.
    return const_cast<TSection*>(std::as_const(*this).Find(name));
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const {
    if (const TSection* s = Find(section))
        for (const TLine& l : s->Lines)
            if (!l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0) return l.Value;
    return std::nullopt;
}

void TIniFile::SetValue(const QString& section, const QString& key, const QString& value) {
    // Keeps the nameless first section in place, which Find's start at index 1 and Text's header
    // skip both rely on.
    if (sections_.empty()) sections_.push_back({});
    TSection* s = Find(section);
    if (!s) {
        sections_.push_back({section, QLatin1Char('[') + section + QLatin1Char(']'), {}});
        // Taken after push_back, since the push can move the sections.
        s = &sections_.back();
    }
    const QString raw = key + QLatin1Char('=') + value;
    for (TLine& l : s->Lines) {
        if (!l.Key.isEmpty() && l.Key.compare(key, Qt::CaseInsensitive) == 0) {
            // The line is rewritten as "key=value", dropping its old spacing; later duplicate keys
            // stay as they are.
            l = {raw, key, value};
            return;
        }
    }
    // After the section's last key line, so blank lines and comments that close the section stay last.
    auto at = s->Lines.end();
    // With lines [a=1, ";c", ""] this stops after a=1, so the new key goes before ";c".
    while (at != s->Lines.begin() && std::prev(at)->Key.isEmpty())
        --at;
    s->Lines.insert(at, {raw, key, value});
}

QString TIniFile::Text() const {
    QString out;
    for (size_t i = 0; i < sections_.size(); ++i) {
        const TSection& s = sections_[i];
        if (i > 0) out += s.Header + QLatin1Char('\n');
        for (const TLine& l : s.Lines)
            out += l.Raw + QLatin1Char('\n');
    }
    return out;
}

bool TIniFile::Save(const QString& path, QString* error) const {
    const QFileInfo info(path);
    // Refused before writing, so the safe write never runs on a folder or device.
    if (info.exists() && !info.isFile()) {
        if (error)
            *error = info.isDir() ? QStringLiteral("Is a directory") : QStringLiteral("Not a regular file");
        return false;
    }
    return WriteFileSafely(path, Text().toUtf8(), error);
}

} // namespace tellary
