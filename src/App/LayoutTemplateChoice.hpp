#pragma once
// Which of the organisation's layout templates lays out an invoice: the one
// the invoice names, else the default template for its kind ("factuur" or
// "creditnota") in the document language, else the first default for the kind.
#include <optional>
#include <string>
#include <vector>

#include "Persistence/CustomerRecords.hpp"
#include "Persistence/InvoiceRecords.hpp"
#include "Persistence/OrgRecords.hpp"

namespace brevanto {

// A credit note when it credits another invoice or is a standalone credit note.
bool isCreditNote(const DraftInvoiceRecord& invoice);
// "creditnota" or "factuur".
std::string invoiceDocumentKind(const DraftInvoiceRecord& invoice);

// Nothing when the invoice names no listed template and no template is the
// default for its kind. Comparisons are exact.
std::optional<InvoiceTemplateRecord> pickInvoiceTemplate(const DraftInvoiceRecord& invoice,
                                                         const std::optional<CustomerRecord>& customer,
                                                         const std::vector<InvoiceTemplateRecord>& templates,
                                                         const std::optional<OrgSettingsRecord>& settings);

}  // namespace brevanto
