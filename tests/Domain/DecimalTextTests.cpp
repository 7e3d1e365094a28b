// Typed decimals as hundredths by the one reading rule, the messages of a
// refused value, and the texts that read back.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "Domain/DecimalText.hpp"

namespace brevanto {
namespace {

// The limits of the 64-bit count of hundredths, as typed 92233720368547758,07 and its negative
// neighbour ,08.
constexpr auto kTypedMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kTypedMax = std::numeric_limits<std::int64_t>::max();

TEST(DecimalTextTest, ReadsTheDutchFormAndNothingElse) {
    // Whatever the process locale says about separators.
    std::setlocale(LC_ALL, "nl_NL.UTF-8");
    using R = TypedDecimalRefusal;
    // A row fills either the hundredths or the refusal, never both.
    struct Case {
        const char* text;
        std::optional<std::int64_t> hundredths;
        std::optional<R> refusal;
    };
    // A comma always marks the decimals; a dot depends on what follows it. "1.500" has a full
    // group of three and reads as 1500, "12.5" does not and reads as 12,50. "0.125" stays a
    // decimal, since no grouped number begins with a lone zero. A third decimal rounds half away
    // from zero: 0,125 gives 13 and -0,125 gives -13, while 1,004 gives 100. The last rows stand
    // on the 64-bit limits and one hundredth beyond them.
    const Case cases[] = {
        {"12,50", 1250, {}},          {"12", 1200, {}},             {",50", 50, {}},
        {"-,50", -50, {}},            {"0,05", 5, {}},              {"12,", 1200, {}},
        {"1.234,56", 123456, {}},     {"1.234.567", 123456700, {}}, {"1.500", 150000, {}},
        {"12.5", 1250, {}},           {"85.50", 8550, {}},          {"0.125", 13, {}},
        {"0,125", 13, {}},            {"-0,125", -13, {}},          {"1,004", 100, {}},
        {"-0,50", -50, {}},           {"+3,1", 310, {}},            {" 12 , 50 ", 1250, {}},
        {"\u20AC 85,50", 8550, {}},   {"-\u20AC5", -500, {}},       {"1\u00A0000", 100000, {}},
        {"\t7\t", 700, {}},           {"1 000", 100000, {}},
        {"", {}, R::empty},           {"   ", {}, R::empty},        {"\u20AC", {}, R::empty},
        {",", {}, R::notANumber},     {"-", {}, R::notANumber},     {"abc", {}, R::notANumber},
        {"12a", {}, R::notANumber},   {"1e30", {}, R::notANumber},  {"1E2", {}, R::notANumber},
        {"inf", {}, R::notANumber},   {"nan", {}, R::notANumber},   {"0x10", {}, R::notANumber},
        {"12,5,0", {}, R::notANumber}, {"1.23,4", {}, R::notANumber}, {"1234.567,8", {}, R::notANumber},
        {"1.2.3", {}, R::notANumber}, {"--5", {}, R::notANumber},   {"5-", {}, R::notANumber},
        {"7,-5", {}, R::notANumber},  {"\n5", {}, R::notANumber},   {"\u20AC\u20AC5", {}, R::notANumber},
        {"92233720368547758,07", kTypedMax, {}},
        {"-92233720368547758,08", kTypedMin, {}},
        {"92233720368547758,08", {}, R::tooLarge},
        {"-92233720368547758,09", {}, R::tooSmall},
        {"99999999999999999999", {}, R::tooLarge},
        {"-99999999999999999999999999", {}, R::tooSmall},
    };
    // Both fields are compared, so a refused text may not leave a number behind, and an accepted
    // one may not carry a refusal. parseDecimalText must give the same number, only without the
    // reason.
    for (const auto& c : cases) {
        const TypedDecimal read = readTypedDecimal(c.text, TypedDecimalBounds::any());
        EXPECT_EQ(read.hundredths, c.hundredths) << '"' << c.text << '"';
        EXPECT_EQ(read.refusal, c.refusal) << '"' << c.text << '"';
        EXPECT_EQ(parseDecimalText(c.text), c.hundredths) << '"' << c.text << '"';
    }
    // A NUL inside the text is read, not a place where reading stops.
    EXPECT_EQ(readTypedDecimal(std::string_view("5\0" "5", 3), TypedDecimalBounds::any()).refusal, R::notANumber);
    // The locale holds for the whole process, so it is set back for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

// The bounds matter beyond the field itself: amount and quantity are multiplied later, and the
// limits are chosen together so that the product still fits.
TEST(DecimalTextTest, FieldBoundsKeepALinesProductAndItsSumsInsideSixtyFourBits) {
    using R = TypedDecimalRefusal;
    struct Case {
        const char* text;
        TypedDecimalBounds bounds;
        std::optional<R> refusal;
    };
    // The bounds themselves are allowed: 100 percent passes, and 100,01, one hundredth more, is
    // refused. A text far beyond the bound gets the same refusal as one just over it.
    const Case cases[] = {
        {"999.999.999,99", TypedDecimalBounds::amount(), {}},
        {"-999.999.999,99", TypedDecimalBounds::amount(), {}},
        {"1000000000", TypedDecimalBounds::amount(), R::tooLarge},
        {"900000000000000", TypedDecimalBounds::amount(), R::tooLarge},
        {"-1000000000", TypedDecimalBounds::amount(), R::tooSmall},
        {"-1", TypedDecimalBounds::unsignedAmount(), R::tooSmall},
        {"99.999,99", TypedDecimalBounds::quantity(), {}},
        {"1000000", TypedDecimalBounds::quantity(), R::tooLarge},
        {"100", TypedDecimalBounds::percentage(), {}},
        {"100,01", TypedDecimalBounds::percentage(), R::tooLarge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readTypedDecimal(c.text, c.bounds).refusal, c.refusal) << '"' << c.text << '"';

    // The largest line multiplies and takes its VAT without leaving the range.
    std::int64_t product = 0;
    // 999.999.999,99 times 99.999,99 is 99999999999 cents times 9999999 hundredths, just under
    // 10^18, where 64 bits reach about 9,2 times 10^18. Widening one limit a hundredfold would
    // break this.
    EXPECT_FALSE(__builtin_mul_overflow(kTypedAmountLimitCents, kTypedQuantityLimitHundredths, &product));
    // Dividing by 100 brings the product back to cents; a rate of 100 percent then multiplies by
    // 100 and cannot pass the first product.
    EXPECT_FALSE(__builtin_mul_overflow(product / 100, std::int64_t{100}, &product));
}

// The bound in the message is written in the same grouped form that the reader accepts, so a user
// can type it over.
TEST(DecimalTextTest, ARefusalNamesTheFieldAndTheBound) {
    EXPECT_EQ(typedDecimalRefusalText(TypedDecimalRefusal::tooLarge, "Tarief", TypedDecimalBounds::amount()),
              "Tarief is te groot: hoogstens 999.999.999,99.");
    EXPECT_EQ(typedDecimalRefusalText(TypedDecimalRefusal::tooSmall, "Bedrag", TypedDecimalBounds::amount()),
              "Bedrag is te klein: minstens -999.999.999,99.");
    // With a lower bound of zero the message speaks of a negative value and does not name the
    // bound.
    EXPECT_EQ(typedDecimalRefusalText(TypedDecimalRefusal::tooSmall, "Prijs", TypedDecimalBounds::unsignedAmount()),
              "Prijs kan niet negatief zijn.");
    EXPECT_EQ(typedDecimalRefusalText(TypedDecimalRefusal::notANumber, "Uren", TypedDecimalBounds::quantity()),
              "Uren is geen getal. Schrijf het als 1.234,56.");
}

// Two ways of writing are held to the same rule: what is written must read back as the same
// hundredths.
TEST(DecimalTextTest, WritesTextThatReadsBack) {
    // The plain form leaves out trailing zeros and groups: 1250 becomes "12,5" and 1200 becomes
    // "12". A value below one keeps its leading zero, so 5 is "0,05". The smallest value is listed
    // because its positive counterpart does not fit in 64 bits, so simply turning the sign would
    // overflow.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1250, "12,5"}, {1200, "12"}, {1234, "12,34"}, {5, "0,05"}, {-550, "-5,5"}, {-50, "-0,5"},
        {123456, "1234,56"}, {0, "0"}, {kTypedMin, "-92233720368547758,08"},
    };
    for (const auto& [hundredths, text] : cases) {
        EXPECT_EQ(decimalText(hundredths), text);
        EXPECT_EQ(parseDecimalText(decimalText(hundredths)), hundredths) << text;
    }
    // The grouped form always keeps two decimals. 99999 and 100000 stand on either side of the
    // first dot: "999,99" and "1.000,00".
    const std::pair<std::int64_t, const char*> grouped[] = {
        {99999999999, "999.999.999,99"}, {-50, "-0,50"}, {100000, "1.000,00"}, {0, "0,00"}, {99999, "999,99"}};
    for (const auto& [hundredths, text] : grouped) {
        EXPECT_EQ(groupedDecimalText(hundredths), text);
        EXPECT_EQ(parseDecimalText(groupedDecimalText(hundredths)), hundredths) << text;
    }
}

}  // namespace
}  // namespace brevanto
