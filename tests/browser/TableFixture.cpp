// Writing the tests' small table files, and the temporary current directory.
#include "tests/browser/TableFixture.h"

#include "browser/Catalogue.h"
#include "engine/TallyCursor.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

namespace tellary::test {

// Every name in fields gets the same field definition. Then `records` records are appended, and
// cell (r, f) is filled with value(r, f), both counted from zero. The store's reason for a failed
// save goes into the warning.
bool WriteTable(const QString& path, const std::vector<std::string>& fields, int records,
                const TValueFn& value) {
    tally::TTallyCursor store;
    std::vector<tally::TTallyFieldDef> defs;
    for (const std::string& f : fields)
        defs.push_back(tally::FieldDef(f, 's', 30));
    store.DefineFields(defs);
    for (int r = 0; r < records; ++r) {
        tally::TTallyRecord* rec = store.AppendRecord();
        for (int f = 0; f < static_cast<int>(fields.size()); ++f)
            store.StoreText(*rec, f, value(r, f));
    }
    std::string reason;
    if (!store.SaveToFile(path.toStdString(), 0, false, "", reason)) {
        qWarning("cannot write %s: %s", qPrintable(path), reason.c_str());
        return false;
    }
    return true;
}

// Indexed by table number from 1. Slot 0 is an empty list, so the array holds one more entry than
// kTableCount.
const std::vector<std::string>& TableFields(int table) {
    static const std::vector<std::string> kFields[kTableCount + 1] = {
        {},
        {"ABANumber", "BankName", "BankAddress", "BankCity", "BankState", "BankZip", "BankPhone"},
        {"City", "State", "ZiP", "County"},
        {"Bin", "BankName", "BankCountry", "BankPhone"},
        {"Bin", "BankName", "CardType1", "CardType2", "Country", "BankPhone"},
        {"Bin", "Country", "Spare", "CardType", "BankPhone"},
        {"State", "City", "Phone"},
        {"State", "StateFull"},
        {"England", "Ireland", "Scotland", "Wales", "Offshore"},
        {"RoutingNumber", "BankName", "BankCity", "BankState", "BankPhone"},
        {"SSN", "State"},
        {"Code", "Region"},
    };
    return kFields[table];
}

std::string FixtureValue(const std::string& field, int record) {
    return field + "-" + std::to_string(record);
}

// Table n gets FixtureRecords(n) records, so table 1 gets three, reading "ABANumber-0" to
// "ABANumber-2" in its first field. Files are left out by exact file name. The first failed write
// stops the loop and returns false, and the files already written stay in dir.
bool WriteAllTables(const QDir& dir, const std::vector<std::string>& leaveOut) {
    for (int table = 1; table <= kTableCount; ++table) {
        const std::string file(TableSpec(table).FileName);
        if (std::find(leaveOut.begin(), leaveOut.end(), file) != leaveOut.end()) continue;
        const auto& fields = TableFields(table);
        if (!WriteTable(dir.filePath(QString::fromStdString(file)), fields, FixtureRecords(table),
                        [&](int r, int f) { return FixtureValue(fields[static_cast<size_t>(f)], r); }))
            return false;
    }
    return true;
}

// dir_ is declared before old_, so the temporary folder exists before the old current path is read
// and the new one is made current.
TTempCurrentDir::TTempCurrentDir() : old_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

// The old directory is made current again in the body, before dir_ is destroyed, so the folder is
// no longer current when it goes.
TTempCurrentDir::~TTempCurrentDir() {
    QDir::setCurrent(old_);
}

std::map<QString, QString> TTempCurrentDir::Snapshot() const {
    std::map<QString, QString> out;
    // Hidden entries and subfolders count too. Keying by name in a std::map lets two snapshots be
    // compared with ==, and the millisecond time catches a rewrite that keeps the same size.
    for (const QFileInfo& fi : Dir().entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        out[fi.fileName()] =
            QStringLiteral("%1 %2").arg(fi.size()).arg(fi.lastModified().toString(Qt::ISODateWithMs));
    }
    return out;
}

} // namespace tellary::test
