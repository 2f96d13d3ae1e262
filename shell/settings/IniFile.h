// A small INI file: sections in square brackets, "key=value" lines. Section and key names match without
// regard to case; lines the program does not know (comments, other keys) are kept as they stand.
#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tellary {

class TIniFile {
  public:
    // Reads `path`; a missing or unreadable file gives an empty document, and `why` (when given) says
    // why a file that is there was not read (empty when it was, or when there is none).
    static TIniFile Load(const QString& path, QString* why = nullptr);
    static TIniFile Parse(const QString& text);

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Replaces the key's value where it stands, or adds it at the end of its section (the section at the
    // end of the document when it is new).
    void SetValue(const QString& section, const QString& key, const QString& value);

    QString Text() const;
    // Writes the document to `path` through the program's safe write, so a failed write (a full disk
    // included) leaves the old file whole. A file that exists but may not be written is refused like a
    // folder that may not be written. False, with why in `error`, when the file could not be written.
    bool Save(const QString& path, QString* error = nullptr) const;

  private:
    struct TLine {
        QString Raw; // the line as read (kept for comments and unknown lines)
        QString Key; // empty: not a key line
        QString Value;
    };
    struct TSection {
        QString Name; // empty for lines before the first section
        QString Header;
        std::vector<TLine> Lines;
    };
    TSection* Find(const QString& name);
    const TSection* Find(const QString& name) const;

    std::vector<TSection> sections_;
};

} // namespace tellary
