/*
 * Binds the settings record to its JSON object by pairing struct members with key texts in one
 * table. Decoding and encoding both work from that table, so a key is spelled in a single place
 * for both directions. The table is built on first use and then shared by all callers.
 */
#include "Sync/OrgSettingsPayload.hpp"

namespace brevanto {

const CodingFields<OrgSettingsPayload>& OrgSettingsPayload::codingFields() {
    using R = OrgSettingsPayload;
    // The compiler checks the member pointers but not the key texts, so a misspelled key still
    // builds and would leave its optional field absent. Required entries match the plain members
    // and optional entries the std::optional ones. For example, an object holding just id,
    // organizationId and revision 3 decodes with the other fields absent, while one without
    // revision is rejected instead of keeping the struct's initial 0.
    static const CodingFields<R> fields{
        field::required<&R::id>("id"),
        field::required<&R::organizationId>("organizationId"),
        field::optional<&R::orgName>("orgName"),
        field::optional<&R::vatNumber>("vatNumber"),
        field::optional<&R::kvkNumber>("kvkNumber"),
        field::optional<&R::addressStreet>("addressStreet"),
        field::optional<&R::addressCity>("addressCity"),
        field::optional<&R::addressPostal>("addressPostal"),
        field::optional<&R::orgPhone>("orgPhone"),
        field::optional<&R::orgEmail>("orgEmail"),
        field::optional<&R::primaryColor>("primaryColor"),
        field::optional<&R::accentColor>("accentColor"),
        field::optional<&R::fontFamily>("fontFamily"),
        field::optional<&R::logoPath>("logoPath"),
        field::optional<&R::logoPdfPath>("logoPdfPath"),
        field::optional<&R::headingFontName>("headingFontName"),
        field::optional<&R::bodyFontName>("bodyFontName"),
        field::optional<&R::invoicePrefix>("invoicePrefix"),
        field::optional<&R::invoiceSeqNum>("invoiceSeqNum"),
        field::optional<&R::invoiceTemplate>("invoiceTemplate"),
        field::optional<&R::invoiceSeqPadding>("invoiceSeqPadding"),
        field::optional<&R::bic>("bic"),
        field::optional<&R::iban>("iban"),
        field::optional<&R::vatRateDefault>("vatRateDefault"),
        field::optional<&R::paymentTermsDays>("paymentTermsDays"),
        field::optional<&R::defaultHourlyRate>("defaultHourlyRate"),
        field::optional<&R::footerText>("footerText"),
        field::optional<&R::verlegdNote>("verlegdNote"),
        field::optional<&R::defaultLanguage>("defaultLanguage"),
        field::optional<&R::dateFormat>("dateFormat"),
        field::optional<&R::currency>("currency"),
        field::optional<&R::numberFormat>("numberFormat"),
        field::optional<&R::timezone>("timezone"),
        field::optional<&R::portalLinkEnabled>("portalLinkEnabled"),
        field::optional<&R::idealEnabledDefault>("idealEnabledDefault"),
        field::optional<&R::invoiceEmailStyle>("invoiceEmailStyle"),
        field::optional<&R::portalShowLogo>("portalShowLogo"),
        field::optional<&R::portalShowOrgName>("portalShowOrgName"),
        field::optional<&R::updatedAt>("updatedAt"),
        field::required<&R::revision>("revision"),
        field::optional<&R::serverModifiedAt>("serverModifiedAt"),
    };
    // The static outlives the call, so returning a reference is sound and repeated calls yield the
    // same table.
    return fields;
}

}  // namespace brevanto
