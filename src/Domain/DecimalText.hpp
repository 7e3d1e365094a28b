#pragma once
// Typed Dutch decimals as integer hundredths (quantities, prices, amounts in
// cents, percentages), and the text that reads back to the same value. There
// is one reading rule for every number a person types; independent of the
// process locale: only ASCII digits, "+", "-", "," and "." are read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

// The largest amount a person can type, in cents: € 999.999.999,99. With the
// largest quantity, 99.999,99 in hundredths, one line's product of the two
// stays below 10^18, a tenth of the signed 64-bit range, so that a line's
// VAT and the sums of an invoice's lines are figured without leaving it.
inline constexpr std::int64_t kTypedAmountLimitCents = 99'999'999'999;
inline constexpr std::int64_t kTypedQuantityLimitHundredths = 9'999'999;
static_assert(kTypedAmountLimitCents * kTypedQuantityLimitHundredths < 1'000'000'000'000'000'000);

// The range, in hundredths, a field takes; both ends included.
struct TypedDecimalBounds {
    std::int64_t lowest;
    std::int64_t highest;

    // An amount in cents, signed (a credit line, a correction).
    static constexpr TypedDecimalBounds amount() { return {-kTypedAmountLimitCents, kTypedAmountLimitCents}; }
    // A price, a rate or an amount that cannot be negative.
    static constexpr TypedDecimalBounds unsignedAmount() { return {0, kTypedAmountLimitCents}; }
    // A quantity (hours, pieces), signed.
    static constexpr TypedDecimalBounds quantity() {
        return {-kTypedQuantityLimitHundredths, kTypedQuantityLimitHundredths};
    }
    // A percentage from 0 to 100.
    static constexpr TypedDecimalBounds percentage() { return {0, 100'00}; }
    // Everything hundredths can hold.
    static TypedDecimalBounds any();
};

enum class TypedDecimalRefusal { empty, notANumber, tooLarge, tooSmall };

struct TypedDecimal {
    std::optional<std::int64_t> hundredths;  // set exactly when refusal is not
    std::optional<TypedDecimalRefusal> refusal;
};

// The one reading rule. Spaces (U+0020, U+00A0, U+202F, tabs) and one "€"
// are left out; then an optional leading sign, digits with "." between
// thousands ("1.234.567") and an optional "," with the fraction (",50" is
// 0,50). Without a comma, a single "." not followed by exactly three digits
// is the decimal point ("12.5"). More than two fraction digits round half
// away from zero. Exponents ("1e30"), "inf", "nan", hex, a line break and
// anything else are no number. A value outside `bounds` is refused as too
// large or too small, never clamped or wrapped.
TypedDecimal readTypedDecimal(std::string_view text, TypedDecimalBounds bounds);

// readTypedDecimal over the whole 64-bit range: nothing for every refusal.
std::optional<std::int64_t> parseDecimalText(std::string_view text);

// The Dutch inline message for a refused value of the field `fieldName`
// ("Tarief", "Bedrag"): names the field and, for a value out of range, the bound.
std::string typedDecimalRefusalText(TypedDecimalRefusal refusal, std::string_view fieldName,
                                    TypedDecimalBounds bounds);

// Hundredths in the Dutch form without grouping: 1250 gives "12,5", 1200
// "12", 5 "0,05", -550 "-5,5". parseDecimalText reads it back unchanged.
std::string decimalText(std::int64_t hundredths);

// Hundredths with thousands dots and two fraction digits: 99999999999 gives
// "999.999.999,99", -50 "-0,50".
std::string groupedDecimalText(std::int64_t hundredths);

}  // namespace brevanto
