// The two stores of the program's settings behind one interface: the file store (an INI file) and the
// native store (QSettings in the platform's own format, user scope), and the rule that picks one.
#pragma once
#include "shell/settings/IniFile.h"

#include <QDate>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace tellary {

// Where a key lives: the file store's section and the native store's group ("" is the top level).
struct TPlace {
    QString Section;
    QString Group;
};

enum class TStoreKind { File, Native };

class TSettingsStore {
  public:
    virtual ~TSettingsStore() = default;
    virtual TStoreKind Kind() const = 0;

    // A missing value, or one that is not a decimal integer, gives the default.
    virtual int ReadInteger(const TPlace& place, const QString& key, int def) const = 0;
    // Read as an integer: true when it is not 0.
    bool ReadBool(const TPlace& place, const QString& key, bool def) const {
        return ReadInteger(place, key, def ? 1 : 0) != 0;
    }
    virtual QString ReadString(const TPlace& place, const QString& key, const QString& def) const = 0;
    // A missing date, or one that cannot be read back, gives the default.
    virtual QDate ReadDate(const TPlace& place, const QString& key, QDate def) const = 0;

    virtual void WriteInteger(const TPlace& place, const QString& key, int value) = 0;
    virtual void WriteBool(const TPlace& place, const QString& key, bool value) = 0;
    virtual void WriteString(const TPlace& place, const QString& key, const QString& value) = 0;
    virtual void WriteDate(const TPlace& place, const QString& key, QDate value) = 0;

    // Puts what was written on disk; false when that failed.
    virtual bool Commit() = 0;
    // What the user is told cannot be written, and why the last Commit failed (empty when unknown).
    virtual QString Location() const = 0;
    const QString& CommitError() const { return commitError_; }

  protected:
    QString commitError_;
};

// The decimal integer of a stored text (blanks around it allowed), or nothing.
std::optional<int> ParseDecimal(const QString& text);

// The INI file. Integers in decimal, booleans "0"/"1", the date in the given short date format (engine
// letters), texts as they are.
class TFileStore : public TSettingsStore {
  public:
    TFileStore(QString path, std::string shortDateFormat);
    TStoreKind Kind() const override { return TStoreKind::File; }
    int ReadInteger(const TPlace& place, const QString& key, int def) const override;
    QString ReadString(const TPlace& place, const QString& key, const QString& def) const override;
    QDate ReadDate(const TPlace& place, const QString& key, QDate def) const override;
    void WriteInteger(const TPlace& place, const QString& key, int value) override;
    void WriteBool(const TPlace& place, const QString& key, bool value) override;
    void WriteString(const TPlace& place, const QString& key, const QString& value) override;
    void WriteDate(const TPlace& place, const QString& key, QDate value) override;
    bool Commit() override;
    QString Location() const override { return path_; }
    // Why the file, though there, could not be read (empty when it was read or is not there).
    const QString& Unread() const { return unread_; }

  private:
    QString path_;
    std::string dateFormat_;
    QString unread_;
    TIniFile ini_;
};

// Names the native store: an organisation and an application in the user scope.
struct TNativeScope {
    QString Organization = QStringLiteral("Vorn Software");
    QString Application = QStringLiteral("Tellary");
};

// QSettings in its native format. Integers as numbers, booleans as the texts "0"/"1", the date as the
// 8 bytes of a floating-point day count since 30 December 1899 (so it reads back exactly, whatever the
// locale).
class TNativeStore : public TSettingsStore {
  public:
    explicit TNativeStore(const TNativeScope& scope);
    TStoreKind Kind() const override { return TStoreKind::Native; }
    int ReadInteger(const TPlace& place, const QString& key, int def) const override;
    QString ReadString(const TPlace& place, const QString& key, const QString& def) const override;
    QDate ReadDate(const TPlace& place, const QString& key, QDate def) const override;
    void WriteInteger(const TPlace& place, const QString& key, int value) override;
    void WriteBool(const TPlace& place, const QString& key, bool value) override;
    void WriteString(const TPlace& place, const QString& key, const QString& value) override;
    void WriteDate(const TPlace& place, const QString& key, QDate value) override;
    bool Commit() override;
    QString Location() const override { return settings_.fileName(); }

    // Removes every key of the store, groups included; false when that could not be written.
    bool Clear();

  private:
    static QString Path(const TPlace& place, const QString& key);
    mutable QSettings settings_;
};

// Where both stores are, and how the file store writes dates.
struct TStorePlaces {
    QString IniFile;
    TNativeScope Native;
    std::string ShortDateFormat;
};

// At start: the file store when the INI file exists (whatever it holds), else the native store.
std::unique_ptr<TSettingsStore> OpenStoreForReading(const TStorePlaces& places);

} // namespace tellary
