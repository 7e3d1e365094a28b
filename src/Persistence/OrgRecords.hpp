/*
 * Describes four tables as plain structs, each listing its columns twice: as members and as
 * recordFields, a tuple that pairs a name with a member pointer. The struct methods are thin
 * forwards to the shared templates of RecordBinding, which turn a row into a record, a record into
 * name and value pairs, or write it through a connection. A new column therefore needs both a
 * member and a tuple entry. A member without an entry still compiles, and still counts in the
 * comparison.
 */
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

// One row of invoice_template. The organisation is called orgId here and organizationId in the
// other three structs, so code that works on several records by field name has to allow for both.
struct InvoiceTemplateRecord {
    std::string id;
    std::string orgId;
    std::string name;
    // Carried as unparsed text; nothing in this struct checks it. An empty optional (NULL) and an
    // empty string are different values, also to operator==.
    std::optional<std::string> config;
    std::optional<std::string> defaultFor;
    std::optional<std::string> language;
    // EmailTemplateRecord has an invoiceTemplateId that goes the other way. Nothing in these
    // structs ties the two together, so setting one leaves the other as it was.
    std::optional<std::string> emailTemplateId;
    // Three states: unset, false and true. Testing the optional itself only asks whether it is
    // set, so an optional holding false passes a bare if; use value_or or compare with true.
    std::optional<bool> isDefaultForNew;
    // Not optional, so a record built in code starts with an empty string here rather than with an
    // absent value.
    std::string createdAt;
    std::string updatedAt;
    // The initialiser matters: without it, a record declared without braces would hold an
    // indeterminate number.
    std::int64_t revision = 0;
    // Plain text without a default, so a new record holds an empty string until its builder fills
    // it in. The struct doesn't limit which texts are accepted.
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "invoice_template";
    // The entries differ in type (pointers to strings, to optionals, to an integer), hence a tuple
    // and not an array. revision and syncState are marked FieldSync::local; serverModifiedAt
    // stands beside them but is not. Keep that mark when entries are moved or copied.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &InvoiceTemplateRecord::id),
            recordField("orgId", &InvoiceTemplateRecord::orgId),
            recordField("name", &InvoiceTemplateRecord::name),
            recordField("config", &InvoiceTemplateRecord::config),
            recordField("defaultFor", &InvoiceTemplateRecord::defaultFor),
            recordField("language", &InvoiceTemplateRecord::language),
            recordField("emailTemplateId", &InvoiceTemplateRecord::emailTemplateId),
            recordField("isDefaultForNew", &InvoiceTemplateRecord::isDefaultForNew),
            recordField("createdAt", &InvoiceTemplateRecord::createdAt),
            recordField("updatedAt", &InvoiceTemplateRecord::updatedAt),
            recordField("revision", &InvoiceTemplateRecord::revision, FieldSync::local),
            recordField("syncState", &InvoiceTemplateRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &InvoiceTemplateRecord::serverModifiedAt),
        };
    }

    // The record type is named explicitly because a Row alone doesn't tell the compiler which
    // struct to decode into.
    static InvoiceTemplateRecord fromRow(const Row& row) { return decodeRecord<InvoiceTemplateRecord>(row); }
    // The pairs come in a vector, not a map, so finding one field by name takes a scan.
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    // The writing methods are const, so the struct is the same after a write as before it. A
    // caller that wants the row as stored has to read it again.
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    // Of the three writes only this one reports a result, passed on unchanged from updateRecord; a
    // caller that drops it loses that information.
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Compares every member, bookkeeping included: two templates with the same content but
    // revisions 3 and 4 are unequal.
    bool operator==(const InvoiceTemplateRecord&) const = default;
};

// One row of org_settings. Besides id, organizationId, revision and syncState every member is
// optional, so code that reads a setting has to decide what an absent one means. There is no
// createdAt, unlike in the other three structs.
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
    // The colours are free text; no notation is checked or converted here.
    std::optional<std::string> primaryColor;
    std::optional<std::string> accentColor;
    std::optional<std::string> fontFamily;
    // Two independent paths: either can be absent while the other is set, and the struct doesn't
    // fall back from one to the other.
    std::optional<std::string> logoPath;
    std::optional<std::string> logoPdfPath;
    std::optional<std::string> headingFontName;
    std::optional<std::string> bodyFontName;
    // The prefix, the sequence number and the padding are separate values; nothing here joins them
    // into an invoice number.
    std::optional<std::string> invoicePrefix;
    // Unset and 0 are different. Reading it with value_or(0) makes them look alike.
    std::optional<std::int64_t> invoiceSeqNum;
    std::optional<std::string> invoiceTemplate;
    std::optional<std::int64_t> invoiceSeqPadding;
    std::optional<std::string> bic;
    std::optional<std::string> iban;
    // An integer, so a fractional rate doesn't fit as such, and the type doesn't tell the unit.
    // Check the unit before calculating; the same goes for defaultHourlyRate.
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
    // These switches have no default in the struct. Unset is not the same as false, and the reader
    // chooses what it counts as.
    std::optional<bool> miraboScanEnabled;
    std::optional<bool> googleFontsEnabled;
    std::optional<bool> portalLinkEnabled;
    std::optional<bool> idealEnabledDefault;
    std::optional<std::string> invoiceEmailStyle;
    std::optional<bool> portalShowLogo;
    std::optional<bool> portalShowOrgName;
    // Optional here, while the other three structs hold updatedAt as a plain string; shared code
    // can't treat the two types alike.
    std::optional<std::string> updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "org_settings";
    // The name and the pointer of an entry must be changed together. Where two members share a
    // type, a mix-up such as "bic" with &OrgSettingsRecord::iban still compiles and would put one
    // value under the other's name.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &OrgSettingsRecord::id),
            recordField("organizationId", &OrgSettingsRecord::organizationId),
            recordField("orgName", &OrgSettingsRecord::orgName),
            recordField("vatNumber", &OrgSettingsRecord::vatNumber),
            recordField("kvkNumber", &OrgSettingsRecord::kvkNumber),
            recordField("addressStreet", &OrgSettingsRecord::addressStreet),
            recordField("addressCity", &OrgSettingsRecord::addressCity),
            recordField("addressPostal", &OrgSettingsRecord::addressPostal),
            recordField("orgPhone", &OrgSettingsRecord::orgPhone),
            recordField("orgEmail", &OrgSettingsRecord::orgEmail),
            recordField("primaryColor", &OrgSettingsRecord::primaryColor),
            recordField("accentColor", &OrgSettingsRecord::accentColor),
            recordField("fontFamily", &OrgSettingsRecord::fontFamily),
            recordField("logoPath", &OrgSettingsRecord::logoPath),
            recordField("logoPdfPath", &OrgSettingsRecord::logoPdfPath),
            recordField("headingFontName", &OrgSettingsRecord::headingFontName),
            recordField("bodyFontName", &OrgSettingsRecord::bodyFontName),
            recordField("invoicePrefix", &OrgSettingsRecord::invoicePrefix),
            recordField("invoiceSeqNum", &OrgSettingsRecord::invoiceSeqNum),
            recordField("invoiceTemplate", &OrgSettingsRecord::invoiceTemplate),
            recordField("invoiceSeqPadding", &OrgSettingsRecord::invoiceSeqPadding),
            recordField("bic", &OrgSettingsRecord::bic),
            recordField("iban", &OrgSettingsRecord::iban),
            recordField("vatRateDefault", &OrgSettingsRecord::vatRateDefault),
            recordField("paymentTermsDays", &OrgSettingsRecord::paymentTermsDays),
            recordField("defaultHourlyRate", &OrgSettingsRecord::defaultHourlyRate),
            recordField("footerText", &OrgSettingsRecord::footerText),
            recordField("verlegdNote", &OrgSettingsRecord::verlegdNote),
            recordField("defaultLanguage", &OrgSettingsRecord::defaultLanguage),
            recordField("dateFormat", &OrgSettingsRecord::dateFormat),
            recordField("currency", &OrgSettingsRecord::currency),
            recordField("numberFormat", &OrgSettingsRecord::numberFormat),
            recordField("timezone", &OrgSettingsRecord::timezone),
            recordField("emailProvider", &OrgSettingsRecord::emailProvider),
            recordField("emailProviderFallback", &OrgSettingsRecord::emailProviderFallback),
            recordField("replyToEmail", &OrgSettingsRecord::replyToEmail),
            recordField("miraboScanEnabled", &OrgSettingsRecord::miraboScanEnabled),
            recordField("googleFontsEnabled", &OrgSettingsRecord::googleFontsEnabled),
            recordField("portalLinkEnabled", &OrgSettingsRecord::portalLinkEnabled),
            recordField("idealEnabledDefault", &OrgSettingsRecord::idealEnabledDefault),
            recordField("invoiceEmailStyle", &OrgSettingsRecord::invoiceEmailStyle),
            recordField("portalShowLogo", &OrgSettingsRecord::portalShowLogo),
            recordField("portalShowOrgName", &OrgSettingsRecord::portalShowOrgName),
            recordField("updatedAt", &OrgSettingsRecord::updatedAt),
            recordField("revision", &OrgSettingsRecord::revision, FieldSync::local),
            recordField("syncState", &OrgSettingsRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &OrgSettingsRecord::serverModifiedAt),
        };
    }

    static OrgSettingsRecord fromRow(const Row& row) { return decodeRecord<OrgSettingsRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // Covers revision, syncState and serverModifiedAt too, so a record can differ from an earlier
    // one although no setting changed.
    bool operator==(const OrgSettingsRecord&) const = default;
};

// One row of org_variable. Only the key is sure to have a value among the descriptive fields;
// label, kind and groupName can each be absent, so a display needs a fallback for them.
struct OrgVariableRecord {
    std::string id;
    std::string organizationId;
    // Not optional, but it can still be an empty string, and the struct doesn't guard against two
    // records with the same key.
    std::string key;
    std::optional<std::string> label;
    std::optional<std::string> kind;
    // Absent means that no default is stored; an empty string is a default that happens to be
    // empty.
    std::optional<std::string> defaultValue;
    std::optional<std::string> description;
    // Stored as group_name, the first sort key of OrgRepository::observeOrgVariables. Rows without
    // a group come first there, since SQLite sorts NULL before text.
    std::optional<std::string> groupName;
    std::optional<bool> isBuiltin;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "org_variable";
    // Follows the member order. The strings use the members' spelling while the SQL uses snake
    // case: "groupName" here is group_name in a query.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &OrgVariableRecord::id),
            recordField("organizationId", &OrgVariableRecord::organizationId),
            recordField("key", &OrgVariableRecord::key),
            recordField("label", &OrgVariableRecord::label),
            recordField("kind", &OrgVariableRecord::kind),
            recordField("defaultValue", &OrgVariableRecord::defaultValue),
            recordField("description", &OrgVariableRecord::description),
            recordField("groupName", &OrgVariableRecord::groupName),
            recordField("isBuiltin", &OrgVariableRecord::isBuiltin),
            recordField("createdAt", &OrgVariableRecord::createdAt),
            recordField("updatedAt", &OrgVariableRecord::updatedAt),
            recordField("revision", &OrgVariableRecord::revision, FieldSync::local),
            recordField("syncState", &OrgVariableRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &OrgVariableRecord::serverModifiedAt),
        };
    }

    static OrgVariableRecord fromRow(const Row& row) { return decodeRecord<OrgVariableRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    bool operator==(const OrgVariableRecord&) const = default;
};

// One row of email_template. type, language and isDefault decide whether
// OrgRepository::defaultInvoiceEmailTemplate can find it: type must be 'invoice', is_default 1 and
// the language equal to the one asked for. A row with any of these absent is passed over.
struct EmailTemplateRecord {
    std::string id;
    std::string organizationId;
    std::string name;
    std::optional<std::string> type;
    std::optional<std::string> language;
    std::optional<std::string> subject;
    // subject and body are independently optional, so a template can have one without the other.
    std::optional<std::string> body;
    // Nothing here stops several templates of one type and language from being the default; the
    // lookup in OrgRepository then settles it by name.
    std::optional<bool> isDefault;
    std::optional<std::string> invoiceTemplateId;
    std::optional<std::string> style;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::string syncState;
    std::optional<std::string> serverModifiedAt;

    static constexpr std::string_view databaseTableName = "email_template";
    // As in the other records, only revision and syncState carry the local mark.
    static constexpr auto recordFields() {
        return std::tuple{
            recordField("id", &EmailTemplateRecord::id),
            recordField("organizationId", &EmailTemplateRecord::organizationId),
            recordField("name", &EmailTemplateRecord::name),
            recordField("type", &EmailTemplateRecord::type),
            recordField("language", &EmailTemplateRecord::language),
            recordField("subject", &EmailTemplateRecord::subject),
            recordField("body", &EmailTemplateRecord::body),
            recordField("isDefault", &EmailTemplateRecord::isDefault),
            recordField("invoiceTemplateId", &EmailTemplateRecord::invoiceTemplateId),
            recordField("style", &EmailTemplateRecord::style),
            recordField("createdAt", &EmailTemplateRecord::createdAt),
            recordField("updatedAt", &EmailTemplateRecord::updatedAt),
            recordField("revision", &EmailTemplateRecord::revision, FieldSync::local),
            recordField("syncState", &EmailTemplateRecord::syncState, FieldSync::local),
            recordField("serverModifiedAt", &EmailTemplateRecord::serverModifiedAt),
        };
    }

    static EmailTemplateRecord fromRow(const Row& row) { return decodeRecord<EmailTemplateRecord>(row); }
    std::vector<std::pair<std::string, DatabaseValue>> encode() const { return encodeRecord(*this); }
    void save(DatabaseConnection& db) const { saveRecord(db, *this); }
    void insert(DatabaseConnection& db) const { insertRecord(db, *this); }
    bool update(DatabaseConnection& db) const { return updateRecord(db, *this); }
    // A change of syncState alone already makes two otherwise equal templates differ.
    bool operator==(const EmailTemplateRecord&) const = default;
};

}  // namespace brevanto
