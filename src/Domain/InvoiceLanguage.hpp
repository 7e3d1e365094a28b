#pragma once
// The language an invoice is written in and its document title.
#include <optional>
#include <string_view>

namespace brevanto {

struct InvoiceDocumentTitle {
    // "Factuur" / "Credit factuur" when the language text starts with "nl" in
    // any letter case (nl, NL, nl-NL), otherwise "Invoice" / "Credit note".
    static std::string_view title(bool isCreditNote, std::string_view language);
};

struct InvoiceTemplateLanguage {
    // "nl" or "en": the customer's language when it is exactly "nl" or "en";
    // else a non-empty country code ("NL" in any case gives "nl", any other
    // "en"); else the organisation's default ("en" gives "en", anything else
    // or none "nl").
    static std::string_view resolve(std::optional<std::string_view> customerLanguage,
                                    std::optional<std::string_view> customerCountry,
                                    std::optional<std::string_view> organizationDefaultLanguage);
};

}  // namespace brevanto
