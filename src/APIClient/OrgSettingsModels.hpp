#pragma once

// The organisation's settings as the server's feature interface holds them
// (GET/PATCH "api/native/v1/org-settings"), and the partial update that the
// settings screens send.
//
// NativeOrgSettings is only decoded (and can be written back for tests and logs);
// OrgSettingsPatch is only encoded. A patch starts empty ("{}") and carries only
// what the user changed: a plain member is left out or set; the three clearable
// members (defaultHourlyRate, emailProviderFallback, replyToEmail) can also be
// written as null, which clears the server's value. An empty string is a value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct NativeOrgSettings {
    std::string id{};
    std::string organizationId{};
    std::optional<std::string> orgName{};
    std::optional<std::string> addressStreet{};
    std::optional<std::string> addressPostal{};
    std::optional<std::string> addressCity{};
    std::optional<std::string> orgPhone{};
    std::optional<std::string> orgEmail{};
    std::optional<std::string> kvkNumber{};
    std::optional<std::string> vatNumber{};
    std::optional<std::string> iban{};
    std::optional<std::string> bic{};
    std::optional<std::string> invoicePrefix{};
    std::optional<std::string> invoiceTemplate{};
    std::optional<std::int64_t> invoiceSeqNum{};
    std::optional<std::int64_t> invoiceSeqPadding{};
    std::optional<std::int64_t> paymentTermsDays{};
    std::optional<std::int64_t> defaultHourlyRate{};  // cents
    std::optional<std::int64_t> vatRateDefault{};     // whole percent
    std::optional<std::string> footerText{};
    std::optional<std::string> verlegdNote{};
    std::optional<std::string> dateFormat{};
    std::optional<std::string> defaultLanguage{};
    std::optional<bool> googleFontsEnabled{};
    std::optional<std::string> updatedAt{};
    std::optional<std::string> emailProvider{};
    std::optional<std::string> emailProviderFallback{};
    std::optional<std::string> replyToEmail{};
    std::optional<bool> googleConnected{};
    std::optional<bool> miraboScanEnabled{};
    std::optional<bool> portalLinkEnabled{};
    std::optional<bool> idealEnabledDefault{};
    std::optional<std::string> invoiceEmailStyle{};
    std::optional<bool> portalShowLogo{};
    std::optional<bool> portalShowOrgName{};

    static const CodingFields<NativeOrgSettings>& codingFields();
    friend bool operator==(const NativeOrgSettings&, const NativeOrgSettings&) = default;
};

// Built empty (every member absent) and then set member by member, or with
// designated initialisers in table order: OrgSettingsPatch{.miraboScanEnabled = false}.
struct OrgSettingsPatch {
    std::optional<std::string> orgName{};
    std::optional<std::string> addressStreet{};
    std::optional<std::string> addressPostal{};
    std::optional<std::string> addressCity{};
    std::optional<std::string> orgPhone{};
    std::optional<std::string> orgEmail{};
    std::optional<std::string> kvkNumber{};
    std::optional<std::string> vatNumber{};
    std::optional<std::string> iban{};
    std::optional<std::string> bic{};
    std::optional<std::string> invoicePrefix{};
    std::optional<std::string> invoiceTemplate{};
    std::optional<std::int64_t> invoiceSeqNum{};
    std::optional<std::int64_t> invoiceSeqPadding{};
    std::optional<std::int64_t> paymentTermsDays{};
    Patch<std::int64_t> defaultHourlyRate{};  // cents; clearable
    std::optional<std::int64_t> vatRateDefault{};
    std::optional<std::string> footerText{};
    std::optional<std::string> verlegdNote{};
    std::optional<std::string> dateFormat{};
    std::optional<std::string> defaultLanguage{};
    std::optional<std::string> currency{};
    std::optional<std::string> numberFormat{};
    std::optional<std::string> timezone{};
    std::optional<std::string> emailProvider{};
    Patch<std::string> emailProviderFallback{};  // clearable
    Patch<std::string> replyToEmail{};           // clearable
    std::optional<bool> miraboScanEnabled{};
    std::optional<bool> googleFontsEnabled{};
    std::optional<bool> portalLinkEnabled{};
    std::optional<bool> idealEnabledDefault{};
    std::optional<std::string> invoiceEmailStyle{};
    std::optional<bool> portalShowLogo{};
    std::optional<bool> portalShowOrgName{};

    // True when no member is set; the screens make no call then.
    [[nodiscard]] bool isEmpty() const;

    static const CodingFields<OrgSettingsPatch>& codingFields();
    friend bool operator==(const OrgSettingsPatch&, const OrgSettingsPatch&) = default;
};

// The values the settings screens offer for the text and number settings, with
// their labels, and what they show for a setting the server does not carry.
namespace OrgSettingsValues {

struct Option {
    std::string_view value;
    std::string_view label;  // empty where the screens show the value itself
};

inline constexpr std::array<Option, 2> defaultLanguages{{{"nl", ""}, {"en", ""}}};
inline constexpr std::array<Option, 4> dateFormats{{
    {"nl", "Nederlands (31-12-2026)"},
    {"en-us", "Amerikaans (12/31/2026)"},
    {"en-gb", "Brits (31/12/2026)"},
    {"iso", "ISO (2026-12-31)"},
}};
inline constexpr std::array<Option, 2> numberFormats{{
    {"eu", "Europees (1.234,56)"},
    {"us", "Amerikaans (1,234.56)"},
}};
inline constexpr std::array<std::string_view, 9> currencies{"EUR", "USD", "GBP", "CHF", "NOK",
                                                            "SEK", "DKK", "AUD", "JPY"};
inline constexpr std::array<std::string_view, 7> timezones{
    "Europe/Amsterdam", "Europe/London",       "Europe/Berlin", "Europe/Paris",
    "America/New_York", "America/Los_Angeles", "UTC"};
inline constexpr std::array<std::string_view, 2> emailProviders{"resend", "gmail"};
inline constexpr std::array<std::string_view, 2> invoiceEmailStyles{"html_cta", "plain"};
inline constexpr std::array<std::int64_t, 4> invoiceSeqPaddings{2, 3, 4, 5};
inline constexpr std::array<std::int64_t, 3> vatRateDefaults{0, 9, 21};
inline constexpr std::array<std::int64_t, 5> paymentTermsDayOptions{7, 14, 30, 60, 90};

// Shown for an absent setting (the record itself fills in no default).
inline constexpr std::string_view shownDefaultLanguage = "nl";
inline constexpr std::string_view shownDateFormat = "nl";
inline constexpr std::string_view shownNumberFormat = "eu";
inline constexpr std::string_view shownCurrency = "EUR";
inline constexpr std::string_view shownTimezone = "Europe/Amsterdam";
inline constexpr std::string_view shownEmailProvider = "resend";
inline constexpr std::string_view shownInvoiceEmailStyle = "html_cta";
inline constexpr std::string_view shownInvoicePrefix = "BRV";
inline constexpr std::string_view shownInvoiceTemplate = "{PREFIX}-{YEAR}-{SEQ}";
inline constexpr std::int64_t shownInvoiceSeqNum = 0;
inline constexpr std::int64_t shownInvoiceSeqPadding = 4;
inline constexpr std::int64_t shownPaymentTermsDays = 30;
inline constexpr std::int64_t shownVatRateDefault = 21;

// The placeholders of an invoice-number pattern; a pattern must contain seqPlaceholder.
inline constexpr std::string_view prefixPlaceholder = "{PREFIX}";
inline constexpr std::string_view yearPlaceholder = "{YEAR}";
inline constexpr std::string_view seqPlaceholder = "{SEQ}";

// Texts of the settings screens that belong to these values.
inline constexpr std::string_view gmailNeedsGoogleText =
    "Gmail vereist een gekoppeld Google-account (zie Integraties).";
inline constexpr std::string_view invalidReplyToText = "Voer een geldig e-mailadres in.";
inline constexpr std::string_view templateNeedsSeqText = "Format moet {SEQ} bevatten.";
inline constexpr std::string_view seqNumberTooLowText = "Volgnummer moet een getal ≥ 1 zijn.";
inline constexpr std::string_view footerTextLabel = "Voettekst op factuur";
inline constexpr std::string_view googleFontsLabel = "Google Fonts inschakelen";
inline constexpr std::string_view miraboScanLabel = "Inbox scannen";
inline constexpr std::string_view miraboScanExplanation =
    "Mirabo scant je gekoppelde inbox elke 15 minuten op e-mails met PDF-bijlagen.";
inline constexpr std::string_view portalLinkLabel = "Klantportaal-link in e-mail";
inline constexpr std::string_view idealDefaultLabel = "Online betalen standaard aan";

// The label of an offered value, or the value itself when it has none or is not offered.
template <std::size_t N>
constexpr std::string_view labelFor(const std::array<Option, N>& options, std::string_view value) {
    for (const auto& option : options) {
        if (option.value == value) return option.label.empty() ? option.value : option.label;
    }
    return value;
}

}  // namespace OrgSettingsValues

}  // namespace brevanto
