/*
 * Rates how believable extracted invoice fields are, as one number that calculateConfidence blends
 * from the text recognition's own confidence and businessValidationScore. The latter adds up
 * checks of single fields and two arithmetic checks, linesTotalConsistency and vatConsistency,
 * which both start from sumOfLines. A missing field lowers the score instead of raising an error.
 * The total is held in cents while line and VAT amounts are in euros, so the total is converted
 * before they are compared.
 */
#include "Intelligence/ExtractionScoring.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "Intelligence/UnicodeText.hpp"

namespace brevanto::ExtractionScoring {
namespace {

constexpr std::array<std::string_view, 26> knownCurrencyCodes{
    "EUR", "USD", "GBP", "CHF", "DKK", "SEK", "NOK", "PLN", "CZK", "HUF", "BGN", "RON", "HRK",
    "CAD", "AUD", "NZD", "JPY", "CNY", "KRW", "SGD", "AED", "TRY", "MXN", "BRL", "INR", "ZAR",
};

// Exact comparison works because these small whole numbers have exact double values; a rate such
// as 8.99 counts as unknown.
bool isKnownVatRate(double rate) { return rate == 0.0 || rate == 9.0 || rate == 21.0; }

// |difference| within the larger of 1.00 and 1 per cent of the total.
bool withinTolerance(double difference, double total) {
    // For a total of 78.00, 1 per cent is 0.78, so the 1.00 floor applies; for 250.00 the limit is
    // 2.50.
    const double percent = total * 0.01;
    return std::abs(difference) <= (percent <= 1.0 ? 1.0 : percent);
}

double sumOfLines(const ExtractedInvoiceData& data) {
    double sum = 0;
    for (const auto& line : data.lines) sum += line.amount;
    return sum;
}

// Splits at '-' at most twice, leaving out empty pieces; an empty piece does
// not use up a split.
std::vector<std::string_view> splitDateParts(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t index = 0;
    for (; index < text.size(); ++index) {
        if (text[index] != '-') continue;
        const bool appended = index > start;
        if (appended) pieces.push_back(text.substr(start, index - start));
        start = index + 1;
        // Stopping after the second piece leaves the rest whole: "1-2-3-2026" gives "1", "2" and
        // "3-2026", and parseInteger then rejects the last.
        if (appended && pieces.size() == 2) break;
    }
    if (start < text.size()) pieces.push_back(text.substr(start));
    return pieces;
}

// A base-10 integer: an optional sign, then one or more ASCII digits.
std::optional<std::int64_t> parseInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // One sign is already gone here, so a second one, a space or a letter ends the parse.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Read as unsigned because the magnitude of INT64_MIN, 2^63, is one more than INT64_MAX;
    // digits beyond 64 bits make from_chars report an error.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    constexpr auto limit = static_cast<std::uint64_t>(INT64_MAX);
    if (negative) {
        if (magnitude > limit + 1) return std::nullopt;
        // 2^63 has no positive int64_t to negate, so INT64_MIN is returned directly.
        return magnitude == limit + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

}  // namespace

bool isValidInvoiceDate(const std::optional<std::string>& text) {
    if (!text) return false;
    // "1-2-2026" has eight characters and fails here, although its numbers are in range.
    if (graphemeCount(*text) != 10) return false;
    const auto pieces = splitDateParts(*text);
    if (pieces.size() != 3) return false;
    const auto day = parseInteger(pieces[0]);
    const auto month = parseInteger(pieces[1]);
    const auto year = parseInteger(pieces[2]);
    if (!day || !month || !year) return false;
    return *day >= 1 && *day <= 31 && *month >= 1 && *month <= 12 && *year >= 2000 && *year <= 2099;
}

bool isKnownCurrency(std::string_view text) {
    const auto upper = uppercased(text);
    return std::find(knownCurrencyCodes.begin(), knownCurrencyCodes.end(), upper) !=
           knownCurrencyCodes.end();
}

double linesTotalConsistency(const ExtractedInvoiceData& data, TotalAmountSource source) {
    if (!data.totalAmountCents || *data.totalAmountCents < 1) return 0.0;
    // A total summed from the lines agrees with them by construction, so comparing the two would
    // prove nothing.
    if (source == TotalAmountSource::derivedFromLines) return 0.6;
    const double total = static_cast<double>(*data.totalAmountCents) / 100.0;
    const bool hasLines = !data.lines.empty();
    const double lines = sumOfLines(data);
    // Covers lines that already include VAT: lines of 121.00 against a total of 121.00. Lines
    // without VAT fall through to the check below, where 100.00 plus 21.00 VAT also reaches
    // 121.00.
    if (hasLines && lines > 0 && withinTolerance(total - lines, total)) return 1.0;
    if (data.vatBreakdown.empty()) return hasLines ? 0.0 : 0.6;
    double vat = 0;
    for (const auto& item : data.vatBreakdown) vat += item.amount;
    const double net = hasLines ? lines : total - vat;
    return withinTolerance(total - (vat + net), total) ? 1.0 : 0.0;
}

double vatConsistency(const ExtractedInvoiceData& data) {
    if (data.vatBreakdown.empty()) return 0.8;
    bool everyRateKnown = true;
    bool someAmountOff = false;
    const double lines = sumOfLines(data);
    for (const auto& item : data.vatBreakdown) {
        if (!isKnownVatRate(item.rate)) everyRateKnown = false;
        if (!data.lines.empty() && item.rate > 0) {
            const double expected = item.rate / 100.0 * lines;
            // With lines of 100.00 and a rate of 21, 21.00 is expected and 1.05 allowed: 21.50
            // fits, 23.00 does not. The 0.10 floor governs expected amounts below 2.00.
            const double tolerance = std::max(0.1, 0.05 * std::abs(expected));
            if (std::abs(item.amount - expected) > tolerance) someAmountOff = true;
        }
    }
    if (!everyRateKnown) return 0.4;
    return someAmountOff ? 0.7 : 1.0;
}

double businessValidationScore(const ExtractedInvoiceData& data) {
    // A full invoice without lines or VAT items scores five times 1.0, then 0.6 and 0.8: 6.4 / 7,
    // about 0.91. Clearing isInvoice takes off 0.7, giving about 0.81.
    double sum = 0;
    sum += data.isInvoice ? 1.0 : 0.3;
    sum += data.senderCompany && !trimmingSpaces(*data.senderCompany).empty() ? 1.0 : 0.0;
    sum += isValidInvoiceDate(data.invoiceDate) ? 1.0 : 0.0;
    sum += isKnownCurrency(data.currency) ? 1.0 : 0.0;
    sum += data.totalAmountCents && *data.totalAmountCents > 0 ? 1.0 : 0.0;
    sum += linesTotalConsistency(data, data._totalSource);
    sum += vatConsistency(data);
    return sum / 7.0;
}

double calculateConfidence(double ocrConfidence, const ExtractedInvoiceData& data) {
    double confidence = 0.4 * ocrConfidence + 0.6 * businessValidationScore(data);
    // The clamp matters when ocrConfidence lies outside 0 to 1. A NaN passes through both steps
    // unchanged, and the pipeline's threshold test rejects it.
    confidence = std::min(confidence, 1.0);
    if (confidence < 0) confidence = 0;
    return confidence;
}

}  // namespace brevanto::ExtractionScoring

