/*
 * Runs fixed SELECT statements over the organisation tables and decodes the rows into the structs
 * of OrgRecords. The settings row and the lists are observations whose closures capture nothing;
 * the default e-mail template is a one-off read with the language bound as a parameter.
 */
#include "Persistence/OrgRepository.hpp"

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

OrgRepository::OrgRepository(AppDatabase database) : database_(std::move(database)) {}

DatabaseObservation<std::optional<OrgSettingsRecord>> OrgRepository::observeOrgSettings() const {
    return database_.observe<std::optional<OrgSettingsRecord>>([](DatabaseConnection& db) {
        // Without a WHERE or ORDER BY this relies on the table holding at most one row.
        return db.fetchRecord<OrgSettingsRecord>("SELECT * FROM org_settings LIMIT 1");
    });
}

DatabaseObservation<std::vector<EmailTemplateRecord>> OrgRepository::observeEmailTemplates() const {
    return database_.observe<std::vector<EmailTemplateRecord>>([](DatabaseConnection& db) {
        return db.fetchRecords<EmailTemplateRecord>("SELECT * FROM email_template ORDER BY name");
    });
}

// Does not fall back to another language: asking for "en" when the only default is "nl" gives an
// empty optional.
std::optional<EmailTemplateRecord> OrgRepository::defaultInvoiceEmailTemplate(const std::string& language) const {
    // Capturing by reference is enough here, as the result is needed before this method can
    // return.
    return database_.read([&](DatabaseConnection& db) {
        return db.fetchRecord<EmailTemplateRecord>(
            "SELECT * FROM email_template\n"
            "WHERE type = 'invoice'\n"
            "  AND is_default = 1\n"
            "  AND language = ?\n"
            "ORDER BY name\n"
            "LIMIT 1",
            {language});
    });
}

DatabaseObservation<std::vector<OrgVariableRecord>> OrgRepository::observeOrgVariables() const {
    return database_.observe<std::vector<OrgVariableRecord>>([](DatabaseConnection& db) {
        // Within a group, rows without a label come first, because SQLite sorts NULL lowest.
        return db.fetchRecords<OrgVariableRecord>("SELECT * FROM org_variable ORDER BY group_name, label");
    });
}

DatabaseObservation<std::vector<InvoiceTemplateRecord>> OrgRepository::observeInvoiceTemplates() const {
    return database_.observe<std::vector<InvoiceTemplateRecord>>([](DatabaseConnection& db) {
        return db.fetchRecords<InvoiceTemplateRecord>("SELECT * FROM invoice_template ORDER BY name");
    });
}

}  // namespace brevanto
