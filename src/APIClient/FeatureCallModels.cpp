/*
 * Maps the bodies and replies of single feature calls to their JSON keys, and builds two values
 * that need converting before they are sent. Each record hands out one shared table, made on first
 * use, that serves as its description for the JSON coding. The kind of field decides what an empty
 * member does: optional drops the key, nullable writes null, and required expects a value. The two
 * helpers at the end are not run by the coding, so a caller must use them while filling the body.
 */
#include "APIClient/FeatureCallModels.hpp"

#include <chrono>
#include <cstdio>

namespace brevanto {

// Nothing here links snoozeUntilDate to the decision: the key is written whenever the member has a
// value, whichever decision is sent.
const CodingFields<DecideDashboardActionBody>& DecideDashboardActionBody::codingFields() {
    static const CodingFields<DecideDashboardActionBody> fields{
        field::required<&DecideDashboardActionBody::actionId>("actionId"),
        field::required<&DecideDashboardActionBody::decision>("decision"),
        field::optional<&DecideDashboardActionBody::snoozeUntilDate>("snoozeUntilDate"),
    };
    return fields;
}

const CodingFields<DecideDashboardActionResp>& DecideDashboardActionResp::codingFields() {
    static const CodingFields<DecideDashboardActionResp> fields{
        field::required<&DecideDashboardActionResp::ok>("ok"),
    };
    return fields;
}

// scheduledAt is ordinary text to this table and is written as it stands. Fill it with
// formatScheduledAt, as a default-constructed body would send an empty string.
const CodingFields<ScheduleInvoiceSendBody>& ScheduleInvoiceSendBody::codingFields() {
    static const CodingFields<ScheduleInvoiceSendBody> fields{
        field::required<&ScheduleInvoiceSendBody::recipientEmail>("recipientEmail"),
        field::required<&ScheduleInvoiceSendBody::subject>("subject"),
        field::required<&ScheduleInvoiceSendBody::body>("body"),
        field::required<&ScheduleInvoiceSendBody::scheduledAt>("scheduledAt"),
        field::optional<&ScheduleInvoiceSendBody::fromEmail>("fromEmail"),
    };
    return fields;
}

// An upload that yields no attachments must still answer with an empty list; a missing key fails
// to decode.
const CodingFields<UploadInvoiceAttachmentsResp>& UploadInvoiceAttachmentsResp::codingFields() {
    static const CodingFields<UploadInvoiceAttachmentsResp> fields{
        field::required<&UploadInvoiceAttachmentsResp::attachments>("attachments"),
    };
    return fields;
}

// Both paths must be in the reply, so a logo with only one of them is not accepted.
const CodingFields<UploadOrgLogoResp>& UploadOrgLogoResp::codingFields() {
    static const CodingFields<UploadOrgLogoResp> fields{
        field::required<&UploadOrgLogoResp::logoPath>("logoPath"),
        field::required<&UploadOrgLogoResp::logoPdfPath>("logoPdfPath"),
    };
    return fields;
}

const CodingFields<FetchFontsResp>& FetchFontsResp::codingFields() {
    static const CodingFields<FetchFontsResp> fields{
        field::required<&FetchFontsResp::families>("families"),
    };
    return fields;
}

const CodingFields<DeleteFontResp>& DeleteFontResp::codingFields() {
    static const CodingFields<DeleteFontResp> fields{
        field::required<&DeleteFontResp::ok>("ok"),
    };
    return fields;
}

const CodingFields<ConnectBunqBody>& ConnectBunqBody::codingFields() {
    static const CodingFields<ConnectBunqBody> fields{
        field::required<&ConnectBunqBody::apiKey>("apiKey"),
    };
    return fields;
}

// Since its single key is optional, the reply {} decodes too, and the caller gets no name instead
// of an error.
const CodingFields<ConnectBunqResp>& ConnectBunqResp::codingFields() {
    static const CodingFields<ConnectBunqResp> fields{
        field::optional<&ConnectBunqResp::userName>("userName"),
    };
    return fields;
}

// Each setting can travel alone: with only the folder template set, the body has that one key and
// says nothing about uploading.
const CodingFields<UpdateDropboxSettingsBody>& UpdateDropboxSettingsBody::codingFields() {
    static const CodingFields<UpdateDropboxSettingsBody> fields{
        field::optional<&UpdateDropboxSettingsBody::dropboxAutoUpload>("dropboxAutoUpload"),
        field::optional<&UpdateDropboxSettingsBody::dropboxFolderTemplate>("dropboxFolderTemplate"),
    };
    return fields;
}

// Must stay nullable. Without a value this writes {"driveCalendarId":null}, the way to say that no
// calendar is chosen; as an optional field it would write {} and that choice would be lost.
const CodingFields<SelectGoogleCalendarBody>& SelectGoogleCalendarBody::codingFields() {
    static const CodingFields<SelectGoogleCalendarBody> fields{
        field::nullable<&SelectGoogleCalendarBody::driveCalendarId>("driveCalendarId"),
    };
    return fields;
}

const CodingFields<DeleteOrganizationBody>& DeleteOrganizationBody::codingFields() {
    static const CodingFields<DeleteOrganizationBody> fields{
        field::required<&DeleteOrganizationBody::confirmationName>("confirmationName"),
    };
    return fields;
}

const CodingFields<FetchBuiltinVariablesResp>& FetchBuiltinVariablesResp::codingFields() {
    static const CodingFields<FetchBuiltinVariablesResp> fields{
        field::required<&FetchBuiltinVariablesResp::groups>("groups"),
    };
    return fields;
}

const CodingFields<DuplicateInvoiceTemplateResp>& DuplicateInvoiceTemplateResp::codingFields() {
    static const CodingFields<DuplicateInvoiceTemplateResp> fields{
        field::required<&DuplicateInvoiceTemplateResp::id>("id"),
    };
    return fields;
}

// Nullable for the same reason as the calendar choice: removing the default needs an explicit
// null, which an optional field would leave out.
const CodingFields<SetTemplateDefaultForBody>& SetTemplateDefaultForBody::codingFields() {
    static const CodingFields<SetTemplateDefaultForBody> fields{
        field::nullable<&SetTemplateDefaultForBody::docType>("docType"),
    };
    return fields;
}

// An empty templateId member is an instruction here, not an omission, so the key has to be written
// as null.
const CodingFields<SetDefaultTemplateForNewBody>& SetDefaultTemplateForNewBody::codingFields() {
    static const CodingFields<SetDefaultTemplateForNewBody> fields{
        field::nullable<&SetDefaultTemplateForNewBody::templateId>("templateId"),
    };
    return fields;
}

// Whether another page follows is read from hasMore, not worked out from the number of entries, so
// a full page can be the last one.
const CodingFields<FetchAuditLogResp>& FetchAuditLogResp::codingFields() {
    static const CodingFields<FetchAuditLogResp> fields{
        field::required<&FetchAuditLogResp::entries>("entries"),
        field::required<&FetchAuditLogResp::hasMore>("hasMore"),
    };
    return fields;
}

const CodingFields<CategorizeIncomingInvoiceBody>& CategorizeIncomingInvoiceBody::codingFields() {
    static const CodingFields<CategorizeIncomingInvoiceBody> fields{
        field::required<&CategorizeIncomingInvoiceBody::category>("category"),
        field::optional<&CategorizeIncomingInvoiceBody::invoiceType>("invoiceType"),
    };
    return fields;
}

// Only members with a value are written: setting just the amount to 1250 gives
// {"extractedAmount":1250}. An empty member therefore can't be used to send null for a field.
const CodingFields<UpdateIncomingInvoiceBody>& UpdateIncomingInvoiceBody::codingFields() {
    static const CodingFields<UpdateIncomingInvoiceBody> fields{
        field::optional<&UpdateIncomingInvoiceBody::extractedSenderCompany>("extractedSenderCompany"),
        field::optional<&UpdateIncomingInvoiceBody::senderEmail>("senderEmail"),
        field::optional<&UpdateIncomingInvoiceBody::extractedAmount>("extractedAmount"),
        field::optional<&UpdateIncomingInvoiceBody::extractedInvoiceDate>("extractedInvoiceDate"),
    };
    return fields;
}

const CodingFields<ReextractIncomingInvoiceResp>& ReextractIncomingInvoiceResp::codingFields() {
    static const CodingFields<ReextractIncomingInvoiceResp> fields{
        field::required<&ReextractIncomingInvoiceResp::dispatched>("dispatched"),
    };
    return fields;
}

const CodingFields<CreateReverseBillingInvoiceResp>& CreateReverseBillingInvoiceResp::codingFields() {
    static const CodingFields<CreateReverseBillingInvoiceResp> fields{
        field::required<&CreateReverseBillingInvoiceResp::invoiceId>("invoiceId"),
    };
    return fields;
}

// The three folders are independent; one without a value is left out, while an empty string is a
// value and is written.
const CodingFields<UpdateMiraboSettingsBody>& UpdateMiraboSettingsBody::codingFields() {
    static const CodingFields<UpdateMiraboSettingsBody> fields{
        field::optional<&UpdateMiraboSettingsBody::miraboFolderZakelijk>("miraboFolderZakelijk"),
        field::optional<&UpdateMiraboSettingsBody::miraboFolderPrive>("miraboFolderPrive"),
        field::optional<&UpdateMiraboSettingsBody::miraboFolderGemengd>("miraboFolderGemengd"),
    };
    return fields;
}

// Each element is decoded as a NativeDayOff, and a schedule without days off needs an empty list
// under the key.
const CodingFields<FetchScheduleDaysOffResponse>& FetchScheduleDaysOffResponse::codingFields() {
    static const CodingFields<FetchScheduleDaysOffResponse> fields{
        field::required<&FetchScheduleDaysOffResponse::daysOff>("daysOff"),
    };
    return fields;
}

// Both members are plain text and pass unchecked, so the caller must supply the date in the form
// the header gives.
const CodingFields<AddScheduleDayOffBody>& AddScheduleDayOffBody::codingFields() {
    static const CodingFields<AddScheduleDayOffBody> fields{
        field::required<&AddScheduleDayOffBody::date>("date"),
        field::required<&AddScheduleDayOffBody::type>("type"),
    };
    return fields;
}

const CodingFields<AddScheduleDayOffResponse>& AddScheduleDayOffResponse::codingFields() {
    static const CodingFields<AddScheduleDayOffResponse> fields{
        field::required<&AddScheduleDayOffResponse::dayOff>("dayOff"),
    };
    return fields;
}


// Splits the moment into a calendar day and the time since that day's midnight, then prints both.
// For 2026-03-07 09:00:00.900 the fraction goes first, the day is 2026-03-07, and the remaining
// 32400 seconds give 09:00:00.
std::string ScheduleInvoiceSendBody::formatScheduledAt(TimePoint moment) {
    // Floor always rounds towards the past, so moments before 1970 are treated like later ones:
    // half a second before the epoch becomes 23:59:59 of the day before.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(moment);
    const auto day = std::chrono::floor<std::chrono::days>(seconds);
    const std::chrono::year_month_day ymd{day};
    // As day is the floor of seconds, the difference lies between 0 and 86399, so the hours stay
    // within 0-23 and no minus sign can appear.
    const std::chrono::hh_mm_ss time{seconds - day};
    // A four-digit year gives 20 characters and the terminator, well within the buffer.
    char text[32];
    // The casts matter: snprintf can't convert its arguments, and the chrono counts may be wider
    // than the int that %d reads. The Z is fixed text, correct because the moment is split as UTC
    // without applying a time zone.
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

// Keeps "not given" apart from "off": make(false, std::nullopt) sets the switch to "false" and
// leaves the template out, while make(std::nullopt, std::nullopt) gives a body without keys.
UpdateDropboxSettingsBody UpdateDropboxSettingsBody::make(std::optional<bool> autoUpload,
                                                          std::optional<std::string> folderTemplate) {
    UpdateDropboxSettingsBody body;
    // The outer test is for presence, the inner one for the value. Without the first, a switch
    // that wasn't given would be read from an empty optional.
    if (autoUpload) body.dropboxAutoUpload = *autoUpload ? "true" : "false";
    // Moves the optional as a whole, so no value stays no value and an empty template stays an
    // empty string, which is still written.
    body.dropboxFolderTemplate = std::move(folderTemplate);
    return body;
}

}  // namespace brevanto
