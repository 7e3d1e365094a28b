/*
 * Lists, for each template and variable record, which JSON key belongs to which data member and
 * whether it is required, optional or a patch field. Each table is a static built on first use and
 * returned by reference, so its users share one copy. The update record also gets a test for
 * whether it holds any change, which works by comparison and not through its table.
 */
#include "APIClient/TemplateModels.hpp"

namespace brevanto {

// Only the ids, the name and the two moments are required, so readers must allow for a template
// without a type, subject or body.
const CodingFields<NativeEmailTemplate>& NativeEmailTemplate::codingFields() {
    static const CodingFields<NativeEmailTemplate> fields{
        field::required<&NativeEmailTemplate::id>("id"),
        field::required<&NativeEmailTemplate::organizationId>("organizationId"),
        field::required<&NativeEmailTemplate::name>("name"),
        field::optional<&NativeEmailTemplate::type>("type"),
        field::optional<&NativeEmailTemplate::language>("language"),
        field::optional<&NativeEmailTemplate::subject>("subject"),
        field::optional<&NativeEmailTemplate::body>("body"),
        field::optional<&NativeEmailTemplate::isDefault>("isDefault"),
        field::optional<&NativeEmailTemplate::invoiceTemplateId>("invoiceTemplateId"),
        field::optional<&NativeEmailTemplate::style>("style"),
        field::required<&NativeEmailTemplate::createdAt>("createdAt"),
        field::required<&NativeEmailTemplate::updatedAt>("updatedAt"),
    };
    return fields;
}

// No entry is required, as a patch names only what should change. The invoice template and the
// style use the patch kind instead of optional, so they follow different coding rules from the
// five fields above them; keep that in mind when moving a field between the kinds.
const CodingFields<EmailTemplatePatch>& EmailTemplatePatch::codingFields() {
    static const CodingFields<EmailTemplatePatch> fields{
        field::optional<&EmailTemplatePatch::name>("name"),
        field::optional<&EmailTemplatePatch::type>("type"),
        field::optional<&EmailTemplatePatch::language>("language"),
        field::optional<&EmailTemplatePatch::subject>("subject"),
        field::optional<&EmailTemplatePatch::body>("body"),
        field::patch<&EmailTemplatePatch::invoiceTemplateId>("invoiceTemplateId"),
        field::patch<&EmailTemplatePatch::style>("style"),
    };
    return fields;
}

// The text is required but the HTML is not, so a caller needs to be able to show the text alone.
const CodingFields<NativeEmailTemplatePreview>& NativeEmailTemplatePreview::codingFields() {
    static const CodingFields<NativeEmailTemplatePreview> fields{
        field::required<&NativeEmailTemplatePreview::text>("text"),
        field::optional<&NativeEmailTemplatePreview::html>("html"),
    };
    return fields;
}

const CodingFields<NativeBuiltinVar>& NativeBuiltinVar::codingFields() {
    static const CodingFields<NativeBuiltinVar> fields{
        field::required<&NativeBuiltinVar::key>("key"),
        field::required<&NativeBuiltinVar::label>("label"),
        field::required<&NativeBuiltinVar::sample>("sample"),
    };
    return fields;
}

// The rows are NativeBuiltinVar records, whose keys are listed in the table above.
const CodingFields<NativeBuiltinVarGroup>& NativeBuiltinVarGroup::codingFields() {
    static const CodingFields<NativeBuiltinVarGroup> fields{
        field::required<&NativeBuiltinVarGroup::category>("category"),
        field::required<&NativeBuiltinVarGroup::rows>("rows"),
    };
    return fields;
}


// Compares with a freshly made patch, so there is no list of fields to maintain here. Setting a
// name makes it false, even if that name equals the one the template already has.
bool EmailTemplatePatch::isEmpty() const { return *this == EmailTemplatePatch{}; }

}  // namespace brevanto
