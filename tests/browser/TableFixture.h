// Small table files written by the tests themselves, and a temporary current directory for them.
#pragma once
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tellary::test {

using TValueFn = std::function<std::string(int record, int field)>;

// Writes a table of text fields; false (with a QWARN) when the file cannot be written.
bool WriteTable(const QString& path, const std::vector<std::string>& fields, int records,
                const TValueFn& value);

// The eleven tables' fields in record order.
const std::vector<std::string>& TableFields(int table);
// Records written for table n by WriteAllTables: distinct per table, so totals show the mapping.
inline int FixtureRecords(int table) {
    return table + 2;
}
// The value written into each cell: "<field>-<record>".
std::string FixtureValue(const std::string& field, int record);
// Writes the eleven tables into dir, leaving out the named files.
bool WriteAllTables(const QDir& dir, const std::vector<std::string>& leaveOut = {});

// A temporary directory that is the current directory while the object lives.
class TTempCurrentDir {
  public:
    TTempCurrentDir();
    ~TTempCurrentDir();
    QDir Dir() const { return QDir(dir_.path()); }
    QString Path() const { return dir_.path(); }
    // Name, size and modification time of every file: what "nothing written" compares.
    std::map<QString, QString> Snapshot() const;

  private:
    QTemporaryDir dir_;
    QString old_;
};

} // namespace tellary::test
