#pragma once
// How the send sheet composes its first message: the default recipient, the
// templates it offers for a kind of e-mail, the language of the message, which
// template it starts with and the texts used when the organisation has none.
#include <optional>
#include <string>
#include <vector>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"
#include "Screens/Invoices/EmailVariables.hpp"

namespace brevanto::email {

// The invoice's own address when it has a non-empty one, else the customer's
// billing address when present (even empty), else empty.
std::string defaultRecipient(const std::optional<DraftInvoiceRecord>& invoice,
                             const std::optional<CustomerRecord>& customer);

// The templates of the mode's type, in their order; all of them when none
// has that type.
std::vector<EmailTemplateRecord> offeredTemplates(const std::vector<EmailTemplateRecord>& all, const SendMode& mode);

// The invoice's layout template (none without an invoice).
std::optional<InvoiceTemplateRecord> layoutTemplateFor(const std::optional<DraftInvoiceRecord>& invoice,
                                                       const std::optional<CustomerRecord>& customer,
                                                       const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                       const std::optional<OrgSettingsRecord>& settings);

// The layout template's language when it has one, else "nl" or "en" from the
// customer and the organisation.
std::string messageLanguage(const std::optional<InvoiceTemplateRecord>& layoutTemplate,
                            const std::optional<CustomerRecord>& customer,
                            const std::optional<OrgSettingsRecord>& settings);

// The first of: the customer's template, the layout template's e-mail
// template, the first of the message language, the first default, the first.
// Nothing only for an empty list.
std::optional<EmailTemplateRecord> chooseTemplate(const std::vector<EmailTemplateRecord>& offered,
                                                  const std::optional<DraftInvoiceRecord>& invoice,
                                                  const std::optional<CustomerRecord>& customer,
                                                  const std::vector<InvoiceTemplateRecord>& invoiceTemplates,
                                                  const std::optional<OrgSettingsRecord>& settings);

// "Beste <company>,\n\nHierbij ontvang je de factuur.\n\nMet vriendelijke groet"
// ("klant" without a customer).
std::string defaultBody(const std::optional<CustomerRecord>& customer);

// The picker's label: the name, with " (standaard)" for a default template.
std::string templateLabel(const EmailTemplateRecord& emailTemplate);

}  // namespace brevanto::email
