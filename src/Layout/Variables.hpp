#pragma once
// Placeholders of template texts ("{{factuurnummer}}") and the formatting of
// the values printed on an invoice: amounts, rates, quantities, dates and the
// Dutch statutory collection costs. All functions are pure and thread-safe;
// formatters (ICU) are created per call.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Layout/InvoiceDocument.hpp"
#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

// ---- Value formatting ----

// cents / 100 in the currency style of the locale ("nl-NL" is read as "nl_NL"),
// two fraction digits; "EUR 12.50" style when the formatter gives nothing.
std::string formatMoney(std::int64_t cents, std::string_view locale, std::string_view currency);
// formatMoney in euros whatever the document's currency.
std::string formatEuroAmount(std::int64_t cents, std::string_view locale);
// The rate column: empty for no amount or 0; otherwise the amount in the
// same currency format as formatMoney, without decimals when whole.
std::string formatRate(std::optional<std::int64_t> cents, std::string_view locale, std::string_view currency);
// A quantity in hundredths for the quantity column: no decimals when whole,
// two otherwise, in the locale's notation (250 -> "2,50" in Dutch, "2.50" in English).
std::string formatQuantityHundredths(std::int64_t hundredths, std::string_view locale);

// "2026-06-01" as "01-06-2026" (default), "06/01/2026" ("en-us"), "01/06/2026"
// ("en-gb") or "2026-06-01" ("iso"). Unparseable text is returned unchanged.
std::string formatDocumentDate(std::string_view text, const std::optional<std::string>& formatCode);
// ISO 8601 with or without fraction (zone required), else "yyyy-MM-ddTHH:mm:ss"
// at UTC; a plain date reads as midnight UTC.
std::optional<TimePoint> parseLayoutDate(std::string_view text);
// parseLayoutDate cut back to midnight UTC of its UTC day.
std::optional<TimePoint> parseLayoutDay(std::string_view text);

// The Dutch statutory scale of extrajudicial collection costs (15 % with a
// minimum of 40 euros, then 10, 5, 1 and 0.5 %, at most 6775 euros), in cents.
std::int64_t statutoryCollectionCosts(std::int64_t cents);

// ---- Placeholders ----

// Placeholder (braces included) to printed text.
using VariableValues = std::map<std::string, std::string, std::less<>>;

// The values of "{{paginanummer}}" and "{{totaalpaginas}}" until the page is known.
inline constexpr std::string_view pageNumberMarker = "\xEE\x80\x81";  // U+E001
inline constexpr std::string_view pageCountMarker = "\xEE\x80\x82";   // U+E002

// The 65 placeholders buildVariableValues defines.
const std::vector<std::string_view>& knownVariableKeys();

// Every known placeholder's value for a document; "{{dagen_vervallen}}" counts
// to `today` (the Amsterdam calendar day of the clock when not given).
VariableValues buildVariableValues(const InvoiceDocument& document, CalendarDay today);
VariableValues buildVariableValues(const InvoiceDocument& document, const Clock& clock = SystemClock::shared());

// Replaces every "{{key}}" that has a value (key trimmed of spaces and tabs),
// leaves the others as written, then drops lines left as a bare label ("KVK:").
std::string substituteVariables(std::string_view text, const VariableValues& values);

// The page markers, then "{{paginanummer}}" and "{{totaalpaginas}}", replaced by
// the page number and count.
std::string applyPageNumbers(std::string_view text, std::int64_t pageNumber, std::int64_t pageCount);

}  // namespace brevanto
