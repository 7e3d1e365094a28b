/*
 * Takes a local draft number apart into year and sequence and puts both into a template together
 * with the prefix. The checks come first, so a malformed draft number gives none before the
 * template is touched. Both pieces pass through integers, which drops their leading zeros before
 * the sequence is padded anew.
 */
#include "Domain/DraftInvoiceNumber.hpp"

#include <algorithm>
#include <charconv>

namespace brevanto {

namespace {

// True for empty text as well, so the callers check the size themselves.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::int64_t> readDecimal(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits that do not fit 64 bits give none.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Every occurrence, left to right; the replacement is not searched again.
std::string replaceAll(std::string_view text, std::string_view placeholder, std::string_view replacement) {
    // The placeholder must not be empty, or `from` would never move forward.
    std::string out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.append(replacement);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace

std::optional<std::string> DraftInvoiceNumber::format(std::optional<std::string_view> localDraftNumber,
                                                      std::optional<std::string_view> numberTemplate,
                                                      std::optional<std::string_view> prefix,
                                                      std::optional<std::int64_t> sequencePadding) {
    if (!localDraftNumber) return std::nullopt;
    std::string_view rest = *localDraftNumber;
    if (rest.empty() || rest.front() != 'C') return std::nullopt;
    rest.remove_prefix(1);

    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view yearText = rest.substr(0, dash);
    const std::string_view sequenceText = rest.substr(dash + 1);

    if (yearText.size() != 4 || !allDigits(yearText)) return std::nullopt;
    if (sequenceText.empty() || !allDigits(sequenceText)) return std::nullopt;  // a second "-" fails here
    const auto year = readDecimal(yearText);
    const auto sequence = readDecimal(sequenceText);
    if (!year || !sequence) return std::nullopt;

    // The width is a minimum and cuts nothing: with padding 2, "0042" becomes "42", while 12345
    // keeps its five digits. A zero or negative setting acts as 1.
    const std::int64_t width = std::clamp<std::int64_t>(sequencePadding.value_or(defaultPadding), 1, maxPadding);
    std::string sequenceDigits = std::to_string(*sequence);
    if (static_cast<std::int64_t>(sequenceDigits.size()) < width) {
        sequenceDigits.insert(0, static_cast<std::size_t>(width) - sequenceDigits.size(), '0');
    }

    std::string result = replaceAll(numberTemplate.value_or(defaultTemplate), "{PREFIX}", prefix.value_or(defaultPrefix));
    // Each pass searches the result of the one before, so a "{YEAR}" or "{SEQ}" inside the prefix
    // is filled in too. Another order would change that.
    result = replaceAll(result, "{YEAR}", std::to_string(*year));
    result = replaceAll(result, "{SEQ}", sequenceDigits);
    return result;
}

}  // namespace brevanto
