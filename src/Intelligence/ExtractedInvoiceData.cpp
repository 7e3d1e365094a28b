/*
 * Holds the tables that tie the members of the extraction records to their JSON names. There is
 * one table per record type, and the records nest: a submission holds the invoice data, which
 * holds the line and VAT items. A std::optional member is listed as optional and a plain one as
 * required, so a change to a member's type has to be matched here.
 */
#include "Intelligence/ExtractedInvoiceData.hpp"

namespace brevanto {

using Data = ExtractedInvoiceData;

const CodingFields<Data::LineItem>& Data::LineItem::codingFields() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this first construction safe between threads.
    static const CodingFields<LineItem> fields{
        field::required<&LineItem::description>("description"),
        field::optional<&LineItem::quantity>("quantity"),
        field::optional<&LineItem::unitPrice>("unitPrice"),
        field::required<&LineItem::amount>("amount"),
    };
    return fields;
}

const CodingFields<Data::VatItem>& Data::VatItem::codingFields() {
    static const CodingFields<VatItem> fields{
        field::required<&VatItem::rate>("rate"),
        field::required<&VatItem::amount>("amount"),
    };
    return fields;
}

const CodingFields<Data>& Data::codingFields() {
    // A new member of the record is not coded until it gets an entry here.
    static const CodingFields<Data> fields{
        field::required<&Data::isInvoice>("isInvoice"),
        field::optional<&Data::senderCompany>("senderCompany"),
        field::optional<&Data::senderAddress>("senderAddress"),
        field::optional<&Data::senderCountry>("senderCountry"),
        field::optional<&Data::senderVatNumber>("senderVatNumber"),
        field::optional<&Data::senderKvkNumber>("senderKvkNumber"),
        field::optional<&Data::totalAmountCents>("totalAmountCents"),
        field::required<&Data::currency>("currency"),
        field::optional<&Data::invoiceDate>("invoiceDate"),
        field::optional<&Data::invoiceNumber>("invoiceNumber"),
        field::required<&Data::lines>("lines"),
        field::required<&Data::vatBreakdown>("vatBreakdown"),
    };
    return fields;
}

const CodingFields<ExtractionSubmission>& ExtractionSubmission::codingFields() {
    using S = ExtractionSubmission;
    static const CodingFields<S> fields{
        field::required<&S::source>("source"),
        field::required<&S::confidence>("confidence"),
        field::optional<&S::modelVersion>("modelVersion"),
        field::required<&S::result>("result"),
    };
    return fields;
}

}  // namespace brevanto
