/*
 * Chooses between Dutch and English for the title and the template, returning views of string
 * literals, which stay valid throughout the run.
 */
#include "Domain/InvoiceLanguage.hpp"

namespace brevanto {

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `lower` must already be in lower case.
bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(text[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view InvoiceDocumentTitle::title(bool isCreditNote, std::string_view language) {
    const bool dutch = language.size() >= 2 && equalsIgnoringAsciiCase(language.substr(0, 2), "nl");
    if (dutch) return isCreditNote ? "Credit factuur" : "Factuur";
    return isCreditNote ? "Credit note" : "Invoice";
}

std::string_view InvoiceTemplateLanguage::resolve(std::optional<std::string_view> customerLanguage,
                                                  std::optional<std::string_view> customerCountry,
                                                  std::optional<std::string_view> organizationDefaultLanguage) {
    // The match is exact: "NL" or "nl-NL" decides nothing here and leaves the choice to the
    // country.
    if (customerLanguage == "nl") return "nl";
    if (customerLanguage == "en") return "en";
    if (customerCountry && !customerCountry->empty()) {
        // A non-empty country ends the search: "BE" gives "en" even when the organisation's
        // default is "nl".
        return equalsIgnoringAsciiCase(*customerCountry, "nl") ? "nl" : "en";
    }
    if (organizationDefaultLanguage == "en") return "en";
    return "nl";
}

}  // namespace brevanto
