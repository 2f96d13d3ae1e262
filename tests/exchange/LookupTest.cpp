// tally-table lookup over small reference tables in the current directory: what a value is, the records
// that hold it, and the exit status when none does.
#include "exchange/Lookup.h"
#include "exchange/TableIo.h"
#include "tests/exchange/ToolTestSupport.h"

#include <filesystem>

using namespace exchange;
using namespace exchange::test;

namespace {

// A directory holding the reference tables lookup reads (a few rows each), current while it lives.
class TLookupFolder {
  public:
    TLookupFolder() : old_(std::filesystem::current_path()) {
        Table("aba.dat", "ABANumber:9,BankName:s40\n021000021,FIRST BANK\n021000022,NOT CHECKED\n");
        Table("routings.dat", "RoutingNumber:9,BankName:s40\n021000021,FIRST ROUTE\n");
        // A five-digit MasterCard prefix and a longer VISA one claimed by two banks.
        Table("mc.dat", "Bin:6,BankName:s40\n41111,SHORT PREFIX BANK\n510510,MC BANK\n");
        Table("visa.dat", "Bin:6,BankName:s40\n411111,VISA ONE\n411111,VISA TWO\n422222,OTHER\n");
        Table("zips.dat", "City:S,State:2,ZiP:5\nNew York,NY,10001\n");
        Table("phones.dat", "State:2,City:s52,Phone:E\nNY,SAMPLE,212-555-0120\n");
        Table("dialcode.dat", "Code:3,Region:s50\n212,New York: New York\n");
        Table("statesus.dat", "State:2,StateFull:s50\nNY,New York\nDC,District of Columbia\n");
        std::filesystem::current_path(dir_.File(""));
    }
    ~TLookupFolder() { std::filesystem::current_path(old_); }
    TLookupFolder(const TLookupFolder&) = delete;
    TLookupFolder& operator=(const TLookupFolder&) = delete;

  private:
    void Table(const std::string& name, const std::string& csv) { ImportCsv(csv, dir_.File(name), {}); }
    TScratchDir dir_;
    std::filesystem::path old_;
};

} // namespace

TEST(Lookup, ChecksDigits) {
    EXPECT_TRUE(AbaCheckDigitValid("021000021"));
    EXPECT_FALSE(AbaCheckDigitValid("021000022"));
    EXPECT_FALSE(AbaCheckDigitValid("02100002"));
    EXPECT_TRUE(LuhnValid("4111111111111111"));
    EXPECT_TRUE(LuhnValid("371449635398431"));
    EXPECT_FALSE(LuhnValid("4111111111111112"));
}

TEST(Lookup, SaysWhatTheValueIsAndWhereItIs) {
    TLookupFolder folder;
    struct Case {
        const char* value;
        const char* out;
    };
    const Case cases[] = {
        {"021-000-021", "ABA number, check digit valid; ZIP+4 code\n"
                        "aba.dat: 021000021,FIRST BANK\nroutings.dat: 021000021,FIRST ROUTE\n"},
        {"021000022", "ABA number, check digit not valid (it would be 1); ZIP+4 code\n"
                      "aba.dat: 021000022,NOT CHECKED\n"},
        // The longest prefix over the three tables wins, with every record that holds it.
        {"4111 1111 1111 1111", "card number, Luhn check passed\nvisa.dat: 411111,VISA ONE\n"
                                "visa.dat: 411111,VISA TWO\n"},
        {"4111-1211-1111-1111", "card number, Luhn check failed\nmc.dat: 41111,SHORT PREFIX BANK\n"},
        {"10001-1234", "ZIP+4 code\nzips.dat: New York,NY,10001\n"},
        {" 10001 ", "ZIP code\nzips.dat: New York,NY,10001\n"},
        {"(212) 555-0120", "phone number, area code 212, a busy number\n"
                           "phones.dat: NY,SAMPLE,212-555-0120\ndialcode.dat: 212,New York: New York\n"},
        {"+1 212.555.0199", "phone number, area code 212, not a busy number\n"
                            "dialcode.dat: 212,New York: New York\n"},
        {"ny", "state code\nstatesus.dat: NY,New York\n"},
        {"district of-columbia", "state name\nstatesus.dat: DC,District of Columbia\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TRunResult r = RunTool({"lookup", c.value});
        EXPECT_EQ(r.Code, 0);
        EXPECT_EQ(r.Out, c.out);
        EXPECT_EQ(r.Err, "");
    }
}

TEST(Lookup, NothingFoundExitsWithOne) {
    TLookupFolder folder;
    for (const char* value : {"99999", "5555555555554444", "Москва", "hello", "12"}) {
        SCOPED_TRACE(value);
        const TRunResult r = RunTool({"lookup", value});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Err, "Nothing Found\n");
    }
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
    EXPECT_EQ(r.Out, "ZIP code\n");
    EXPECT_NE(r.Err.find("zips.dat: "), std::string::npos);
    EXPECT_NE(r.Err.find("Nothing Found"), std::string::npos);
}
