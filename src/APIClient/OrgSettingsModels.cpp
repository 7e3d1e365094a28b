/*
 * Maps the organisation settings to and from JSON, with one table for the full record that comes
 * back and one for the partial update that goes out. The two look alike but are not copies: they
 * differ in some keys and in how the clearable members are listed. Each table is built on first
 * use and shared afterwards. A setting that can be both read and changed therefore needs a line in
 * both tables, besides its member in both structs.
 */
#include "APIClient/OrgSettingsModels.hpp"


namespace brevanto {

// Only the two identifiers are required. The rest stay empty optionals when absent, which lets a
// screen tell a missing setting from one set to false, 0 or an empty string. The members that a
// patch can clear are plain optionals here, as reading needs no separate state for "leave
// unchanged".
const CodingFields<NativeOrgSettings>& NativeOrgSettings::codingFields() {
    static const CodingFields<NativeOrgSettings> fields{
        field::required<&NativeOrgSettings::id>("id"),
        field::required<&NativeOrgSettings::organizationId>("organizationId"),
        field::optional<&NativeOrgSettings::orgName>("orgName"),
        field::optional<&NativeOrgSettings::addressStreet>("addressStreet"),
        field::optional<&NativeOrgSettings::addressPostal>("addressPostal"),
        field::optional<&NativeOrgSettings::addressCity>("addressCity"),
        field::optional<&NativeOrgSettings::orgPhone>("orgPhone"),
        field::optional<&NativeOrgSettings::orgEmail>("orgEmail"),
        field::optional<&NativeOrgSettings::kvkNumber>("kvkNumber"),
        field::optional<&NativeOrgSettings::vatNumber>("vatNumber"),
        field::optional<&NativeOrgSettings::iban>("iban"),
        field::optional<&NativeOrgSettings::bic>("bic"),
        field::optional<&NativeOrgSettings::invoicePrefix>("invoicePrefix"),
        field::optional<&NativeOrgSettings::invoiceTemplate>("invoiceTemplate"),
        field::optional<&NativeOrgSettings::invoiceSeqNum>("invoiceSeqNum"),
        field::optional<&NativeOrgSettings::invoiceSeqPadding>("invoiceSeqPadding"),
        field::optional<&NativeOrgSettings::paymentTermsDays>("paymentTermsDays"),
        field::optional<&NativeOrgSettings::defaultHourlyRate>("defaultHourlyRate"),
        field::optional<&NativeOrgSettings::vatRateDefault>("vatRateDefault"),
        field::optional<&NativeOrgSettings::footerText>("footerText"),
        field::optional<&NativeOrgSettings::verlegdNote>("verlegdNote"),
        field::optional<&NativeOrgSettings::dateFormat>("dateFormat"),
        field::optional<&NativeOrgSettings::defaultLanguage>("defaultLanguage"),
        field::optional<&NativeOrgSettings::googleFontsEnabled>("googleFontsEnabled"),
        field::optional<&NativeOrgSettings::updatedAt>("updatedAt"),
        field::optional<&NativeOrgSettings::emailProvider>("emailProvider"),
        field::optional<&NativeOrgSettings::emailProviderFallback>("emailProviderFallback"),
        field::optional<&NativeOrgSettings::replyToEmail>("replyToEmail"),
        field::optional<&NativeOrgSettings::googleConnected>("googleConnected"),
        field::optional<&NativeOrgSettings::miraboScanEnabled>("miraboScanEnabled"),
        field::optional<&NativeOrgSettings::portalLinkEnabled>("portalLinkEnabled"),
        field::optional<&NativeOrgSettings::idealEnabledDefault>("idealEnabledDefault"),
        field::optional<&NativeOrgSettings::invoiceEmailStyle>("invoiceEmailStyle"),
        field::optional<&NativeOrgSettings::portalShowLogo>("portalShowLogo"),
        field::optional<&NativeOrgSettings::portalShowOrgName>("portalShowOrgName"),
    };
    return fields;
}

// The patch has no id, organizationId, updatedAt or googleConnected, so those cannot be changed
// through it. It does have currency, numberFormat and timezone, which NativeOrgSettings lacks;
// after an update, the record that comes back does not show those three.
const CodingFields<OrgSettingsPatch>& OrgSettingsPatch::codingFields() {
    // The kind of each line must fit its member: field::patch goes with the Patch members, which
    // can be left out, set or written as null, and field::optional with the plain ones, which have
    // no null to send. A patch with only paymentTermsDays set to 14 is written as
    // {"paymentTermsDays":14}. The lines follow the order of the members in the struct, which
    // designated initialisers must follow too.
    static const CodingFields<OrgSettingsPatch> fields{
        field::optional<&OrgSettingsPatch::orgName>("orgName"),
        field::optional<&OrgSettingsPatch::addressStreet>("addressStreet"),
        field::optional<&OrgSettingsPatch::addressPostal>("addressPostal"),
        field::optional<&OrgSettingsPatch::addressCity>("addressCity"),
        field::optional<&OrgSettingsPatch::orgPhone>("orgPhone"),
        field::optional<&OrgSettingsPatch::orgEmail>("orgEmail"),
        field::optional<&OrgSettingsPatch::kvkNumber>("kvkNumber"),
        field::optional<&OrgSettingsPatch::vatNumber>("vatNumber"),
        field::optional<&OrgSettingsPatch::iban>("iban"),
        field::optional<&OrgSettingsPatch::bic>("bic"),
        field::optional<&OrgSettingsPatch::invoicePrefix>("invoicePrefix"),
        field::optional<&OrgSettingsPatch::invoiceTemplate>("invoiceTemplate"),
        field::optional<&OrgSettingsPatch::invoiceSeqNum>("invoiceSeqNum"),
        field::optional<&OrgSettingsPatch::invoiceSeqPadding>("invoiceSeqPadding"),
        field::optional<&OrgSettingsPatch::paymentTermsDays>("paymentTermsDays"),
        field::patch<&OrgSettingsPatch::defaultHourlyRate>("defaultHourlyRate"),
        field::optional<&OrgSettingsPatch::vatRateDefault>("vatRateDefault"),
        field::optional<&OrgSettingsPatch::footerText>("footerText"),
        field::optional<&OrgSettingsPatch::verlegdNote>("verlegdNote"),
        field::optional<&OrgSettingsPatch::dateFormat>("dateFormat"),
        field::optional<&OrgSettingsPatch::defaultLanguage>("defaultLanguage"),
        field::optional<&OrgSettingsPatch::currency>("currency"),
        field::optional<&OrgSettingsPatch::numberFormat>("numberFormat"),
        field::optional<&OrgSettingsPatch::timezone>("timezone"),
        field::optional<&OrgSettingsPatch::emailProvider>("emailProvider"),
        field::patch<&OrgSettingsPatch::emailProviderFallback>("emailProviderFallback"),
        field::patch<&OrgSettingsPatch::replyToEmail>("replyToEmail"),
        field::optional<&OrgSettingsPatch::miraboScanEnabled>("miraboScanEnabled"),
        field::optional<&OrgSettingsPatch::googleFontsEnabled>("googleFontsEnabled"),
        field::optional<&OrgSettingsPatch::portalLinkEnabled>("portalLinkEnabled"),
        field::optional<&OrgSettingsPatch::idealEnabledDefault>("idealEnabledDefault"),
        field::optional<&OrgSettingsPatch::invoiceEmailStyle>("invoiceEmailStyle"),
        field::optional<&OrgSettingsPatch::portalShowLogo>("portalShowLogo"),
        field::optional<&OrgSettingsPatch::portalShowOrgName>("portalShowOrgName"),
    };
    return fields;
}

// Compares with a freshly built patch through the defaulted operator==, so a member added later is
// counted without a change here, provided it starts out absent. An optional that holds false or ""
// differs from an empty one: OrgSettingsPatch{.portalShowLogo = false} is not empty and still has
// something to send.
bool OrgSettingsPatch::isEmpty() const { return *this == OrgSettingsPatch{}; }

}  // namespace brevanto
