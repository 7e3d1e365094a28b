/*
 * Ties the import result and the data statistics to their JSON keys, and turns their values into
 * Dutch display texts. Each record has a table pairing members with keys, and the outer tables
 * reach the inner records through members of those types, so one decode of the outer record fills
 * the whole tree. A required key must be present, while an optional one may be missing and leaves
 * its member without a value. The text functions work on records already decoded and keep no
 * state, so they can be called in any order.
 */
#include "APIClient/DataPrivacyModels.hpp"

#include <charconv>

#include <algorithm>
#include <cstdio>

namespace brevanto {

// The table is a function-local static: built on the first call, even when threads race for it,
// and shared by later calls. The reference stays good for the rest of the run, and the other
// codingFields methods here work the same way.
const CodingFields<NativeImportResult::Manifest>& NativeImportResult::Manifest::codingFields() {
    static const CodingFields<NativeImportResult::Manifest> fields{
        field::optional<&NativeImportResult::Manifest::orgName>("orgName"),
        field::optional<&NativeImportResult::Manifest::schemaVersion>("schemaVersion"),
        field::optional<&NativeImportResult::Manifest::appVersion>("appVersion"),
        field::optional<&NativeImportResult::Manifest::isEncrypted>("isEncrypted"),
    };
    return fields;
}

// All four texts are required, so a partial versions object fails to decode. A reply without
// version details has to leave out the whole object, which Outcome allows.
const CodingFields<NativeImportResult::Versions>& NativeImportResult::Versions::codingFields() {
    static const CodingFields<NativeImportResult::Versions> fields{
        field::required<&NativeImportResult::Versions::bundleApp>("bundleApp"),
        field::required<&NativeImportResult::Versions::runtimeApp>("runtimeApp"),
        field::required<&NativeImportResult::Versions::bundleSchema>("bundleSchema"),
        field::required<&NativeImportResult::Versions::runtimeSchema>("runtimeSchema"),
    };
    return fields;
}

// The warnings list is required even when there is nothing to warn about: the reply then needs
// "warnings":[], not a missing key.
const CodingFields<NativeImportResult::Outcome>& NativeImportResult::Outcome::codingFields() {
    static const CodingFields<NativeImportResult::Outcome> fields{
        field::required<&NativeImportResult::Outcome::rowsInserted>("rowsInserted"),
        field::required<&NativeImportResult::Outcome::assetsRestored>("assetsRestored"),
        field::required<&NativeImportResult::Outcome::warnings>("warnings"),
        field::optional<&NativeImportResult::Outcome::versions>("versions"),
    };
    return fields;
}

// Only ok is required, so {"ok":false} decodes with manifest and result both empty. Test each of
// them before reading it, whatever ok says.
const CodingFields<NativeImportResult>& NativeImportResult::codingFields() {
    static const CodingFields<NativeImportResult> fields{
        field::required<&NativeImportResult::ok>("ok"),
        field::optional<&NativeImportResult::manifest>("manifest"),
        field::optional<&NativeImportResult::result>("result"),
    };
    return fields;
}

// A category missing from the reply is a decoding error, not a silent 0. Adding a required member
// here therefore breaks decoding of replies that don't yet send its key.
const CodingFields<NativeDataStats::Storage::ByPrefix>& NativeDataStats::Storage::ByPrefix::codingFields() {
    static const CodingFields<NativeDataStats::Storage::ByPrefix> fields{
        field::required<&NativeDataStats::Storage::ByPrefix::mirabo>("mirabo"),
        field::required<&NativeDataStats::Storage::ByPrefix::invoices>("invoices"),
        field::required<&NativeDataStats::Storage::ByPrefix::logos>("logos"),
        field::required<&NativeDataStats::Storage::ByPrefix::fonts>("fonts"),
    };
    return fields;
}

const CodingFields<NativeDataStats::Storage>& NativeDataStats::Storage::codingFields() {
    static const CodingFields<NativeDataStats::Storage> fields{
        field::required<&NativeDataStats::Storage::total>("total"),
        field::required<&NativeDataStats::Storage::byPrefix>("byPrefix"),
    };
    return fields;
}

// The total is a key of its own and is not checked against the other three counts.
const CodingFields<NativeDataStats::Records>& NativeDataStats::Records::codingFields() {
    static const CodingFields<NativeDataStats::Records> fields{
        field::required<&NativeDataStats::Records::invoices>("invoices"),
        field::required<&NativeDataStats::Records::contacts>("contacts"),
        field::required<&NativeDataStats::Records::transactions>("transactions"),
        field::required<&NativeDataStats::Records::total>("total"),
    };
    return fields;
}

// Both halves are required, so a reply holding only storage gives no statistics at all.
const CodingFields<NativeDataStats>& NativeDataStats::codingFields() {
    static const CodingFields<NativeDataStats> fields{
        field::required<&NativeDataStats::storage>("storage"),
        field::required<&NativeDataStats::records>("records"),
    };
    return fields;
}


namespace DataTexts {

std::string formatBytes(std::int64_t bytes) {
    // Whole bytes need no decimals. Negative counts also end here, so -5 gives "-5 B".
    if (bytes <= 1023) return std::to_string(bytes) + " B";
    // One or two decimals with a point, whatever the process locale says
    // (to_chars never reads it).
    const auto fixed = [](double value, int decimals, std::string_view unit) {
        // Ample room: the largest 64-bit count comes to about 8.6 billion GB, 13 characters with
        // its decimals. That is why the error code of to_chars goes unread.
        char text[64];
        // to_chars writes no terminating zero, so the string has to be built from the start and
        // the returned end.
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
        return std::string(text, end) + " " + std::string(unit);
    };
    const double k = static_cast<double>(bytes) / 1024.0;
    if (k < 1024.0) return fixed(k, 1, "KB");
    const double m = k / 1024.0;
    if (m < 1024.0) return fixed(m, 1, "MB");
    // GB is the last step, so larger amounts just grow: 5 TB reads "5120.00 GB".
    return fixed(m / 1024.0, 2, "GB");
}

std::string importCountsLine(const NativeImportResult::Outcome& outcome) {
    return std::to_string(outcome.rowsInserted) + " rijen ingelezen, " +
           std::to_string(outcome.assetsRestored) + " bestanden hersteld.";
}

// Takes the versions themselves, so the caller must first check that Outcome::versions has a
// value. The texts are joined without being compared; equal versions still show an arrow.
std::string importVersionsLine(const NativeImportResult::Versions& versions) {
    return versions.bundleApp + " → " + versions.runtimeApp + ", schema " + versions.bundleSchema +
           " → " + versions.runtimeSchema;
}

// Counts the full list, not the part shownWarnings returns: with 25 warnings this says 25 while 20
// are listed.
std::string importWarningsLine(const NativeImportResult::Outcome& outcome) {
    return std::to_string(outcome.warnings.size()) + " waarschuwing(en)";
}

std::vector<std::string> shownWarnings(const NativeImportResult::Outcome& outcome) {
    // Keeps the end of the range inside the vector: 3 warnings give 3, 25 give 20, and none gives
    // an empty list.
    const auto count = std::min(outcome.warnings.size(), shownWarningLimit);
    // The cast makes the offset signed, as iterator arithmetic expects. The braces hold two
    // iterators, which aren't convertible to strings, so this copies the range rather than making
    // a two-element list.
    return {outcome.warnings.begin(), outcome.warnings.begin() + static_cast<std::ptrdiff_t>(count)};
}

}  // namespace DataTexts

}  // namespace brevanto
