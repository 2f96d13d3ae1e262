// Builds small in-memory tables for engine tests.
#pragma once
#include "engine/TallyCursor.h"
#include "engine/TallyTbl.h"
#include "engine/TallyValues.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tally::test {

// Fields and rows as text; text kinds are stored as they stand, other kinds through ParseValue.
inline TTallyStream MakeImage(const std::vector<TTallyFieldDef>& defs,
                              const std::vector<std::vector<std::string>>& rows) {
    TTallyCursor store;
    store.DefineFields(defs);
    TFormatSettings fs;
    for (const auto& row : rows) {
        TTallyRecord* rec = store.AppendRecord();
        for (size_t i = 0; i < row.size() && i < store.Fields().size(); ++i) {
            const TTallyField& f = store.Fields()[i];
            if (f.FieldType == vftShortString || f.FieldType == vftString) {
                if (!row[i].empty()) store.StoreText(*rec, static_cast<int>(i), row[i]);
            } else if (!IsHeapKind(f.FieldType)) {
                store.StoreParsed(*rec, static_cast<int>(i), row[i], fs);
            }
        }
    }
    TTallyStream s;
    store.SaveToStream(s);
    s.Position = 0;
    return s;
}

// A read-only table opened from an image held by the fixture.
struct OpenTable {
    TTallyStream stream;
    std::unique_ptr<TTallyTable> table;
    OpenTable(const std::vector<TTallyFieldDef>& defs, const std::vector<std::vector<std::string>>& rows,
              const std::string& name = "TallyTable1")
        : stream(MakeImage(defs, rows)), table(std::make_unique<TTallyTable>(name)) {
        table->SetLoadMode(lmStream);
        table->SetLoadStream(&stream);
        table->SetReadOnly(true);
    }
    TTallyTable& operator*() { return *table; }
    TTallyTable* operator->() { return table.get(); }
};

// The values of one field over the whole view, in view order (moves the current record).
inline std::vector<std::string> Column(TTallyDataset& ds, const std::string& field) {
    std::vector<std::string> out;
    const int idx = ds.FieldByName(field).Index();
    for (int i = 0; i < ds.RecordCount(); ++i)
        out.push_back(ds.DisplayTextAt(i, idx));
    return out;
}

// The message of the exception `f` raises, or "(no error)".
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace tally::test
