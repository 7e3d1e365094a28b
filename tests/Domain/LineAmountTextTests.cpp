// The money and quantity readers of the line editor form, and its opening texts.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "Domain/LineAmountText.hpp"

namespace brevanto {
namespace {

// Runs the tables under a locale that writes a decimal comma, when one can be built here.
class LineAmountTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::setlocale(LC_ALL, nullptr);
        char pattern[] = "/tmp/brevanto-locale-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) folder_ = made;
        const std::string command = "localedef -i nl_NL -f UTF-8 '" + folder_ + "/nl_NL.UTF-8' >/dev/null 2>&1";
        if (!folder_.empty() && std::system(command.c_str()) == 0) ::setenv("LOCPATH", folder_.c_str(), 1);
        if (std::setlocale(LC_ALL, "nl_NL.UTF-8")) {
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            commaLocale_ = std::string(probe) == "1,5";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, previous_.c_str());
        ::unsetenv("LOCPATH");
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool commaLocale_ = false;

private:
    std::string folder_;
    std::string previous_;
};

struct Case {
    const char* text;
    std::optional<std::int64_t> hundredths;
};

TEST_F(LineAmountTextTest, MoneyIsOneWholeNumberAfterTheEuroSignAndSpacesGo) {
    const Case cases[] = {
        {"85", 8500},           {"85,5", 8550},         {"\u20AC 85,50", 8550}, {"85.50", 8550},
        {"  85,50  ", 8550},    {"1 000", 100000},      {"-12,50", -1250},      {"+3", 300},
        {"0,125", 13},          {"-0,125", -13},        {"1,005", 100},         {",5", 50},
        {"5,", 500},            {"1e2", 10000},         {"\t7\t", 700},         {"\u00A07", 700},
        {"1.234,56", std::nullopt}, {"85,00a", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"\u20AC", std::nullopt},   {",", std::nullopt},      {"-", std::nullopt}, {"1e", std::nullopt},
        {"\n5", std::nullopt},  // a line break is no space that is trimmed
        {"inf", std::nullopt},  {"-inf", std::nullopt},   {"nan", std::nullopt}, {"infinity", std::nullopt},
        {"0x10", std::nullopt}, {"1e30", std::nullopt},   {"1e17", std::nullopt},
        {"92233720368547758", std::nullopt},  // its double times 100 lies past the int64 range
        {"90000000000000000", 9000000000000000000}, {"-1e17", std::nullopt},
        {"-92233720368547758,08", std::numeric_limits<std::int64_t>::min()},  // the bound itself
    };
    for (const auto& c : cases) EXPECT_EQ(parseMoneyText(c.text), c.hundredths) << '"' << c.text << '"';
    if (!commaLocale_) std::fprintf(stderr, "note: no nl_NL locale could be built; ran in the C locale\n");
}

TEST_F(LineAmountTextTest, QuantitiesKeepTheirInnerSpacesAndEuroSigns) {
    const Case cases[] = {
        {"2,25", 225},  {"1,5", 150},         {"1500", 150000}, {"-1,5", -150},         {"0,125", 13},
        {"1,005", 100}, {" 3 ", 300},         {"1 000", std::nullopt}, {"\u20AC5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt}, {"0x10", std::nullopt}, {"1e30", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseQuantityText(c.text), c.hundredths) << '"' << c.text << '"';
}

TEST_F(LineAmountTextTest, OpeningTextsReadBackToTheStoredValue) {
    const std::pair<std::int64_t, const char*> quantities[] = {
        {100, "1"}, {150, "1,5"}, {125, "1,25"}, {150000, "1500"}, {-50, "-0,5"}, {5, "0,05"}};
    for (const auto& [hundredths, text] : quantities) {
        EXPECT_EQ(quantityFormText(hundredths), text);
        EXPECT_EQ(parseQuantityText(quantityFormText(hundredths)), hundredths);
    }
    const std::pair<std::int64_t, const char*> amounts[] = {
        {8500, "85,00"}, {-1250, "-12,50"}, {-5, "-0,05"}, {0, "0,00"}, {123456, "1234,56"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08"}};
    for (const auto& [cents, text] : amounts) EXPECT_EQ(moneyFormText(cents), text);
    EXPECT_EQ(parseMoneyText(moneyFormText(8550)), 8550);
}

}  // namespace
}  // namespace brevanto
