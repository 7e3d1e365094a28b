#pragma once

// Payload of an organisation's settings.
//
// Each record is the typed schema of one JSON object; it decodes and encodes with
// decodeJSON / encodeJSON (Sync/JSONCoding.hpp): keys are the field names, required
// fields must be present and not null, a missing or null optional is absent and is
// left out when encoding, nothing gets a default, undeclared keys are ignored.
// Dates and moments are carried as the texts they came as.

#include <cstdint>
#include <optional>
#include <string>

#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"

namespace brevanto {

// The settings of one organisation (entity type orgSettings, table org_settings).
// Apart from id, organizationId and revision every field is optional, and none is
// filled in by decoding: the readers apply their own fallbacks. `defaultHourlyRate`
// is in euro cents, `vatRateDefault` a whole percentage. The keys emailProvider,
// emailProviderFallback, replyToEmail, miraboScanEnabled and googleFontsEnabled
// reach the table but are not declared here.
struct OrgSettingsPayload {
    std::string id;
    std::string organizationId;
    std::optional<std::string> orgName;
    std::optional<std::string> vatNumber;
    std::optional<std::string> kvkNumber;
    std::optional<std::string> addressStreet;
    std::optional<std::string> addressCity;
    std::optional<std::string> addressPostal;
    std::optional<std::string> orgPhone;
    std::optional<std::string> orgEmail;
    std::optional<std::string> primaryColor;
    std::optional<std::string> accentColor;
    std::optional<std::string> fontFamily;
    std::optional<std::string> logoPath;
    std::optional<std::string> logoPdfPath;
    std::optional<std::string> headingFontName;
    std::optional<std::string> bodyFontName;
    std::optional<std::string> invoicePrefix;
    std::optional<std::int64_t> invoiceSeqNum;
    std::optional<std::string> invoiceTemplate;
    std::optional<std::int64_t> invoiceSeqPadding;
    std::optional<std::string> bic;
    std::optional<std::string> iban;
    std::optional<std::int64_t> vatRateDefault;
    std::optional<std::int64_t> paymentTermsDays;
    std::optional<std::int64_t> defaultHourlyRate;
    std::optional<std::string> footerText;
    std::optional<std::string> verlegdNote;
    std::optional<std::string> defaultLanguage;
    std::optional<std::string> dateFormat;
    std::optional<std::string> currency;
    std::optional<std::string> numberFormat;
    std::optional<std::string> timezone;
    std::optional<bool> portalLinkEnabled;
    std::optional<bool> idealEnabledDefault;
    std::optional<std::string> invoiceEmailStyle;
    std::optional<bool> portalShowLogo;
    std::optional<bool> portalShowOrgName;
    std::optional<std::string> updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<OrgSettingsPayload>& codingFields();
};

}  // namespace brevanto
