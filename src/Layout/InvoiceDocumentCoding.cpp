/*
 * Defines the JSON key tables of the five content structs, one codingFields() each. Every entry
 * binds a pointer to a member to its key; plain members are entered as required, std::optional
 * members as optional. The compiler does not notice a member without an entry, so additions to the
 * structs must be carried over here by hand.
 */
#include "Layout/InvoiceDocumentCoding.hpp"

namespace brevanto {

using namespace field;

// The key is a separate string: renaming a member forces an edit of the pointer, but the key must
// stay as it is for existing JSON to keep matching.
const CodingFields<OrganizationSnapshot>& OrganizationSnapshot::codingFields() {
    using T = OrganizationSnapshot;
    // Built on the first call and shared by all later ones. C++ makes this initialisation
    // thread-safe, and the returned reference outlives the call because the table is static.
    static const CodingFields<T> fields{
        required<&T::name>("name"),
        optional<&T::address>("address"),
        optional<&T::street>("street"),
        optional<&T::houseNumber>("houseNumber"),
        optional<&T::postcode>("postcode"),
        optional<&T::city>("city"),
        optional<&T::country>("country"),
        optional<&T::phone>("phone"),
        optional<&T::email>("email"),
        optional<&T::vatNumber>("vatNumber"),
        optional<&T::kvkNumber>("kvkNumber"),
        optional<&T::iban>("iban"),
        optional<&T::bic>("bic"),
    };
    return fields;
}

// The address keys match those of the organisation, but the name is stored under "companyName",
// not "name".
const CodingFields<CustomerSnapshot>& CustomerSnapshot::codingFields() {
    using T = CustomerSnapshot;
    static const CodingFields<T> fields{
        required<&T::companyName>("companyName"),
        optional<&T::street>("street"),
        optional<&T::houseNumber>("houseNumber"),
        optional<&T::postcode>("postcode"),
        optional<&T::city>("city"),
        optional<&T::country>("country"),
        optional<&T::vatNumber>("vatNumber"),
    };
    return fields;
}

// No entry is required, in line with the struct, whose members are all optional.
const CodingFields<ContactSnapshot>& ContactSnapshot::codingFields() {
    using T = ContactSnapshot;
    static const CodingFields<T> fields{
        optional<&T::firstName>("firstName"),
        optional<&T::lastName>("lastName"),
        optional<&T::email>("email"),
        optional<&T::phone>("phone"),
    };
    return fields;
}

// Integers go under keys that carry their unit, such as "unitPriceCents". Changing a member's
// scale without changing its key would alter the meaning of stored numbers.
const CodingFields<InvoiceLineItem>& InvoiceLineItem::codingFields() {
    using T = InvoiceLineItem;
    static const CodingFields<T> fields{
        required<&T::id>("id"),
        required<&T::sortOrder>("sortOrder"),
        required<&T::description>("description"),
        optional<&T::quantityHundredths>("quantityHundredths"),
        optional<&T::unit>("unit"),
        optional<&T::hoursHundredths>("hoursHundredths"),
        optional<&T::unitPriceCents>("unitPriceCents"),
        optional<&T::discountAmountCents>("discountAmountCents"),
        required<&T::vatRate>("vatRate"),
        optional<&T::vatTreatmentOverride>("vatTreatmentOverride"),
        required<&T::subtotalExVatCents>("subtotalExVatCents"),
        required<&T::vatAmountCents>("vatAmountCents"),
        required<&T::totalIncVatCents>("totalIncVatCents"),
        optional<&T::section>("section"),
    };
    return fields;
}

// The snapshots and line items take one key each here; their inner keys are in the tables above.
// The reverse-charge note is left out on purpose, as the struct explains, so do not add it for
// completeness.
const CodingFields<InvoiceContent>& InvoiceContent::codingFields() {
    using T = InvoiceContent;
    static const CodingFields<T> fields{
        optional<&T::organizationSnapshot>("organizationSnapshot"),
        optional<&T::customerSnapshot>("customerSnapshot"),
        optional<&T::contactSnapshot>("contactSnapshot"),
        required<&T::lineItems>("lineItems"),
        optional<&T::paymentInstructions>("paymentInstructions"),
        optional<&T::footerText>("footerText"),
        optional<&T::title>("title"),
        optional<&T::introText>("introText"),
        optional<&T::notesExternal>("notesExternal"),
        optional<&T::invoiceNumber>("invoiceNumber"),
        optional<&T::issueDate>("issueDate"),
        optional<&T::dueDate>("dueDate"),
        optional<&T::referenceNumber>("referenceNumber"),
        optional<&T::projectDescription>("projectDescription"),
        optional<&T::freeText>("freeText"),
        optional<&T::vatTreatment>("vatTreatment"),
        optional<&T::paymentTermsDays>("paymentTermsDays"),
    };
    return fields;
}

}  // namespace brevanto
