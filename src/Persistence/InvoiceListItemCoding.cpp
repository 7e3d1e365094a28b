// The JSON form of InvoiceListItem; apart from the row binding, as the JSON
// coding tables and the record binding cannot share a file.
#include "Persistence/InvoiceListItem.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

const CodingFields<InvoiceListItem>& InvoiceListItem::codingFields() {
    static const CodingFields<InvoiceListItem> fields{
        field::required<&InvoiceListItem::id>("id"),
        field::optional<&InvoiceListItem::invoiceNumber>("invoiceNumber"),
        field::optional<&InvoiceListItem::localDraftNumber>("localDraftNumber"),
        field::required<&InvoiceListItem::status>("status"),
        field::required<&InvoiceListItem::issueDate>("issueDate"),
        field::optional<&InvoiceListItem::dueDate>("dueDate"),
        field::required<&InvoiceListItem::totalCents>("totalCents"),
        field::required<&InvoiceListItem::syncState>("syncState"),
        field::optional<&InvoiceListItem::customerName>("customerName"),
    };
    return fields;
}

}  // namespace brevanto
