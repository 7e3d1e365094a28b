#pragma once
// The records the feature calls (BankAPI, InvoiceActionAPI, ...) take and
// return, declared only, so that the areas' headers stay light. Each area is
// an <Area>API.hpp/.cpp pair (its class and calls) and an <Area>Models.hpp
// (its records); a caller includes the models header of the records it uses.
#include <cstdint>

#include "Support/Cancellation.hpp"

namespace brevanto {

// Invoice actions
struct NativeInvoiceActionResponse;
struct NativeReminderResponse;
struct NativeInvoiceEmailPreview;
struct NativeScheduleResponse;
struct NativeGmailAliasInfo;
struct NativeTimelineResponse;
struct UploadedAttachment;
struct SendBody;
struct PaymentBody;
struct AttachmentFile;
struct ConditionalData;
struct NamedFileData;
// Dashboard
enum class NativeDashboardPeriod;
enum class NativeAiActionDecision;
struct NativeDashboardSummary;
struct NativeDashboardBriefing;
// Invoice statistics, organisation sessions
struct InvoiceStats;
struct OrgSessionsResponse;
// Quotes
struct ProposalTimelineItem;
struct ProposalStats;
struct ProposalRemindResponse;
struct ProposalTemplateSummary;
// Bank
struct BankMatchSuggestion;
struct BankInvoiceSearchResult;
struct BankImportResult;
struct BankSyncResult;
struct BankRulesResponse;
// VAT
struct BtwQuarterSummary;
struct BtwOverigeKosten;
// Organisation settings, fonts, profile
struct NativeOrgSettings;
struct OrgSettingsPatch;
struct UploadOrgLogoResp;
struct NativeFontFamily;
struct NativeFontUploadResult;
struct NativeProfile;
// Integrations
struct NativeIntegrationStatus;
struct CloudSyncStatus;
struct CloudSyncRun;
struct NativeGoogleCalendars;
struct NativeCalendar;
// Data and privacy
struct NativeImportResult;
struct NativeDataStats;
// Team
struct NativeTeam;
struct NativeMemberDetail;
// Templates and variables
struct NativeEmailTemplate;
struct NativeEmailTemplatePreview;
struct EmailTemplatePatch;
struct NativeBuiltinVarGroup;
// Inbox
struct NativeMiraboSettings;
struct ExtractionSubmissionDTO;
struct ExtractionSubmissionResponse;
// Notifications, audit log, days off, avatars
struct FetchAuditLogResp;
struct MarkReadResponse;
struct NativeDayOff;
struct AvatarUploadResponse;

}  // namespace brevanto
