#pragma once

// The small bodies and replies that belong to one feature call each. Each record is
// named after its call; a call whose reply wraps one member hands that member on.
// Paths are relative to "api/native/v1/".
//
// Bodies are written with encodeJSONText: an optional member without a value is left
// out, except the three "text or null" members (SelectGoogleCalendarBody,
// SetTemplateDefaultForBody, SetDefaultTemplateForNewBody), which are always written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/AuditModels.hpp"
#include "APIClient/BriefingModels.hpp"
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/FontProfileModels.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/TemplateModels.hpp"
#include "Support/Clock.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {

// POST "dashboard/action".
struct DecideDashboardActionBody {
    std::string actionId{};
    NativeAiActionDecision decision{};
    std::optional<std::string> snoozeUntilDate{};

    static const CodingFields<DecideDashboardActionBody>& codingFields();
    friend bool operator==(const DecideDashboardActionBody&,
                           const DecideDashboardActionBody&) = default;
};

struct DecideDashboardActionResp {
    bool ok = false;

    static const CodingFields<DecideDashboardActionResp>& codingFields();
    friend bool operator==(const DecideDashboardActionResp&,
                           const DecideDashboardActionResp&) = default;
};

// POST "invoices/<id>/schedule".
struct ScheduleInvoiceSendBody {
    std::string recipientEmail{};
    std::string subject{};
    std::string body{};
    std::string scheduledAt{};  // see formatScheduledAt
    std::optional<std::string> fromEmail{};

    // The planned moment in UTC, whole seconds: "2026-03-07T09:00:00Z".
    [[nodiscard]] static std::string formatScheduledAt(TimePoint moment);

    static const CodingFields<ScheduleInvoiceSendBody>& codingFields();
    friend bool operator==(const ScheduleInvoiceSendBody&, const ScheduleInvoiceSendBody&) = default;
};

// POST "invoices/attachments" (multipart).
struct UploadInvoiceAttachmentsResp {
    std::vector<UploadedAttachment> attachments{};

    static const CodingFields<UploadInvoiceAttachmentsResp>& codingFields();
    friend bool operator==(const UploadInvoiceAttachmentsResp&,
                           const UploadInvoiceAttachmentsResp&) = default;
};

// POST "org-settings/logo" (multipart).
struct UploadOrgLogoResp {
    std::string logoPath{};
    std::string logoPdfPath{};

    static const CodingFields<UploadOrgLogoResp>& codingFields();
    friend bool operator==(const UploadOrgLogoResp&, const UploadOrgLogoResp&) = default;
};

// GET "fonts".
struct FetchFontsResp {
    std::vector<NativeFontFamily> families{};

    static const CodingFields<FetchFontsResp>& codingFields();
    friend bool operator==(const FetchFontsResp&, const FetchFontsResp&) = default;
};

// DELETE "fonts/<id>".
struct DeleteFontResp {
    bool ok = false;

    static const CodingFields<DeleteFontResp>& codingFields();
    friend bool operator==(const DeleteFontResp&, const DeleteFontResp&) = default;
};

// POST "integrations/bunq".
struct ConnectBunqBody {
    std::string apiKey{};

    static const CodingFields<ConnectBunqBody>& codingFields();
    friend bool operator==(const ConnectBunqBody&, const ConnectBunqBody&) = default;
};

// The one reply member that may be absent or null.
struct ConnectBunqResp {
    std::optional<std::string> userName{};

    static const CodingFields<ConnectBunqResp>& codingFields();
    friend bool operator==(const ConnectBunqResp&, const ConnectBunqResp&) = default;
};

// PATCH "integrations". The automatic-upload switch travels as the text "true" or
// "false", not as a boolean; build it with make.
struct UpdateDropboxSettingsBody {
    std::optional<std::string> dropboxAutoUpload{};
    std::optional<std::string> dropboxFolderTemplate{};

    [[nodiscard]] static UpdateDropboxSettingsBody make(std::optional<bool> autoUpload,
                                                        std::optional<std::string> folderTemplate);

    static const CodingFields<UpdateDropboxSettingsBody>& codingFields();
    friend bool operator==(const UpdateDropboxSettingsBody&,
                           const UpdateDropboxSettingsBody&) = default;
};

// PATCH "integrations/google/calendars"; null when no calendar is chosen.
struct SelectGoogleCalendarBody {
    std::optional<std::string> driveCalendarId{};

    static const CodingFields<SelectGoogleCalendarBody>& codingFields();
    friend bool operator==(const SelectGoogleCalendarBody&,
                           const SelectGoogleCalendarBody&) = default;
};

// POST "org/delete".
struct DeleteOrganizationBody {
    std::string confirmationName{};

    static const CodingFields<DeleteOrganizationBody>& codingFields();
    friend bool operator==(const DeleteOrganizationBody&, const DeleteOrganizationBody&) = default;
};

// GET "variables/builtins".
struct FetchBuiltinVariablesResp {
    std::vector<NativeBuiltinVarGroup> groups{};

    static const CodingFields<FetchBuiltinVariablesResp>& codingFields();
    friend bool operator==(const FetchBuiltinVariablesResp&,
                           const FetchBuiltinVariablesResp&) = default;
};

// POST "templates/<id>/duplicate" (body "{}").
struct DuplicateInvoiceTemplateResp {
    std::string id{};

    static const CodingFields<DuplicateInvoiceTemplateResp>& codingFields();
    friend bool operator==(const DuplicateInvoiceTemplateResp&,
                           const DuplicateInvoiceTemplateResp&) = default;
};

// POST "templates/<id>/default-for"; null removes the default.
struct SetTemplateDefaultForBody {
    std::optional<std::string> docType{};

    static const CodingFields<SetTemplateDefaultForBody>& codingFields();
    friend bool operator==(const SetTemplateDefaultForBody&,
                           const SetTemplateDefaultForBody&) = default;
};

// POST "templates/default-for-new"; null removes the default for new documents.
struct SetDefaultTemplateForNewBody {
    std::optional<std::string> templateId{};

    static const CodingFields<SetDefaultTemplateForNewBody>& codingFields();
    friend bool operator==(const SetDefaultTemplateForNewBody&,
                           const SetDefaultTemplateForNewBody&) = default;
};

// GET "audit-log?limit=&offset=": one page of the log.
struct FetchAuditLogResp {
    std::vector<NativeAuditEntry> entries{};
    bool hasMore = false;

    static const CodingFields<FetchAuditLogResp>& codingFields();
    friend bool operator==(const FetchAuditLogResp&, const FetchAuditLogResp&) = default;
};

// POST "mirabo/<id>/categorize".
struct CategorizeIncomingInvoiceBody {
    std::string category{};
    std::optional<std::string> invoiceType{};

    static const CodingFields<CategorizeIncomingInvoiceBody>& codingFields();
    friend bool operator==(const CategorizeIncomingInvoiceBody&,
                           const CategorizeIncomingInvoiceBody&) = default;
};

// PATCH "mirabo/<id>".
struct UpdateIncomingInvoiceBody {
    std::optional<std::string> extractedSenderCompany{};
    std::optional<std::string> senderEmail{};
    std::optional<std::int64_t> extractedAmount{};
    std::optional<std::string> extractedInvoiceDate{};

    static const CodingFields<UpdateIncomingInvoiceBody>& codingFields();
    friend bool operator==(const UpdateIncomingInvoiceBody&,
                           const UpdateIncomingInvoiceBody&) = default;
};

// POST "mirabo/<id>/reextract" (body "{}").
struct ReextractIncomingInvoiceResp {
    bool dispatched = false;

    static const CodingFields<ReextractIncomingInvoiceResp>& codingFields();
    friend bool operator==(const ReextractIncomingInvoiceResp&,
                           const ReextractIncomingInvoiceResp&) = default;
};

// POST "mirabo/<id>/reverse-billing" (body "{}").
struct CreateReverseBillingInvoiceResp {
    std::string invoiceId{};

    static const CodingFields<CreateReverseBillingInvoiceResp>& codingFields();
    friend bool operator==(const CreateReverseBillingInvoiceResp&,
                           const CreateReverseBillingInvoiceResp&) = default;
};

// PATCH "mirabo/settings".
struct UpdateMiraboSettingsBody {
    std::optional<std::string> miraboFolderZakelijk{};
    std::optional<std::string> miraboFolderPrive{};
    std::optional<std::string> miraboFolderGemengd{};

    static const CodingFields<UpdateMiraboSettingsBody>& codingFields();
    friend bool operator==(const UpdateMiraboSettingsBody&,
                           const UpdateMiraboSettingsBody&) = default;
};

// GET "schedules/<id>/days-off".
struct FetchScheduleDaysOffResponse {
    std::vector<NativeDayOff> daysOff{};

    static const CodingFields<FetchScheduleDaysOffResponse>& codingFields();
    friend bool operator==(const FetchScheduleDaysOffResponse&,
                           const FetchScheduleDaysOffResponse&) = default;
};

// POST "schedules/<id>/days-off".
struct AddScheduleDayOffBody {
    std::string date{};  // "yyyy-MM-dd"
    std::string type{};

    static const CodingFields<AddScheduleDayOffBody>& codingFields();
    friend bool operator==(const AddScheduleDayOffBody&, const AddScheduleDayOffBody&) = default;
};

struct AddScheduleDayOffResponse {
    NativeDayOff dayOff{};

    static const CodingFields<AddScheduleDayOffResponse>& codingFields();
    friend bool operator==(const AddScheduleDayOffResponse&,
                           const AddScheduleDayOffResponse&) = default;
};

}  // namespace brevanto
