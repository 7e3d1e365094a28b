#pragma once
// How plausible an extraction is: seven checks of single fields and of the
// arithmetic between total, lines and VAT, their mean, and the mix with the
// text-recognition confidence. Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "Intelligence/ExtractedInvoiceData.hpp"

namespace brevanto::ExtractionScoring {

// The mean of the seven component scores, 0 to 1.
double businessValidationScore(const ExtractedInvoiceData& data);

// "DD-MM-YYYY" with day 1-31, month 1-12 and year 2000-2099; not checked
// against the calendar (31-02-2026 passes).
bool isValidInvoiceDate(const std::optional<std::string>& text);

// The text upper-cased (not trimmed) is one of 26 known ISO 4217 codes.
bool isKnownCurrency(std::string_view text);

// 1.0 when the total agrees with the lines, or with lines plus VAT; 0.6 for a
// total derived from the lines or one with nothing to check it against; else 0.0.
double linesTotalConsistency(const ExtractedInvoiceData& data, TotalAmountSource source);

// 0.8 without VAT items, 0.4 when a rate is not 0, 9 or 21, 0.7 when an amount
// does not fit the lines, else 1.0.
double vatConsistency(const ExtractedInvoiceData& data);

// 0.4 x OCR confidence + 0.6 x businessValidationScore, kept within 0 to 1.
double calculateConfidence(double ocrConfidence, const ExtractedInvoiceData& data);

}  // namespace brevanto::ExtractionScoring
