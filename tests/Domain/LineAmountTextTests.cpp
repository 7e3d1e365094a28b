// The opening texts of the line editor form, read back by the one typed-number rule.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "Domain/DecimalText.hpp"
#include "Domain/LineAmountText.hpp"

namespace brevanto {
namespace {

// Runs the tables under a locale that writes a decimal comma, when one can be built here.
class LineAmountTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A null locale only asks for the current one. The answer is copied at once, since a later
        // setlocale call may overwrite it.
        previous_ = std::setlocale(LC_ALL, nullptr);
        char pattern[] = "/tmp/brevanto-locale-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) folder_ = made;
        const std::string command = "localedef -i nl_NL -f UTF-8 '" + folder_ + "/nl_NL.UTF-8' >/dev/null 2>&1";
        // LOCPATH has to point at the new folder before setlocale looks for the locale. A failed
        // step here fails no test.
        if (!folder_.empty() && std::system(command.c_str()) == 0) ::setenv("LOCPATH", folder_.c_str(), 1);
        if (std::setlocale(LC_ALL, "nl_NL.UTF-8")) {
            // Tests the effect itself: only when 1.5 prints as "1,5" is the comma really in use.
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            commaLocale_ = std::string(probe) == "1,5";
        }
    }
    void TearDown() override {
        std::setlocale(LC_ALL, previous_.c_str());
        ::unsetenv("LOCPATH");
        // With an error code, a folder that can't be removed doesn't throw out of the teardown.
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    bool commaLocale_ = false;

private:
    std::string folder_;
    std::string previous_;
};

// Quantities drop trailing zeros (150 gives "1,5") while amounts keep two decimals (8500 gives
// "85,00"). Neither groups thousands. The lowest 64-bit value is in the table because its positive
// counterpart doesn't fit in the type.
TEST_F(LineAmountTextTest, OpeningTextsReadBackToTheStoredValue) {
    const std::pair<std::int64_t, const char*> quantities[] = {
        {100, "1"}, {150, "1,5"}, {125, "1,25"}, {150000, "1500"}, {-50, "-0,5"}, {5, "0,05"}};
    for (const auto& [hundredths, text] : quantities) {
        EXPECT_EQ(quantityFormText(hundredths), text);
        EXPECT_EQ(parseDecimalText(quantityFormText(hundredths)), hundredths);
    }
    const std::pair<std::int64_t, const char*> amounts[] = {
        {8500, "85,00"}, {-1250, "-12,50"}, {-5, "-0,05"}, {0, "0,00"}, {123456, "1234,56"},
        {std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08"}};
    for (const auto& [cents, text] : amounts) {
        EXPECT_EQ(moneyFormText(cents), text);
        EXPECT_EQ(parseDecimalText(moneyFormText(cents)), cents) << text;
    }
    if (!commaLocale_) std::fprintf(stderr, "note: no nl_NL locale could be built; ran in the C locale\n");
}

}  // namespace
}  // namespace brevanto
