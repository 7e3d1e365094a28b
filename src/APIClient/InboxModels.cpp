/*
 * Ties each inbox record to its JSON keys and turns category codes into Dutch screen labels. Each
 * codingFields() hands out one table pairing members with key names; plain members are entered as
 * required, std::optional ones as optional. A record that holds other records, such as the
 * submission with its result, names just the outer member, and the inner type has a table of its
 * own. The label functions build no text: they return views of fixed labels or of the code they
 * were given.
 */
#include "APIClient/InboxModels.hpp"

namespace brevanto {

const CodingFields<NativeMiraboRule>& NativeMiraboRule::codingFields() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference; C++ runs this initialisation once even when threads arrive together. The compiler
    // checks the member pointers but not the key texts, so renaming a member leaves its JSON key
    // unchanged.
    static const CodingFields<NativeMiraboRule> fields{
        field::required<&NativeMiraboRule::id>("id"),
        field::required<&NativeMiraboRule::senderEmailPattern>("senderEmailPattern"),
        field::optional<&NativeMiraboRule::subjectPattern>("subjectPattern"),
        field::required<&NativeMiraboRule::suggestedCategory>("suggestedCategory"),
        field::required<&NativeMiraboRule::isSkip>("isSkip"),
        field::required<&NativeMiraboRule::matchCount>("matchCount"),
    };
    return fields;
}

const CodingFields<NativeMiraboSettings>& NativeMiraboSettings::codingFields() {
    static const CodingFields<NativeMiraboSettings> fields{
        field::required<&NativeMiraboSettings::folderZakelijk>("folderZakelijk"),
        field::required<&NativeMiraboSettings::folderPrive>("folderPrive"),
        field::required<&NativeMiraboSettings::folderGemengd>("folderGemengd"),
        field::required<&NativeMiraboSettings::rules>("rules"),
    };
    return fields;
}

const CodingFields<MiraboUploadResponse>& MiraboUploadResponse::codingFields() {
    static const CodingFields<MiraboUploadResponse> fields{
        field::required<&MiraboUploadResponse::ids>("ids"),
    };
    return fields;
}

// amount stands on its own: nothing here derives it from quantity times unitPrice, and either of
// those may be absent.
const CodingFields<ExtractionLineItemDTO>& ExtractionLineItemDTO::codingFields() {
    static const CodingFields<ExtractionLineItemDTO> fields{
        field::required<&ExtractionLineItemDTO::description>("description"),
        field::optional<&ExtractionLineItemDTO::quantity>("quantity"),
        field::optional<&ExtractionLineItemDTO::unitPrice>("unitPrice"),
        field::required<&ExtractionLineItemDTO::amount>("amount"),
    };
    return fields;
}

const CodingFields<ExtractionVatItemDTO>& ExtractionVatItemDTO::codingFields() {
    static const CodingFields<ExtractionVatItemDTO> fields{
        field::required<&ExtractionVatItemDTO::rate>("rate"),
        field::required<&ExtractionVatItemDTO::amount>("amount"),
    };
    return fields;
}

// Units differ inside this record: a total of 121.00 euros is held as totalAmountCents 12100,
// while a line amount of the same size is 121.0.
const CodingFields<ExtractionResultDTO>& ExtractionResultDTO::codingFields() {
    static const CodingFields<ExtractionResultDTO> fields{
        field::required<&ExtractionResultDTO::isInvoice>("isInvoice"),
        field::optional<&ExtractionResultDTO::senderCompany>("senderCompany"),
        field::optional<&ExtractionResultDTO::senderAddress>("senderAddress"),
        field::optional<&ExtractionResultDTO::senderCountry>("senderCountry"),
        field::optional<&ExtractionResultDTO::senderVatNumber>("senderVatNumber"),
        field::optional<&ExtractionResultDTO::senderKvkNumber>("senderKvkNumber"),
        field::optional<&ExtractionResultDTO::totalAmountCents>("totalAmountCents"),
        field::required<&ExtractionResultDTO::currency>("currency"),
        field::optional<&ExtractionResultDTO::invoiceDate>("invoiceDate"),
        field::optional<&ExtractionResultDTO::invoiceNumber>("invoiceNumber"),
        field::required<&ExtractionResultDTO::lines>("lines"),
        field::required<&ExtractionResultDTO::vatBreakdown>("vatBreakdown"),
    };
    return fields;
}

const CodingFields<ExtractionSubmissionDTO>& ExtractionSubmissionDTO::codingFields() {
    static const CodingFields<ExtractionSubmissionDTO> fields{
        field::required<&ExtractionSubmissionDTO::source>("source"),
        field::required<&ExtractionSubmissionDTO::confidence>("confidence"),
        field::optional<&ExtractionSubmissionDTO::modelVersion>("modelVersion"),
        field::required<&ExtractionSubmissionDTO::result>("result"),
    };
    return fields;
}

// fallback has three states, true, false and absent, so an absent value is not the same answer as
// false.
const CodingFields<ExtractionSubmissionResponse>& ExtractionSubmissionResponse::codingFields() {
    static const CodingFields<ExtractionSubmissionResponse> fields{
        field::required<&ExtractionSubmissionResponse::accepted>("accepted"),
        field::required<&ExtractionSubmissionResponse::source>("source"),
        field::optional<&ExtractionSubmissionResponse::fallback>("fallback"),
    };
    return fields;
}


namespace InboxTexts {

// Codes match exactly, case included. An unknown code comes back as the same view, so that result
// lives no longer than the caller's text; the three known labels are literals and last for the
// whole program.
std::string_view categoryLabel(std::string_view code) noexcept {
    if (code == "zakelijk") return "Zakelijk";
    if (code == "prive") return "Privé";
    if (code == "gemengd") return "Gemengd";
    return code;
}

// isSkip wins over the category: a skip rule with "prive" still shows the skip label. For an
// unknown category the view points into rule.suggestedCategory, so the rule must outlive the label
// and stay unmodified while it is used.
std::string_view ruleLabel(const NativeMiraboRule& rule) noexcept {
    return rule.isSkip ? skipLabel : categoryLabel(rule.suggestedCategory);
}

}  // namespace InboxTexts

}  // namespace brevanto
