#pragma once
// The texts the line editor form opens its amounts with; what is typed back
// is read by readTypedDecimal. Independent of the process locale.
#include <cstdint>
#include <string>

namespace brevanto {

// Hundredths as the form shows a quantity: no grouping, "," before one or two
// fraction digits only when there is a fraction (150 "1,5", 150000 "1500").
std::string quantityFormText(std::int64_t hundredths);

// Cents with exactly two fraction digits and a comma (8500 "85,00", -1250 "-12,50").
std::string moneyFormText(std::int64_t cents);

}  // namespace brevanto
