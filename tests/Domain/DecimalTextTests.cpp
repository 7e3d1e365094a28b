// Typed decimals as hundredths, and the text that reads back.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "Domain/DecimalText.hpp"

namespace brevanto {
namespace {

TEST(DecimalTextTest, ReadsDutchDecimalsAsHundredths) {
    // Whatever the process locale says about separators.
    std::setlocale(LC_ALL, "nl_NL.UTF-8");
    struct Case {
        const char* text;
        std::optional<std::int64_t> hundredths;
    };
    const Case cases[] = {
        {"12,50", 1250},   {"12.5", 1250},     {" 12 , 50 ", 1250}, {"12", 1200},       {"0,05", 5},
        {"1.234,56", 123}, {",50", 5000},      {",,7", 700},        {"12,999", 1299},   {"12,", 1200},
        {"-0,50", -50},    {"-5,50", -550},    {"+3,1", 310},       {"-12,50", -1250},  {"7,-5", 695},
        {"", std::nullopt}, {"   ", std::nullopt}, {",", 0},        {"abc", 0},         {"\u20AC12", 0},
        {"inf", 0},        {"nan", 0},         {"0x10", 0},         {"1e30", 0},        {"12\t", 0},
        {"92233720368547758", 9223372036854775800}, {"92233720368547758,08", std::nullopt},
        {"92233720368547759", std::nullopt}, {"99999999999999999999", 0},
        {"-92233720368547758,08", std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(parseDecimalText(c.text), c.hundredths) << '"' << c.text << '"';
    std::setlocale(LC_ALL, "C");

    EXPECT_EQ(parseEuroCents(""), 0);
    EXPECT_EQ(parseEuroCents("  "), 0);
    EXPECT_EQ(parseEuroCents("12,50"), 1250);
    EXPECT_EQ(parseEuroCents("92233720368547759"), 0) << "out of range is never a wrapped amount";
}

TEST(DecimalTextTest, WritesTextThatReadsBack) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {1250, "12,5"}, {1200, "12"}, {1234, "12,34"}, {5, "0,05"}, {-550, "-5,5"}, {-50, "-0,5"},
        {123456, "1234,56"}, {0, "0"}, {std::numeric_limits<std::int64_t>::min(), "-92233720368547758,08"},
    };
    for (const auto& [hundredths, text] : cases) {
        EXPECT_EQ(decimalText(hundredths), text);
        EXPECT_EQ(parseDecimalText(decimalText(hundredths)), hundredths) << text;
    }
}

}  // namespace
}  // namespace brevanto
