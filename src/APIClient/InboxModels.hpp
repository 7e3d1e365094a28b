#pragma once

// The inbox assistant's records: its folder patterns with the rules it learned
// ("api/native/v1/mirabo/settings"), the reply to a document upload, and the
// on-device reading of a document that is sent to the server with the reply to it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

// A rule the assistant learned; identified by id.
struct NativeMiraboRule {
    std::string id{};
    std::string senderEmailPattern{};
    std::optional<std::string> subjectPattern{};
    std::string suggestedCategory{};  // "zakelijk", "prive", "gemengd" or another code
    bool isSkip = false;
    std::int64_t matchCount = 0;

    [[nodiscard]] const std::string& identity() const noexcept { return id; }

    static const CodingFields<NativeMiraboRule>& codingFields();
    friend bool operator==(const NativeMiraboRule&, const NativeMiraboRule&) = default;
};

// The reply of the settings read. The update body names the folders
// "miraboFolderZakelijk" etc. (UpdateMiraboSettingsBody); this record reads them
// back as "folderZakelijk" etc.
struct NativeMiraboSettings {
    std::string folderZakelijk{};
    std::string folderPrive{};
    std::string folderGemengd{};
    std::vector<NativeMiraboRule> rules{};

    static const CodingFields<NativeMiraboSettings>& codingFields();
    friend bool operator==(const NativeMiraboSettings&, const NativeMiraboSettings&) = default;
};

// The reply of a document upload: the incoming invoices it created, in the server's order.
struct MiraboUploadResponse {
    std::vector<std::string> ids{};

    static const CodingFields<MiraboUploadResponse>& codingFields();
    friend bool operator==(const MiraboUploadResponse&, const MiraboUploadResponse&) = default;
};

// One line of a document read on the device; amounts in decimal euros.
struct ExtractionLineItemDTO {
    std::string description{};
    std::optional<double> quantity{};
    std::optional<double> unitPrice{};
    double amount = 0;

    static const CodingFields<ExtractionLineItemDTO>& codingFields();
    friend bool operator==(const ExtractionLineItemDTO&, const ExtractionLineItemDTO&) = default;
};

// VAT at one rate; rate in per cent, amount in decimal euros.
struct ExtractionVatItemDTO {
    double rate = 0;
    double amount = 0;

    static const CodingFields<ExtractionVatItemDTO>& codingFields();
    friend bool operator==(const ExtractionVatItemDTO&, const ExtractionVatItemDTO&) = default;
};

// The extracted data of one document, in field order. The total travels in cents;
// lines and VAT items are always written, as empty arrays when there are none.
struct ExtractionResultDTO {
    bool isInvoice = false;
    std::optional<std::string> senderCompany{};
    std::optional<std::string> senderAddress{};
    std::optional<std::string> senderCountry{};
    std::optional<std::string> senderVatNumber{};
    std::optional<std::string> senderKvkNumber{};
    std::optional<std::int64_t> totalAmountCents{};
    std::string currency{};
    std::optional<std::string> invoiceDate{};
    std::optional<std::string> invoiceNumber{};
    std::vector<ExtractionLineItemDTO> lines{};
    std::vector<ExtractionVatItemDTO> vatBreakdown{};

    static const CodingFields<ExtractionResultDTO>& codingFields();
    friend bool operator==(const ExtractionResultDTO&, const ExtractionResultDTO&) = default;
};

// The body of a submitted reading. Encoding throws JSONEncodingError for a
// non-finite confidence or amount (the extraction never produces one).
struct ExtractionSubmissionDTO {
    static constexpr std::string_view deviceSource = "device-fm";
    static constexpr std::string_view serverSource = "server-claude";

    std::string source{};  // deviceSource or serverSource
    double confidence = 0;
    std::optional<std::string> modelVersion{};
    ExtractionResultDTO result{};

    static const CodingFields<ExtractionSubmissionDTO>& codingFields();
    friend bool operator==(const ExtractionSubmissionDTO&, const ExtractionSubmissionDTO&) = default;
};

struct ExtractionSubmissionResponse {
    bool accepted = false;
    std::string source{};
    std::optional<bool> fallback{};

    static const CodingFields<ExtractionSubmissionResponse>& codingFields();
    friend bool operator==(const ExtractionSubmissionResponse&,
                           const ExtractionSubmissionResponse&) = default;
};

namespace InboxTexts {

inline constexpr std::string_view skipLabel = "Negeren";
inline constexpr std::string_view learnedRulesTitle = "Geleerde regels";
inline constexpr std::string_view noRulesText = "Nog geen patronen geleerd";
inline constexpr std::string_view folderVariablesText =
    "Beschikbare variabelen: {jaar}, {kwartaal}, {maand}, {maandnaam}, {weeknummer}, {periode}";

// "Zakelijk", "Privé" or "Gemengd" for the three category codes; any other code as it comes.
[[nodiscard]] std::string_view categoryLabel(std::string_view code) noexcept;
// What the settings screen shows for a rule: "Negeren" for a skip rule, else its category.
[[nodiscard]] std::string_view ruleLabel(const NativeMiraboRule& rule) noexcept;

}  // namespace InboxTexts

}  // namespace brevanto
