#include "Domain/DecimalText.hpp"

#include <charconv>
#include <limits>

namespace brevanto {

namespace {

// An optional sign and one or more ASCII digits, within the 64-bit range.
std::optional<std::int64_t> readInteger(std::string_view piece) {
    std::string_view digits = piece;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    // from_chars reads the sign itself only for '-'; read the digits and apply it.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative && magnitude > max) return std::nullopt;
    if (negative && magnitude > max + 1) return std::nullopt;
    if (negative) return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min()
                                              : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

std::optional<std::int64_t> parseDecimalText(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (const char c : text) {
        if (c == ' ') continue;
        cleaned.push_back(c == '.' ? ',' : c);
    }
    if (cleaned.empty()) return std::nullopt;

    std::string_view rest(cleaned);
    while (!rest.empty() && rest.front() == ',') rest.remove_prefix(1);
    std::string_view integerPiece;
    std::string_view fractionPiece;
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) {
        integerPiece = rest;
    } else {
        integerPiece = rest.substr(0, comma);
        fractionPiece = rest.substr(comma + 1);
    }

    const auto integer = integerPiece.empty() ? std::nullopt : readInteger(integerPiece);
    std::int64_t fraction = 0;
    if (!fractionPiece.empty()) {
        std::string two(fractionPiece.substr(0, 2));
        while (two.size() < 2) two.push_back('0');
        fraction = readInteger(two).value_or(0);
    }
    const bool negative = integer && integerPiece.front() == '-';

    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(integer.value_or(0), std::int64_t{100}, &scaled)) return std::nullopt;
    std::int64_t result = 0;
    const bool overflow = negative ? __builtin_sub_overflow(scaled, fraction, &result)
                                   : __builtin_add_overflow(scaled, fraction, &result);
    if (overflow) return std::nullopt;
    return result;
}

std::string decimalText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Through the unsigned magnitude, so that the smallest value has one too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    const std::uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += ',';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::int64_t parseEuroCents(std::string_view text) { return parseDecimalText(text).value_or(0); }

}  // namespace brevanto
