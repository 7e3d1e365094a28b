/*
 * Describes customers and their contact persons as tables that pair a JSON key with a struct
 * member and a presence. The tables also feed payloadKeys(), which reports the keys in the order
 * written here. Both records carry an optional syncState, which therefore shows up in that listing
 * as well.
 */
#include "Sync/CustomerPayloads.hpp"

namespace brevanto {

const CodingFields<CustomerPayload>& CustomerPayload::codingFields() {
    using R = CustomerPayload;
    // There is no entry for "language": undeclaredFor() in Sync/EntityPayloads.cpp supplies that
    // key. Declaring it here as well would make it appear both in payloadKeys() and in
    // undeclaredTableKeys() for a customer.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::companyName>("companyName"),
        field::optional<&R::vatNumber>("vatNumber"),
        field::optional<&R::kvkNumber>("kvkNumber"),
        field::optional<&R::street>("street"),
        field::optional<&R::houseNumber>("houseNumber"),
        field::optional<&R::postcode>("postcode"),
        field::optional<&R::city>("city"),
        field::optional<&R::country>("country"),
        field::optional<&R::contactType>("contactType"),
        field::optional<&R::vatRateOverride>("vatRateOverride"),
        field::optional<&R::paymentTermsOverride>("paymentTermsOverride"),
        field::optional<&R::idealEnabled>("idealEnabled"),
        field::optional<&R::portalLinkEnabled>("portalLinkEnabled"),
        field::optional<&R::defaultEmailBody>("defaultEmailBody"),
        field::optional<&R::billingEmail>("billingEmail"),
        field::optional<&R::knownIban>("knownIban"),
        field::optional<&R::defaultHourlyRate>("defaultHourlyRate"),
        field::optional<&R::emailTemplateId>("emailTemplateId"),
        field::optional<&R::archived>("archived"),
        field::optional<&R::avatarUrl>("avatarUrl"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::syncState>("syncState"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

const CodingFields<ContactPersonPayload>& ContactPersonPayload::codingFields() {
    using R = ContactPersonPayload;
    // Unlike a customer, a contact person has no organizationId and no updatedAt; contactId is its
    // required link to the customer. Code that handles both records cannot count on those two keys
    // being there.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::contactId>("contactId"),
        field::required<&R::name>("name"),
        field::optional<&R::email>("email"),
        field::optional<&R::phone>("phone"),
        field::optional<&R::isPrimary>("isPrimary"),
        field::optional<&R::isInvoiceContact>("isInvoiceContact"),
        field::optional<&R::avatarUrl>("avatarUrl"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::syncState>("syncState"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
        field::optional<&R::deletedAt>("deletedAt"),
    };
    return fields;
}

}  // namespace brevanto
