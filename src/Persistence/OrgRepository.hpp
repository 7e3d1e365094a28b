#pragma once
// The organisation-wide data the server owns and the device only reads: the
// settings row, the e-mail templates, the variables and the invoice layout
// templates. Pulls fill these tables; nothing here writes.
//
// Every call blocks on the database; run it off the main thread.
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/OrgRecords.hpp"

namespace brevanto {

class OrgRepository {
public:
    explicit OrgRepository(AppDatabase database);

    // The settings row; absent before the first pull brings it.
    DatabaseObservation<std::optional<OrgSettingsRecord>> observeOrgSettings() const;
    // By name, as bytes (capitals before small letters).
    DatabaseObservation<std::vector<EmailTemplateRecord>> observeEmailTemplates() const;
    // The default invoice e-mail template of exactly that language; the one
    // whose name sorts first when there are several.
    std::optional<EmailTemplateRecord> defaultInvoiceEmailTemplate(const std::string& language) const;
    // By group name (none first), then label.
    DatabaseObservation<std::vector<OrgVariableRecord>> observeOrgVariables() const;
    DatabaseObservation<std::vector<InvoiceTemplateRecord>> observeInvoiceTemplates() const;

private:
    AppDatabase database_;
};

}  // namespace brevanto
