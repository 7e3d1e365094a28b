#pragma once
// Records of the local database: The organisation: layout templates, settings, text variables and e-mail templates.
// org_settings declares its fields in another order than its columns.
// One field per column (column = field name in snake case); optional exactly
// where the column allows NULL. Dates, moments, enumerations and JSON stay text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "Persistence/RecordBinding.hpp"

namespace brevanto {

struct InvoiceTemplateRecord {
    std::string id;
    std::string orgId;
    std::string name;
    std::optional<std::string> config;
    std::optional<std::string> defaultFor;
    std::optional<std::string> language;
    std::optional<std::string> emailTemplateId;
    std::optional<bool> isDefaultForNew;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "invoice_template";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &InvoiceTemplateRecord::id),
            field("orgId", &InvoiceTemplateRecord::orgId),
            field("name", &InvoiceTemplateRecord::name),
            field("config", &InvoiceTemplateRecord::config),
            field("defaultFor", &InvoiceTemplateRecord::defaultFor),
            field("language", &InvoiceTemplateRecord::language),
            field("emailTemplateId", &InvoiceTemplateRecord::emailTemplateId),
            field("isDefaultForNew", &InvoiceTemplateRecord::isDefaultForNew),
            field("createdAt", &InvoiceTemplateRecord::createdAt),
            field("updatedAt", &InvoiceTemplateRecord::updatedAt),
            field("revision", &InvoiceTemplateRecord::revision),
            field("syncState", &InvoiceTemplateRecord::syncState),
            field("serverModifiedAt", &InvoiceTemplateRecord::serverModifiedAt),
        };
    }

    static InvoiceTemplateRecord fromRow(const Row& row) { return decodeRecord<InvoiceTemplateRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const InvoiceTemplateRecord&) const = default;
};

struct OrgSettingsRecord {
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
    std::optional<std::string> emailProvider;
    std::optional<std::string> emailProviderFallback;
    std::optional<std::string> replyToEmail;
    std::optional<bool> miraboScanEnabled;
    std::optional<bool> googleFontsEnabled;
    std::optional<bool> portalLinkEnabled;
    std::optional<bool> idealEnabledDefault;
    std::optional<std::string> invoiceEmailStyle;
    std::optional<bool> portalShowLogo;
    std::optional<bool> portalShowOrgName;
    std::optional<std::string> updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "org_settings";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &OrgSettingsRecord::id),
            field("organizationId", &OrgSettingsRecord::organizationId),
            field("orgName", &OrgSettingsRecord::orgName),
            field("vatNumber", &OrgSettingsRecord::vatNumber),
            field("kvkNumber", &OrgSettingsRecord::kvkNumber),
            field("addressStreet", &OrgSettingsRecord::addressStreet),
            field("addressCity", &OrgSettingsRecord::addressCity),
            field("addressPostal", &OrgSettingsRecord::addressPostal),
            field("orgPhone", &OrgSettingsRecord::orgPhone),
            field("orgEmail", &OrgSettingsRecord::orgEmail),
            field("primaryColor", &OrgSettingsRecord::primaryColor),
            field("accentColor", &OrgSettingsRecord::accentColor),
            field("fontFamily", &OrgSettingsRecord::fontFamily),
            field("logoPath", &OrgSettingsRecord::logoPath),
            field("logoPdfPath", &OrgSettingsRecord::logoPdfPath),
            field("headingFontName", &OrgSettingsRecord::headingFontName),
            field("bodyFontName", &OrgSettingsRecord::bodyFontName),
            field("invoicePrefix", &OrgSettingsRecord::invoicePrefix),
            field("invoiceSeqNum", &OrgSettingsRecord::invoiceSeqNum),
            field("invoiceTemplate", &OrgSettingsRecord::invoiceTemplate),
            field("invoiceSeqPadding", &OrgSettingsRecord::invoiceSeqPadding),
            field("bic", &OrgSettingsRecord::bic),
            field("iban", &OrgSettingsRecord::iban),
            field("vatRateDefault", &OrgSettingsRecord::vatRateDefault),
            field("paymentTermsDays", &OrgSettingsRecord::paymentTermsDays),
            field("defaultHourlyRate", &OrgSettingsRecord::defaultHourlyRate),
            field("footerText", &OrgSettingsRecord::footerText),
            field("verlegdNote", &OrgSettingsRecord::verlegdNote),
            field("defaultLanguage", &OrgSettingsRecord::defaultLanguage),
            field("dateFormat", &OrgSettingsRecord::dateFormat),
            field("currency", &OrgSettingsRecord::currency),
            field("numberFormat", &OrgSettingsRecord::numberFormat),
            field("timezone", &OrgSettingsRecord::timezone),
            field("emailProvider", &OrgSettingsRecord::emailProvider),
            field("emailProviderFallback", &OrgSettingsRecord::emailProviderFallback),
            field("replyToEmail", &OrgSettingsRecord::replyToEmail),
            field("miraboScanEnabled", &OrgSettingsRecord::miraboScanEnabled),
            field("googleFontsEnabled", &OrgSettingsRecord::googleFontsEnabled),
            field("portalLinkEnabled", &OrgSettingsRecord::portalLinkEnabled),
            field("idealEnabledDefault", &OrgSettingsRecord::idealEnabledDefault),
            field("invoiceEmailStyle", &OrgSettingsRecord::invoiceEmailStyle),
            field("portalShowLogo", &OrgSettingsRecord::portalShowLogo),
            field("portalShowOrgName", &OrgSettingsRecord::portalShowOrgName),
            field("updatedAt", &OrgSettingsRecord::updatedAt),
            field("revision", &OrgSettingsRecord::revision),
            field("syncState", &OrgSettingsRecord::syncState),
            field("serverModifiedAt", &OrgSettingsRecord::serverModifiedAt),
        };
    }

    static OrgSettingsRecord fromRow(const Row& row) { return decodeRecord<OrgSettingsRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const OrgSettingsRecord&) const = default;
};

struct OrgVariableRecord {
    std::string id;
    std::string organizationId;
    std::string key;
    std::optional<std::string> label;
    std::optional<std::string> kind;
    std::optional<std::string> defaultValue;
    std::optional<std::string> description;
    std::optional<std::string> groupName;
    std::optional<bool> isBuiltin;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "org_variable";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &OrgVariableRecord::id),
            field("organizationId", &OrgVariableRecord::organizationId),
            field("key", &OrgVariableRecord::key),
            field("label", &OrgVariableRecord::label),
            field("kind", &OrgVariableRecord::kind),
            field("defaultValue", &OrgVariableRecord::defaultValue),
            field("description", &OrgVariableRecord::description),
            field("groupName", &OrgVariableRecord::groupName),
            field("isBuiltin", &OrgVariableRecord::isBuiltin),
            field("createdAt", &OrgVariableRecord::createdAt),
            field("updatedAt", &OrgVariableRecord::updatedAt),
            field("revision", &OrgVariableRecord::revision),
            field("syncState", &OrgVariableRecord::syncState),
            field("serverModifiedAt", &OrgVariableRecord::serverModifiedAt),
        };
    }

    static OrgVariableRecord fromRow(const Row& row) { return decodeRecord<OrgVariableRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const OrgVariableRecord&) const = default;
};

struct EmailTemplateRecord {
    std::string id;
    std::string organizationId;
    std::string name;
    std::optional<std::string> type;
    std::optional<std::string> language;
    std::optional<std::string> subject;
    std::optional<std::string> body;
    std::optional<bool> isDefault;
    std::optional<std::string> invoiceTemplateId;
    std::optional<std::string> style;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "email_template";
    static constexpr auto recordFields() {
        return std::tuple{
            field("id", &EmailTemplateRecord::id),
            field("organizationId", &EmailTemplateRecord::organizationId),
            field("name", &EmailTemplateRecord::name),
            field("type", &EmailTemplateRecord::type),
            field("language", &EmailTemplateRecord::language),
            field("subject", &EmailTemplateRecord::subject),
            field("body", &EmailTemplateRecord::body),
            field("isDefault", &EmailTemplateRecord::isDefault),
            field("invoiceTemplateId", &EmailTemplateRecord::invoiceTemplateId),
            field("style", &EmailTemplateRecord::style),
            field("createdAt", &EmailTemplateRecord::createdAt),
            field("updatedAt", &EmailTemplateRecord::updatedAt),
            field("revision", &EmailTemplateRecord::revision),
            field("syncState", &EmailTemplateRecord::syncState),
            field("serverModifiedAt", &EmailTemplateRecord::serverModifiedAt),
        };
    }

    static EmailTemplateRecord fromRow(const Row& row) { return decodeRecord<EmailTemplateRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const EmailTemplateRecord&) const = default;
};

}  // namespace brevanto
