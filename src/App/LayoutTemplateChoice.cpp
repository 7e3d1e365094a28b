/*
 * Chooses an invoice's template by falling through from the named id to the defaults of its kind.
 * The credit note test that sets the kind also sets the printed title in InvoicePreviewBuilder, so
 * a change to it affects both.
 */
#include "App/LayoutTemplateChoice.hpp"

#include "Domain/InvoiceLanguage.hpp"

namespace brevanto {

bool isCreditNote(const DraftInvoiceRecord& invoice) {
    return invoice.creditedInvoiceId.has_value() || invoice.isStandaloneCreditNote == true;
}

std::string invoiceDocumentKind(const DraftInvoiceRecord& invoice) {
    return isCreditNote(invoice) ? "creditnota" : "factuur";
}

std::optional<InvoiceTemplateRecord> pickInvoiceTemplate(const DraftInvoiceRecord& invoice,
                                                         const std::optional<CustomerRecord>& customer,
                                                         const std::vector<InvoiceTemplateRecord>& templates,
                                                         const std::optional<OrgSettingsRecord>& settings) {
    // An id that matches no listed template is not an error; the search goes on with the defaults.
    if (invoice.templateId)
        for (const auto& candidate : templates)
            if (candidate.id == *invoice.templateId) return candidate;

    const std::string kind = invoiceDocumentKind(invoice);
    auto view = [](const std::optional<std::string>& text) -> std::optional<std::string_view> {
        if (text) return std::string_view(*text);
        return std::nullopt;
    };
    const std::string_view language = InvoiceTemplateLanguage::resolve(
        customer ? view(customer->language) : std::nullopt, customer ? view(customer->country) : std::nullopt,
        settings ? view(settings->defaultLanguage) : std::nullopt);

    // Remembers the first default of the kind while the scan looks for a language match. With
    // defaults in "nl" and "de" and the language "en", "nl" is returned, so list order matters.
    const InvoiceTemplateRecord* first = nullptr;
    for (const auto& candidate : templates) {
        if (candidate.defaultFor != kind) continue;
        if (candidate.language == language) return candidate;
        if (!first) first = &candidate;
    }
    if (first) return *first;
    return std::nullopt;
}

}  // namespace brevanto
