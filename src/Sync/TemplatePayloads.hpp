#pragma once

// Payloads of layout templates, e-mail templates, organisation variables and in-app
// notifications.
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

// A layout template for invoices and related documents (entity type
// invoiceTemplate, table invoice_template). The organisation travels under `orgId`.
struct InvoiceTemplatePayload {
    std::string id;
    std::string orgId;
    std::string name;
    std::optional<JSONValue> config;
    std::optional<std::string> defaultFor;
    std::optional<std::string> language;
    std::optional<std::string> emailTemplateId;
    std::optional<bool> isDefaultForNew;
    std::string createdAt;
    std::string updatedAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<InvoiceTemplatePayload>& codingFields();
};

// A template for the e-mails that carry documents (entity type emailTemplate,
// table email_template).
struct EmailTemplatePayload {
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
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<EmailTemplatePayload>& codingFields();
};

// A template variable of the organisation (entity type orgVariable, table
// org_variable), written {{key}} in templates.
struct OrgVariablePayload {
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
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<OrgVariablePayload>& codingFields();
};

// An in-app notification (entity type appNotification, table app_notification);
// unread while `readAt` is absent.
struct AppNotificationPayload {
    std::string id;
    std::string organizationId;
    std::optional<std::string> userId;
    std::string kind;
    std::string title;
    std::optional<std::string> body;
    std::optional<std::string> link;
    std::optional<std::string> readAt;
    std::string createdAt;
    std::int64_t revision = 0;
    std::optional<std::string> serverModifiedAt;

    static const CodingFields<AppNotificationPayload>& codingFields();
};

}  // namespace brevanto
