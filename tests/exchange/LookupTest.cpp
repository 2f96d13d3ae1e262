// tally-table lookup over small reference tables in the current directory: every reading of a value,
// most likely first, the records that hold it, and the exit status when none does.
#include "exchange/Lookup.h"
#include "exchange/CardNetworks.h"
#include "exchange/TableIo.h"
#include "tests/exchange/ToolTestSupport.h"

#include "engine/TallyTbl.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

using namespace exchange;
using namespace exchange::test;

namespace {

// A directory holding the reference tables lookup reads (a few rows each), current while it lives.
class TLookupFolder {
  public:
    explicit TLookupFolder(bool sampleBanks = false) : old_(std::filesystem::current_path()) {
        const std::string sample = sampleBanks ? "Sample rows only: build the real table" : "";
        Table(
            "aba.dat",
            "ABANumber:9,BankName:s40\n021000021,FIRST BANK\n021000022,NOT CHECKED\n121042882,SECOND BANK\n",
            sample);
        Table("routings.dat", "RoutingNumber:9,BankName:s40\n021000021,FIRST ROUTE\n", sample);
        // A five-digit MasterCard prefix and a longer VISA one claimed by two banks.
        Table("mc.dat",
              "Bin:6,BankName:s40,BankCountry:P\n41111,SHORT PREFIX BANK,\n510510,MC BANK,POLAND\n");
        Table("visa.dat", "Bin:6,BankName:s40,Country:Q\n411111,VISA ONE,\n411111,VISA TWO,\n"
                          "414720,CHASE,UNITED STATES\n414721,OTHER,\n");
        Table("amex.dat", "Bin:6,Country:Q,BankName:s40\n371449,UNITED STATES,AMEX BANK\n");
        Table("zips.dat", "City:S,State:2,ZiP:5,County:W\nNew York,NY,10001,New York\nHoltsville,NY,00501,\n"
                          "Bogus,XX,07805,\nJacksonville,FL,32227,Duval\n");
        Table("phones.dat", "State:2,City:s52,Phone:E\nNY,SAMPLE,212-555-0120\n");
        Table("dialcode.dat", "Code:3,Region:s50\n212,New York: New York\n");
        Table("ssn.dat", "SSN:3,State:K\n078,New York\n212,Maryland\n322,Illinois\n");
        Table("statesus.dat", "State:2,StateFull:s50\nNY,New York\nDC,District of Columbia\n");
        Table("statesuk.dat", "England:Z,Ireland:s40,Scotland:Z\nKent,Mid Ulster,Fife\nSurrey,,\n");
        std::filesystem::current_path(dir_.File(""));
    }
    ~TLookupFolder() { std::filesystem::current_path(old_); }
    TLookupFolder(const TLookupFolder&) = delete;
    TLookupFolder& operator=(const TLookupFolder&) = delete;

  private:
    void Table(const std::string& name, const std::string& csv, const std::string& comment = {}) {
        ImportCsv(csv, dir_.File(name), {comment});
    }
    TScratchDir dir_;
    std::filesystem::path old_;
};

struct TCase {
    const char* value;
    const char* out;
};

void ExpectFound(const TCase& c) {
    SCOPED_TRACE(c.value);
    const TRunResult r = RunTool({"lookup", c.value});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, c.out);
    EXPECT_EQ(r.Err, "");
}

} // namespace

TEST(Lookup, ChecksDigits) {
    EXPECT_TRUE(AbaCheckDigitValid("021000021"));
    EXPECT_FALSE(AbaCheckDigitValid("021000022"));
    EXPECT_FALSE(AbaCheckDigitValid("02100002"));
    EXPECT_TRUE(LuhnValid("4111111111111111"));
    EXPECT_TRUE(LuhnValid("371449635398431"));
    EXPECT_FALSE(LuhnValid("4111111111111112"));
}

TEST(Lookup, NumbersInEveryReadingThatFits) {
    TLookupFolder folder;
    const TCase cases[] = {
        {"021-000-021", "ABA number, check digit valid\n"
                        "aba.dat: 021000021,FIRST BANK\nroutings.dat: 021000021,FIRST ROUTE\n"},
        {"021000022", "ABA number, check digit not valid (it would be 1)\naba.dat: 021000022,NOT CHECKED\n"},
        // Card numbers: the longest prefix over the three tables wins, with every record that holds it.
        {"4111 1111 1111 1111", "card number, Luhn check passed; VISA BIN 411111: VISA ONE; VISA BIN 411111: "
                                "VISA TWO\nvisa.dat: 411111,VISA ONE,\nvisa.dat: 411111,VISA TWO,\n"},
        {"4111-1211-1111-1111", "card number, Luhn check failed; MasterCard BIN 41111: SHORT PREFIX BANK\n"
                                "mc.dat: 41111,SHORT PREFIX BANK,\n"},
        // Card prefixes of 4 to 11 digits: the BIN that covers them, or the BINs within a shorter one.
        {"414720",
         "card prefix; VISA BIN 414720: CHASE (UNITED STATES)\nvisa.dat: 414720,CHASE,UNITED STATES\n"},
        {"41472012345",
         "card prefix; VISA BIN 414720: CHASE (UNITED STATES)\nvisa.dat: 414720,CHASE,UNITED STATES\n"},
        {"4147", "card prefix; 2 BINs begin with it (VISA 2)\nvisa.dat: 414720,CHASE,UNITED STATES\n"
                 "visa.dat: 414721,OTHER,\n"},
        {"3714", "card prefix; 1 BIN begins with it (American Express 1)\n"
                 "amex.dat: 371449,UNITED STATES,AMEX BANK\n"},
        {"10001-1234", "ZIP+4 code as written, ZIP 10001: New York, NY (New York County)\n"
                       "zips.dat: New York,NY,10001,New York\n"},
        {" 00501 ", "ZIP code 00501: Holtsville, NY\nzips.dat: Holtsville,NY,00501,\n"},
        {"(212) 555-0120", "phone number, area code 212, a busy number\n"
                           "phones.dat: NY,SAMPLE,212-555-0120\ndialcode.dat: 212,New York: New York\n"},
        {"+1 212.555.0199", "phone number, area code 212, not a busy number\n"
                            "dialcode.dat: 212,New York: New York\n"},
        // Three digits: a dial area code and an SSN area, both when both tables hold them.
        {"212", "dial area code 212: New York: New York\ndialcode.dat: 212,New York: New York\n"
                "SSN area number 212: Maryland\nssn.dat: 212,Maryland\n"},
        {"078", "SSN area number 078: New York\nssn.dat: 078,New York\n"},
        // A whole SSN as written names its area and state, never the rest of the number; the ABA and
        // ZIP+4 readings of the same digits stand only where a table holds them.
        {"078-05-1120", "Social Security number as written, area 078: New York\nssn.dat: 078,New York\n"},
        // Unwritten, nine digits with a valid check digit are a routing number first, before the SSN
        // area and the ZIP that a table happens to hold.
        {"078051120", "ABA number, check digit valid, not in your tables\n"
                      "Social Security number, area 078: New York\nssn.dat: 078,New York\n"
                      "ZIP+4 code, ZIP 07805: Bogus, XX\nzips.dat: Bogus,XX,07805,\n"},
        {"322271627", "ABA number, check digit valid, not in your tables\n"
                      "Social Security number, area 322: Illinois\nssn.dat: 322,Illinois\n"
                      "ZIP+4 code, ZIP 32227: Jacksonville, FL (Duval County)\n"
                      "zips.dat: Jacksonville,FL,32227,Duval\n"},
        // Without a valid check digit the readings that the tables confirm come first.
        {"322271628", "Social Security number, area 322: Illinois\nssn.dat: 322,Illinois\n"
                      "ZIP+4 code, ZIP 32227: Jacksonville, FL (Duval County)\n"
                      "zips.dat: Jacksonville,FL,32227,Duval\n"
                      "ABA number, check digit not valid (it would be 7), not in your tables\n"},
        // Written 3-2-4 it is an SSN first, even where the ABA table holds the digits; an SSN that was
        // never issued gives way to the ABA number.
        {"121-04-2882", "Social Security number as written, area 121, not in your tables\n"
                        "ABA number, check digit valid\naba.dat: 121042882,SECOND BANK\n"},
        {"021-00-0021", "ABA number, check digit valid\naba.dat: 021000021,FIRST BANK\n"
                        "routings.dat: 021000021,FIRST ROUTE\n"
                        "not a valid Social Security number (group 00 is never issued)\n"},
        // Written 3-3-4, ten digits are a phone number.
        {"212 555 0199", "phone number, area code 212, not a busy number\n"
                         "dialcode.dat: 212,New York: New York\n"},
    };
    for (const TCase& c : cases)
        ExpectFound(c);
}

TEST(Lookup, CodesAndNames) {
    TLookupFolder folder;
    const TCase cases[] = {
        {"ny", "US state code NY: New York\nstatesus.dat: NY,New York\n"},
        {"district of-columbia",
         "US state name District of Columbia: DC\nstatesus.dat: DC,District of Columbia\n"},
        // A UK region names its country, never the other regions of its row.
        {"KENT", "UK region Kent, England\nstatesuk.dat: England: Kent\n"},
        {"mid ulster", "UK region Mid Ulster, Northern Ireland\nstatesuk.dat: Ireland: Mid Ulster\n"},
        {"Surrey", "UK region Surrey, England\nstatesuk.dat: England: Surrey\n"},
        // Each of these read its text after the findings had moved away, in a g++ build.
        {"New York", "US state name New York: NY\nstatesus.dat: NY,New York\n"},
        {"fife", "UK region Fife, Scotland\nstatesuk.dat: Scotland: Fife\n"},
    };
    for (const TCase& c : cases)
        ExpectFound(c);
}

TEST(Lookup, ValidRoutingNumberOutsideSampleTablesPointsToTheImport) {
    TLookupFolder folder(true);
    const TRunResult r = RunTool({"lookup", "026009593", "--tables", "/nowhere/my tables"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Out.substr(0, r.Out.find('\n')),
              "ABA number, check digit valid, not in your tables (they hold sample rows only)");
    // The table is to be built into the user's tables folder, where it takes the samples' place.
    EXPECT_NE(r.Out.find("aba.dat holds sample rows only: build it from the Federal Reserve's directory with "
                         "tally-table import-fedach FedACHdir.txt '/nowhere/my tables/aba.dat' --as aba\n"),
              std::string::npos)
        << r.Out;
    EXPECT_NE(r.Out.find("routings.dat'"), std::string::npos) << r.Out;
    // A table of real rows (no such comment) gets no such pointer.
    TLookupFolder real;
    EXPECT_EQ(RunTool({"lookup", "026009593"}).Out, "ABA number, check digit valid, not in your tables\n");
}

// Card numbers and prefixes that no BIN of the tables covers: the network by the card brands' published
// prefix ranges, with the lengths it issues; nothing is found, so the exit status is 1.
TEST(Lookup, NetworkFromPrefixRanges) {
    TLookupFolder folder;
    const TCase cases[] = {
        {"4000000000000002", "card number, Luhn check passed; VISA by its leading digits (16, 18 or 19 "
                             "digits), no BIN of your tables covers it\n"},
        {"5500000000000004", "card number, Luhn check passed; MasterCard by its leading digits (16 digits), "
                             "no BIN of your tables covers it\n"},
        {"2223000048400011", "card number, Luhn check passed; MasterCard by its leading digits (16 digits), "
                             "no BIN of your tables covers it\n"},
        {"378282246310005", "card number, Luhn check passed; American Express by its leading digits (15 "
                            "digits), no BIN of your tables covers it\n"},
        // The most particular range wins; a length the network does not issue is said.
        {"4011780000000000", "card number, Luhn check failed; Elo by its leading digits (16 digits), no BIN "
                             "of your tables covers it\n"},
        {"4000 0000 0000 0", "card number, Luhn check failed; VISA by its leading digits (16, 18 or 19 "
                             "digits; this one has 13), no BIN of your tables covers it\n"},
        {"9999999999999999", "card number, Luhn check failed, no BIN of your tables covers it\n"},
        {"3530 1113", "card prefix; JCB by its leading digits (16, 17, 18 or 19 digits), no BIN of your "
                      "tables covers it\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.value);
        const TRunResult r = RunTool({"lookup", c.value});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Out, c.out);
    }
}

TEST(Lookup, NetworksListParsesAndPicksTheMostParticular) {
    // The compiled-in list: the three networks with tables of their own are there.
    std::vector<std::string> types;
    for (const TCardNetwork& n : CardNetworks())
        types.push_back(n.Type);
    for (const char* type : {"visa", "mastercard", "american-express"})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;

    std::vector<TCardNetwork> list;
    std::string error;
    ASSERT_TRUE(ParseCardNetworks("Type,Network,Prefixes,Lengths\na,A,4 50-55,16\nb,B,4011 5000-5099,16 19\n"
                                  "c,C,5001-5001,12\n",
                                  list, error))
        << error;
    auto names = [&](std::string_view digits) {
        std::string out;
        for (const TCardNetwork* n : NetworksOf(digits, list))
            out += n->Name;
        return out;
    };
    EXPECT_EQ(names("4111"), "A");
    EXPECT_EQ(names("4011"), "B");  // the longer claim wins
    EXPECT_EQ(names("401"), "A");   // too short for B's 4011
    EXPECT_EQ(names("5001"), "BC"); // equally long claims: both
    EXPECT_EQ(names("5600"), "");
    EXPECT_EQ(LengthsText(list[1].Lengths), "16 or 19 digits");

    for (const char* bad :
         {"Type,Name,Prefixes,Lengths\n", "Type,Network,Prefixes,Lengths\na,A,4x,16\n",
          "Type,Network,Prefixes,Lengths\na,A,55-51,16\n", "Type,Network,Prefixes,Lengths\na,A,5-511,16\n",
          "Type,Network,Prefixes,Lengths\na,A,4,\n", "Type,Network,Prefixes,Lengths\na,A,4\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseCardNetworks(bad, list, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(Lookup, NothingFoundExitsWithOne) {
    TLookupFolder folder;
    for (const char* value : {"99999", "5555555555554444", "Москва", "hello", "12", "999", "000-00-0000"}) {
        SCOPED_TRACE(value);
        const TRunResult r = RunTool({"lookup", value});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, "Nothing Found\n");
        EXPECT_EQ(r.Out.find("0000"), std::string::npos) << r.Out; // never the SSN's group or serial
    }
    EXPECT_EQ(RunTool({"lookup", "000-00-0000"}).Out,
              "not a valid Social Security number (area 000 is never issued)\n");
    // The words of an unquoted value are one value.
    EXPECT_EQ(RunTool({"lookup", "4111", "1111", "1111", "1111"}).Code, 0);
    EXPECT_EQ(RunTool({"lookup"}).Code, 2);
}

TEST(Lookup, MissingTablesAreLeftOutAndDamagedOnesReported) {
    TScratchDir dir;
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.File(""));
    dir.Write("zips.dat", "not a table");
    const TRunResult r = RunTool({"lookup", "10001"});
    std::filesystem::current_path(old);
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Out, "ZIP code 10001, not in your tables\n");
    EXPECT_NE(r.Err.find("zips.dat: "), std::string::npos);
    EXPECT_NE(r.Err.find("Nothing Found"), std::string::npos);
}

// Texts from a table are shown, never echoed to the terminal; a table that is there but is not a file
// is named on standard error.
TEST(Lookup, ControlCharactersAreShownAndUnreadableTablesNamed) {
    TLookupFolder folder;
    ImportCsv("State:2,StateFull:s50\nNY,\"New\x1B]0;owned\x07 York\"\n", "statesus.dat", {});
    std::filesystem::remove("zips.dat");
    std::filesystem::create_directory("zips.dat");
    TRunResult r = RunTool({"lookup", "ny"});
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Out, "US state code NY: New\\x1B]0;owned\\x07 York\n"
                     "statesus.dat: NY,New\\x1B]0;owned\\x07 York\n");
    r = RunTool({"lookup", "10001"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Err, "zips.dat is a directory\nNothing Found\n");
}

namespace {
struct TWholeLookup {
    int Code = 0;
    std::string Out, Error;
};

// What lookup printed when it read every record: its report over the tables of the current directory
// opened whole, or the failure's text.
TWholeLookup WholeTablesLookup(const std::string& value) {
    std::map<std::string, std::unique_ptr<tally::TTallyTable>, std::less<>> open;
    const TLookupTables tables = [&](std::string_view file) -> const tally::TTallyDataset* {
        auto it = open.find(file);
        if (it != open.end()) return it->second.get();
        if (!std::filesystem::exists(file)) return nullptr;
        auto table = std::make_unique<tally::TTallyTable>();
        table->SetTableName(std::string(file));
        table->SetLoadMode(tally::lmFile);
        table->SetReadOnly(true);
        table->Open();
        return (open[std::string(file)] = std::move(table)).get();
    };
    try {
        const TLookupResult result = Lookup(value, tables);
        return {result.Findings.empty() ? 1 : 0,
                LookupReport(result, tables, std::filesystem::current_path().string()),
                {}};
    } catch (const std::exception& e) {
        return {1, {}, e.what()};
    }
}

void ExpectSameAsWholeTables(const std::vector<const char*>& values) {
    const std::string here = std::filesystem::current_path().string();
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const TWholeLookup want = WholeTablesLookup(value);
        const TRunResult r = RunTool({"lookup", value, "--tables", here});
        EXPECT_EQ(r.Code, want.Code);
        EXPECT_EQ(r.Out, want.Out);
        EXPECT_EQ(r.Err, !want.Error.empty() ? want.Error + "\n" : want.Code ? "Nothing Found\n" : "");
    }
}
} // namespace

// Each table is read keeping only the records the lookup's searches of it can accept: every reading
// comes out as from the whole tables.
TEST(Lookup, SameAsFromWholeTables) {
    TLookupFolder folder(true);
    ExpectSameAsWholeTables({"021000021",
                             "021-00-0021",
                             "021000022",
                             "10001-0001",
                             "10001",
                             "00501",
                             "501",
                             "07805",
                             "7805",
                             "4111111111111111",
                             "4111 1111 1111 1111",
                             "411111",
                             "41111",
                             "4147",
                             "5105",
                             "3714",
                             "2125550120",
                             "(212) 555-0120",
                             "+1 212 555 0120",
                             "212",
                             "078",
                             "078-05-1120",
                             "NY",
                             "new york",
                             "District of Columbia",
                             "Kent",
                             "mid ulster",
                             "FIFE",
                             "surrey",
                             "dc",
                             "99999",
                             "hello",
                             "000-00-0000"});

    // A value the searches cannot read fails the lookup as it did.
    tally::TTallyCursor uk;
    uk.DefineFields({tally::FieldDef("England", 'Z'), tally::FieldDef("Since", 't')});
    for (double since : {0.0, -5.0}) {
        tally::TTallyRecord* r = uk.AppendRecord();
        uk.StoreText(*r, 0, since == 0 ? "Kent" : "Fife");
        uk.StoreNumber<double>(*r, 1, since);
    }
    std::string reason;
    ASSERT_TRUE(uk.SaveToFile("statesuk.dat", 0, false, {}, reason)) << reason;
    ExpectSameAsWholeTables({"Kent", "Fife"});
}
