/*
 * Derives the starting values of an invoice e-mail from records that the caller has already
 * loaded. The functions keep no state and do no reading of their own. chooseTemplate brings most
 * of them together: it finds the layout template, derives the message language from it and then
 * searches the offered templates in a fixed order of preference. The offered list is meant to come
 * from offeredTemplates, so the type of message is settled before customer, layout and language
 * are considered. The fallback texts are in Dutch whatever the message language is.
 */
#include "Screens/Invoices/SendComposing.hpp"

#include <algorithm>

#include "App/LayoutTemplateChoice.hpp"
#include "Domain/InvoiceLanguage.hpp"

namespace brevanto::email {

namespace {

// The result points into the given text and owns nothing, so the record it comes from must outlive
// its use.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

std::string defaultRecipient(const std::optional<DraftInvoiceRecord>& invoice,
                             const std::optional<CustomerRecord>& customer) {
    if (invoice && invoice->invoiceEmail && !invoice->invoiceEmail->empty()) return *invoice->invoiceEmail;
    if (customer && customer->billingEmail) return *customer->billingEmail;
    return {};
}

// A template without a type matches no mode and is offered only through the fallback. The
// comparison is exact, including case.
std::vector<EmailTemplateRecord> offeredTemplates(const std::vector<EmailTemplateRecord>& all, const SendMode& mode) {
    const std::string type = mode.templateType();
    std::vector<EmailTemplateRecord> offered;
    std::copy_if(all.begin(), all.end(), std::back_inserter(offered),
                 [&](const EmailTemplateRecord& t) { return t.type && *t.type == type; });
    // Falling back to the full list keeps the picker usable for an organisation that has templates
    // but none of this type.
    return offered.empty() ? all : offered;
}

std::optional<InvoiceTemplateRecord> layoutTemplateFor(const std::optional<DraftInvoiceRecord>& invoice,
                                                       const std::optional<CustomerRecord>& customer,
                                                       const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                       const std::optional<OrgSettingsRecord>& settings) {
    if (!invoice) return std::nullopt;
    return pickInvoiceTemplate(*invoice, customer, invoiceTemplates, settings);
}

std::string messageLanguage(const std::optional<InvoiceTemplateRecord>& layoutTemplate,
                            const std::optional<CustomerRecord>& customer,
                            const std::optional<OrgSettingsRecord>& settings) {
    if (layoutTemplate && layoutTemplate->language) return *layoutTemplate->language;
    // A missing customer or settings record is passed on as missing values, so the choice among
    // them is left to resolve. Its result is copied into a string of its own.
    return std::string(InvoiceTemplateLanguage::resolve(customer ? view(customer->language) : std::nullopt,
                                                        customer ? view(customer->country) : std::nullopt,
                                                        settings ? view(settings->defaultLanguage) : std::nullopt));
}

std::optional<EmailTemplateRecord> chooseTemplate(const std::vector<EmailTemplateRecord>& offered,
                                                  const std::optional<DraftInvoiceRecord>& invoice,
                                                  const std::optional<CustomerRecord>& customer,
                                                  const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                  const std::optional<OrgSettingsRecord>& settings) {
    if (offered.empty()) return std::nullopt;
    // Searches in list order, so among several matches the earliest wins, and returns a copy.
    auto first = [&](auto matches) -> std::optional<EmailTemplateRecord> {
        const auto found = std::find_if(offered.begin(), offered.end(), matches);
        if (found == offered.end()) return std::nullopt;
        return *found;
    };
    // An id that is not among the offered templates gives nothing, and the search moves on to the
    // next preference. A customer whose template is of another type than the message thus gets the
    // layout's template or a later choice, not the one of the wrong type.
    auto withId = [&](const std::optional<std::string>& id) -> std::optional<EmailTemplateRecord> {
        if (!id) return std::nullopt;
        return first([&](const EmailTemplateRecord& t) { return t.id == *id; });
    };
    const auto layout = layoutTemplateFor(invoice, customer, invoiceTemplates, settings);
    if (customer) {
        if (auto chosen = withId(customer->emailTemplateId)) return chosen;
    }
    if (layout) {
        if (auto chosen = withId(layout->emailTemplateId)) return chosen;
    }
    // Worked out only after both explicit links have failed, since they take precedence over
    // language. For a message in "en", an English template beats a default one in "nl".
    const std::string language = messageLanguage(layout, customer, settings);
    // A template without a language is skipped here, but can still be picked as the default or as
    // the first of the list.
    if (auto chosen = first([&](const EmailTemplateRecord& t) { return t.language && *t.language == language; }))
        return chosen;
    if (auto chosen = first([](const EmailTemplateRecord& t) { return t.isDefault.value_or(false); })) return chosen;
    return offered.front();
}

// A customer with an empty company name leaves the greeting without a name; "klant" stands in only
// when there is no customer record.
std::string defaultBody(const std::optional<CustomerRecord>& customer) {
    return "Beste " + (customer ? customer->companyName : std::string("klant")) +
           ",\n\nHierbij ontvang je de factuur.\n\nMet vriendelijke groet";
}

std::string templateLabel(const EmailTemplateRecord& emailTemplate) {
    return emailTemplate.name + (emailTemplate.isDefault.value_or(false) ? " (standaard)" : "");
}

}  // namespace brevanto::email
