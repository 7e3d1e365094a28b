#pragma once
// The amounts of the line editor form: a typed money text as cents and a
// typed quantity as hundredths, and the texts the form opens with. These
// readers are stricter than parseDecimalText: the whole text must be one
// number. Independent of the process locale.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto {

// Every "€" and every space (U+0020) removed, "," read as ".", the ends
// trimmed (space separators and tabs); then the whole text must be one
// decimal number as the C locale writes it (sign, digits with an optional
// point, an optional exponent). Times 100, halves away from zero. Absent for
// empty or unreadable text, for "inf", "nan" and hex, and for an amount whose
// cents leave the signed 64-bit range ("1e30").
std::optional<std::int64_t> parseMoneyText(std::string_view text);

// As parseMoneyText without removing "€" or inner spaces: "1 000" is no quantity.
std::optional<std::int64_t> parseQuantityText(std::string_view text);

// Hundredths as the form shows a quantity: no grouping, "," before one or two
// fraction digits only when there is a fraction (150 "1,5", 150000 "1500").
std::string quantityFormText(std::int64_t hundredths);

// Cents with exactly two fraction digits and a comma (8500 "85,00", -1250 "-12,50").
std::string moneyFormText(std::int64_t cents);

}  // namespace brevanto
