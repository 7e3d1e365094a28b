/*
 * Turns typed Dutch number text into signed integer hundredths and writes such values back as
 * text. Reading goes in stages: strip spaces and the euro sign, take the sign, split whole from
 * fraction, check the digits, build an unsigned magnitude, and only then apply the sign and the
 * caller's bounds. The first stage that fails decides the refusal, so malformed text is reported
 * as no number before its size is considered. No floating point takes part.
 */
#include "Domain/DecimalText.hpp"

#include <limits>
#include <vector>

namespace brevanto {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the spaces and the one euro sign a person may type around a number.
std::optional<std::string> withoutSpacesAndEuroSign(std::string_view text) {
    // Each of these takes more than one byte in UTF-8, so the loop compares byte sequences and
    // steps by their size.
    static constexpr std::string_view kEuro = "\u20AC";
    static constexpr std::string_view kNoBreakSpace = "\u00A0";
    static constexpr std::string_view kNarrowNoBreakSpace = "\u202F";
    std::string out;
    out.reserve(text.size());
    bool euro = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
        } else if (rest.substr(0, kNoBreakSpace.size()) == kNoBreakSpace) {
            i += kNoBreakSpace.size();
        } else if (rest.substr(0, kNarrowNoBreakSpace.size()) == kNarrowNoBreakSpace) {
            i += kNarrowNoBreakSpace.size();
        } else if (rest.substr(0, kEuro.size()) == kEuro) {
            // A second euro sign makes the whole text unreadable instead of being dropped.
            if (euro) return std::nullopt;
            euro = true;
            i += kEuro.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Digits with "." between groups of three: "1.234.567". The digits alone, or nothing.
std::optional<std::string> groupedDigits(std::string_view piece) {
    // `group` counts the digits since the last point. The first group may hold one to three
    // digits, later ones exactly three: "1.234" passes, "1234.567" and "1..234" do not. Without a
    // point the length is free, and an empty piece gives empty digits, which ",50" relies on.
    std::string digits;
    std::size_t group = 0;
    bool grouped = false;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '.') {
            if (group == 0 || (grouped ? group != 3 : group > 3)) return std::nullopt;
            grouped = true;
            group = 0;
        } else if (isAsciiDigit(c)) {
            digits.push_back(c);
            ++group;
        } else {
            return std::nullopt;
        }
    }
    // No point follows the last group, so its length is checked here: "1.23" fails.
    if (grouped && group != 3) return std::nullopt;
    return digits;
}

}  // namespace

TypedDecimalBounds TypedDecimalBounds::any() {
    return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
}

TypedDecimal readTypedDecimal(std::string_view text, TypedDecimalBounds bounds) {
    const auto notANumber = TypedDecimal{std::nullopt, TypedDecimalRefusal::notANumber};
    const auto cleaned = withoutSpacesAndEuroSign(text);
    if (!cleaned) return notANumber;
    if (cleaned->empty()) return {std::nullopt, TypedDecimalRefusal::empty};

    // The pieces below are views into `cleaned`, which has to outlive them.
    std::string_view rest(*cleaned);
    bool negative = false;
    // Only one sign is taken; in "--5" the second stays in the whole part and is refused as a
    // non-digit.
    if (rest.front() == '+' || rest.front() == '-') {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    std::string_view wholePiece = rest;
    std::string_view fractionPiece;
    // A comma settles the split, so points before it can only be grouping, and a second comma
    // lands in the fraction and is refused there. Without a comma, "1.234" stays whole and gives
    // 123400, whereas "0.125" splits and gives 13.
    if (const std::size_t comma = rest.find(','); comma != std::string_view::npos) {
        wholePiece = rest.substr(0, comma);
        fractionPiece = rest.substr(comma + 1);
    } else if (const std::size_t dot = rest.find('.');
               dot != std::string_view::npos && rest.find('.', dot + 1) == std::string_view::npos &&
               (rest.size() - dot - 1 != 3 || dot == 0 || rest.front() == '0')) {
        // "12.5", "85.50" and "0.125": a lone point that groups no thousands.
        wholePiece = rest.substr(0, dot);
        fractionPiece = rest.substr(dot + 1);
    }
    const std::optional<std::string> whole = groupedDigits(wholePiece);
    if (!whole) return notANumber;
    for (const char c : fractionPiece)
        if (!isAsciiDigit(c)) return notANumber;
    // One side may be empty, as in ",50" or "5,", but a bare "-" or "," has no digits at all.
    if (whole->empty() && fractionPiece.empty()) return notANumber;

    // Overflow can strike before a signed value exists, so the sign alone tells which end was
    // passed.
    const auto outOfRange = TypedDecimal{std::nullopt, negative ? TypedDecimalRefusal::tooSmall
                                                                : TypedDecimalRefusal::tooLarge};
    std::uint64_t magnitude = 0;
    for (const char c : *whole) {
        if (__builtin_mul_overflow(magnitude, std::uint64_t{10}, &magnitude) ||
            __builtin_add_overflow(magnitude, std::uint64_t(c - '0'), &magnitude))
            return outOfRange;
    }
    std::uint64_t fraction = 0;
    // A missing digit counts as zero, so the ",5" of "12,5" becomes 50 and not 5.
    for (std::size_t i = 0; i < 2; ++i)
        fraction = fraction * 10 + (i < fractionPiece.size() ? std::uint64_t(fractionPiece[i] - '0') : 0);
    // The third digit alone decides: "1,005" gives 101, "1,0049" gives 100. A fraction of 99 may
    // become 100 here, and the addition below carries it into the whole part: "0,995" gives 100.
    if (fractionPiece.size() > 2 && fractionPiece[2] >= '5') ++fraction;  // halves away from zero
    if (__builtin_mul_overflow(magnitude, std::uint64_t{100}, &magnitude) ||
        __builtin_add_overflow(magnitude, fraction, &magnitude))
        return outOfRange;

    constexpr auto kMaxMagnitude = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further than the positive. That last magnitude does not fit a
    // positive int64, so it gets its own case below instead of a negation.
    if (magnitude > kMaxMagnitude + (negative ? 1 : 0)) return outOfRange;
    const std::int64_t value = !negative ? static_cast<std::int64_t>(magnitude)
                               : magnitude == kMaxMagnitude + 1
                                   ? std::numeric_limits<std::int64_t>::min()
                                   : -static_cast<std::int64_t>(magnitude);
    // The bounds apply to the rounded value: with a highest of 10000, "100,004" passes and
    // "100,005" is refused.
    if (value > bounds.highest) return {std::nullopt, TypedDecimalRefusal::tooLarge};
    if (value < bounds.lowest) return {std::nullopt, TypedDecimalRefusal::tooSmall};
    return {value, std::nullopt};
}

std::optional<std::int64_t> parseDecimalText(std::string_view text) {
    return readTypedDecimal(text, TypedDecimalBounds::any()).hundredths;
}

std::string typedDecimalRefusalText(TypedDecimalRefusal refusal, std::string_view fieldName,
                                    TypedDecimalBounds bounds) {
    const std::string name(fieldName);
    switch (refusal) {
    case TypedDecimalRefusal::empty: return name + " is leeg. Vul een getal in.";
    case TypedDecimalRefusal::notANumber: return name + " is geen getal. Schrijf het als 1.234,56.";
    case TypedDecimalRefusal::tooLarge: return name + " is te groot: hoogstens " + groupedDecimalText(bounds.highest) + ".";
    case TypedDecimalRefusal::tooSmall:
        // Only negative values lie below a bound of zero, so the message can say that instead of
        // naming the bound.
        if (bounds.lowest == 0) return name + " kan niet negatief zijn.";
        return name + " is te klein: minstens " + groupedDecimalText(bounds.lowest) + ".";
    }
    return name;
}

std::string decimalText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    // Through the unsigned magnitude, so that the smallest value has one too.
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
    // The sign comes from the value and not from the whole part, which is 0 for -50.
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 100);
    const std::uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += ',';
        // The tenths digit is written even when it is zero, or 1205 would read back as 1250; only
        // a zero in the last place is dropped.
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::string groupedDecimalText(std::int64_t hundredths) {
    const bool negative = hundredths < 0;
    const std::uint64_t magnitude =
        negative ? std::uint64_t{0} - static_cast<std::uint64_t>(hundredths) : static_cast<std::uint64_t>(hundredths);
    const std::string whole = std::to_string(magnitude / 100);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A dot goes where the number of digits left is a multiple of three: "1234567" gets one
        // before index 1 and index 4. The test on `i` keeps "123" from starting with a dot.
        if (i > 0 && (whole.size() - i) % 3 == 0) text += '.';
        text += whole[i];
    }
    const std::uint64_t fraction = magnitude % 100;
    text += ',';
    text += static_cast<char>('0' + fraction / 10);
    text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace brevanto
