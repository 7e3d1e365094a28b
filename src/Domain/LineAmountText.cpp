#include "Domain/LineAmountText.hpp"

#include "Domain/DecimalText.hpp"

namespace brevanto {

std::string quantityFormText(std::int64_t hundredths) { return decimalText(hundredths); }

std::string moneyFormText(std::int64_t cents) {
    // In unsigned arithmetic, so that the most negative amount has a magnitude too.
    const bool negative = cents < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::uint64_t fraction = magnitude % 100;
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += ',';
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace brevanto
