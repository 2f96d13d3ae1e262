// The engine under a process locale whose decimal separator is a comma: number texts follow only the
// format settings handed in.
#include "tests/engine/EngineFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace tally;
using tally::test::ErrorOf;
using tally::test::OpenTable;

namespace {

// Switches the process to a comma locale: an installed one, or one compiled into a temporary folder
// when the machine has the locale sources but no compiled German locale.
bool SetCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "German_Germany.1252"})
        if (std::setlocale(LC_ALL, name) && *std::localeconv()->decimal_point == ',') return true;
#ifdef _WIN32
    return false;
#else
    const auto dir = std::filesystem::temp_directory_path() / "tellary-locales";
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "de_DE.UTF-8").string();
    if (!std::filesystem::exists(target)) {
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return false;
    }
    ::setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") && *std::localeconv()->decimal_point == ',';
#endif
}

class CommaLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!SetCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma can be made here";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

const std::vector<TTallyFieldDef> kDefs = {FieldDef("Name", 's', 20), FieldDef("Rate", 'f'),
                                           FieldDef("Fee", 'c'), FieldDef("Code", 's', 10)};
const std::vector<std::vector<std::string>> kRows = {
    {"one", "1.25", "3", "7.5"},
    {"two", "2.5", "1234.5", "2,5"},
};

} // namespace

TEST_F(CommaLocale, LocateAndTextsFollowTheFormatSettings) {
    OpenTable t(kDefs, kRows);
    auto& ds = *t;
    ds.Open();
    EXPECT_TRUE(ds.LocateByKey("Rate", TVariant(2.5), 0));
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "two");
    EXPECT_TRUE(ds.LocateByKey("Rate", TVariant(1.25), 0));
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(ds.LookupByKey("Rate", {TVariant(2.5)}, "Name"), TVariant(std::string("two")));

    ds.Last();
    EXPECT_EQ(ds.FieldByName("Rate").AsString(), "2.5");
    EXPECT_EQ(ds.FieldByName("Rate").DisplayText(), "2.5");
    EXPECT_EQ(ds.FieldByName("Fee").AsString(), "1234.5");
    EXPECT_EQ(ds.FieldByName("Fee").DisplayText(), "1234.50");
    ds.First();
    EXPECT_DOUBLE_EQ(ds.FieldByName("Code").AsFloat(), 7.5);
    ds.Last();
    // "2,5" is not a number while the settings say "."; it used to read as 2 under a C locale and as
    // 2.5 under a German one.
    EXPECT_EQ(ErrorOf([&] { ds.FieldByName("Code").AsFloat(); }),
              "'2,5' is not a valid floating point value");
}

TEST_F(CommaLocale, ACommaInTheFormatSettingsIsHonoured) {
    OpenTable t(kDefs, kRows);
    auto& ds = *t;
    TFormatSettings fs;
    fs.DecimalSeparator = ',';
    ds.SetFormatSettings(fs);
    ds.Open();
    EXPECT_TRUE(ds.LocateByKey("Rate", TVariant(2.5), 0));
    EXPECT_EQ(ds.FieldByName("Rate").AsString(), "2,5");
    EXPECT_EQ(ds.FieldByName("Fee").DisplayText(), "1234,50");
    EXPECT_DOUBLE_EQ(ds.FieldByName("Code").AsFloat(), 2.5);
}
