#include "Domain/LineAmountText.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include "Domain/DecimalText.hpp"
#include "Domain/TextTrim.hpp"

namespace brevanto {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Optional sign, digits with an optional point (at least one digit), an
// optional exponent, and nothing else. Refuses what strtod would also take:
// leading white space, "inf", "nan" and hexadecimal numbers.
bool isPlainDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < text.size() && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == text.size();
}

std::optional<std::int64_t> readHundredths(std::string text) {
    for (char& c : text)
        if (c == ',') c = '.';
    const std::string_view trimmed = trimmedSpaces(text);
    if (trimmed.empty() || !isPlainDecimal(trimmed)) return std::nullopt;
    // from_chars takes no "+" and never looks at the locale.
    std::string_view number = trimmed;
    if (number.front() == '+') number.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    const double scaled = std::round(value * 100);  // halves away from zero
    // The int64 range is [-2^63, 2^63); both bounds are exact doubles.
    if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

std::string removeAll(std::string_view text, std::string_view piece) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.substr(i, piece.size()) == piece) {
            i += piece.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::optional<std::int64_t> parseMoneyText(std::string_view text) {
    return readHundredths(removeAll(removeAll(text, "\u20AC"), " "));
}

std::optional<std::int64_t> parseQuantityText(std::string_view text) { return readHundredths(std::string(text)); }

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
