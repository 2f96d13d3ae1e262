// The lookup's reading of a code or name: US state codes and names, UK regions.
#include "exchange/LookupReadings.h"

#include "engine/Win1252.h"
#include "exchange/CellValues.h"

namespace exchange::lookup {

namespace {

// The UK table's columns are the countries; their names as people say them.
std::string CountryOfColumn(std::string_view field) {
    const std::string upper = cp1252::UpperText(field);
    if (upper == "IRELAND") return "Northern Ireland";
    if (upper == "OFFSHORE") return "Crown Dependency";
    return cp1252::ToUtf8(field);
}

} // namespace

// A code or name: US state codes and names, UK regions (every column of the UK table).
void ReadWords(std::string_view value, TReadings& out) {
    std::string text, problem;
    if (!Utf8ToCp1252(value, text, problem)) return; // no table text can hold it
    auto key = [](std::string_view s) { return cp1252::UpperText(Without(s, " -")); };
    const std::string wanted = key(text);
    if (wanted.empty()) return;
    const TLookupTables& tables = out.Tables();
    auto same = [key, wanted](std::string_view s) { return key(s) == wanted; };
    if (wanted.size() == 2) {
        std::vector<TLookupFinding> found = FindAll(out.Source(), "statesus.dat", "State", same);
        if (!found.empty()) {
            std::string what = "US state code " + FieldText(tables, found.front(), "State") + ": " +
                               FieldText(tables, found.front(), "StateFull");
            out.Add(1, std::move(what), std::move(found));
        }
    }
    std::vector<TLookupFinding> names = FindAll(out.Source(), "statesus.dat", "StateFull", same);
    if (!names.empty()) {
        std::string what = "US state name " + FieldText(tables, names.front(), "StateFull") + ": " +
                           FieldText(tables, names.front(), "State");
        out.Add(2, std::move(what), std::move(names));
    }
    // Every column of the UK table is searched; a plan names no column, which stands for all of them.
    if (out.Source().Planned) FindAll(out.Source(), "statesuk.dat", {}, same);
    const TTallyDataset* uk = tables("statesuk.dat");
    if (uk && uk->Store()) {
        for (const TTallyField& field : uk->Store()->Fields()) {
            std::vector<TLookupFinding> found = FindAll(out.Source(), "statesuk.dat", field.Name, same);
            if (found.empty()) continue;
            for (TLookupFinding& f : found)
                f.Field = field.Name;
            std::string what = "UK region " + FieldText(tables, found.front(), field.Name) + ", " +
                               CountryOfColumn(field.Name);
            out.Add(3, std::move(what), std::move(found));
        }
    }
}

} // namespace exchange::lookup
