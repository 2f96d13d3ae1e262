// Everyday lookups over the bundled tables, answered word for word as `tally-table lookup` prints them.
// Every build runs it, so a second compiler or the sanitizer build must give the same words as the first.
#include "cli/TallyTableCli.h"
#include "tests/Portable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#ifndef TELLARY_TABLE_DIR
#error "TELLARY_TABLE_DIR must name the folder of the built tables"
#endif

namespace {

struct TCase {
    const char* Value;
    const char* Expected;
};

TEST(BundledLookups, DialCodesSsnAreasStatesAndRegions) {
    // Only the bundled tables: a user's own tables folder must not stand in for them.
    tellary::test::SetEnv(tellary::test::kUserDataVar, "/nonexistent-tellary-lookups-test");
    const TCase cases[] = {
        // A dial code and an SSN area at once; the state or region text is read from the first finding.
        {"212", "dial area code 212: New York: New York\ndialcode.dat: 212,New York: New York\n"
                "SSN area number 212: Maryland\nssn.dat: 212,Maryland\n"},
        {"415", "dial area code 415: California: San Francisco, San Rafael, Novato, Mill Valley, Sausalito, "
                "Corte Madera, Bolinas, Greenbrae\ndialcode.dat: 415,\"California: San Francisco, San "
                "Rafael, Novato, Mill Valley, Sausalito, Corte Madera, Bolinas, Greenbrae\"\n"
                "SSN area number 415: Tennessee\nssn.dat: 415,Tennessee\n"},
        {"078", "SSN area number 078: New York\nssn.dat: 078,New York\n"},
        {"NY", "US state code NY: New York\nstatesus.dat: NY,New York\n"},
        {"AE", "US state code AE: Armed Forces Africa, Canada, Europe, Middle East\n"
               "statesus.dat: AE,\"Armed Forces Africa, Canada, Europe, Middle East\"\n"},
        {"New York", "US state name New York: NY\nstatesus.dat: NY,New York\n"},
        {"Kent", "UK region Kent, England\nstatesuk.dat: England: Kent\n"},
        {"Guernsey", "UK region Guernsey, Crown Dependency\nstatesuk.dat: Offshore: Guernsey\n"},
        {"10001", "ZIP code 10001: New York, NY (New York County)\nzips.dat: New York,NY,10001,New York\n"},
        {"371449635398431", "card number, Luhn check passed; American Express BIN 371449: AMERICAN EXPRESS "
                            "(UNITED STATES)\namex.dat: 371449,UNITED STATES,AMERICAN EXPRESS,,\n"},
    };
    for (const TCase& c : cases) {
        std::ostringstream out, err;
        const int rc =
            tallytable::RunTallyTable({"lookup", c.Value, "--tables", TELLARY_TABLE_DIR}, out, err);
        EXPECT_EQ(rc, 0) << c.Value << ": " << err.str();
        EXPECT_EQ(out.str(), c.Expected) << c.Value;
    }
}

} // namespace
