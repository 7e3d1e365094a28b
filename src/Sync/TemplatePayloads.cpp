/*
 * Holds the JSON key tables of four record kinds: invoice templates, e-mail templates,
 * organisation variables and notifications. Each codingFields() builds its table on the first call
 * and returns that same table from then on. All four require id, createdAt and revision and mark
 * serverModifiedAt as optional. The rest differs per kind, so check both the key and the marking
 * before copying a row from one table to another.
 */
#include "Sync/TemplatePayloads.hpp"

namespace brevanto {

const CodingFields<InvoiceTemplatePayload>& InvoiceTemplatePayload::codingFields() {
    using R = InvoiceTemplatePayload;
    // The organisation's key is orgId here but organizationId in the three tables below. Evening
    // them out would change the key on the wire, not just a name in the code.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::orgId>("orgId"),
        field::required<&R::name>("name"),
        field::optional<&R::config>("config"),
        field::optional<&R::defaultFor>("defaultFor"),
        field::optional<&R::language>("language"),
        field::optional<&R::emailTemplateId>("emailTemplateId"),
        field::optional<&R::isDefaultForNew>("isDefaultForNew"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    return fields;
}

const CodingFields<EmailTemplatePayload>& EmailTemplatePayload::codingFields() {
    using R = EmailTemplatePayload;
    // Besides the identifiers, timestamps and revision, only name is required. Subject and body
    // are both optional, so code that reads this record must allow for a template without either.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::name>("name"),
        field::optional<&R::type>("type"),
        field::optional<&R::language>("language"),
        field::optional<&R::subject>("subject"),
        field::optional<&R::body>("body"),
        field::optional<&R::isDefault>("isDefault"),
        field::optional<&R::invoiceTemplateId>("invoiceTemplateId"),
        field::optional<&R::style>("style"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    return fields;
}

const CodingFields<OrgVariablePayload>& OrgVariablePayload::codingFields() {
    using R = OrgVariablePayload;
    // key is required, while label, kind and defaultValue are optional. A variable can therefore
    // arrive with a key and no default value.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::required<&R::key>("key"),
        field::optional<&R::label>("label"),
        field::optional<&R::kind>("kind"),
        field::optional<&R::defaultValue>("defaultValue"),
        field::optional<&R::description>("description"),
        field::optional<&R::groupName>("groupName"),
        field::optional<&R::isBuiltin>("isBuiltin"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    return fields;
}

const CodingFields<AppNotificationPayload>& AppNotificationPayload::codingFields() {
    using R = AppNotificationPayload;
    // Has no updatedAt, unlike the three tables above, so revision is the one required field here
    // that can tell versions apart. kind is required, though it is optional for organisation
    // variables.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::optional<&R::userId>("userId"),
        field::required<&R::kind>("kind"),
        field::required<&R::title>("title"),
        field::optional<&R::body>("body"),
        field::optional<&R::link>("link"),
        field::optional<&R::readAt>("readAt"),
        field::required<&R::createdAt>("createdAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    return fields;
}

}  // namespace brevanto
