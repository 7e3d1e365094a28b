// Request bodies of the feature calls: each encodes to exactly the expected keys.
// A body leaves out an optional member without a value; a "text or null" member is
// always written; a patch's clearable member is left out, null, or its value, and
// an empty string is a value.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/TemplateModels.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {
namespace {

using nlohmann::json;

// Checks the JSON text that request bodies encode to, mostly as tables of named cases. body()
// packs a value of whatever type into a BodyCase, hiding the type behind an encode function, so
// that one parameterised test can serve them all. That test encodes the value and compares it with
// the expected text, both parsed. Each INSTANTIATE_TEST_SUITE_P feeds it another group of bodies,
// with small functions building the values that are too long or awkward for a row. The plain tests
// at the end cover helpers that decide what goes into a body: isEmpty(), sender() and
// formatScheduledAt().
struct BodyCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite. "Empty" and "EveryMember" can appear in two
    // suites because the suite's prefix tells them apart.
    std::string name;
    // Runs inside the test, not while the table is built, so an encoding that throws fails its own
    // case.
    std::function<std::string()> encode;
    // JSON text that is parsed before comparing, so key order and line breaks are free.
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BodyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// T is deduced from the value, so a row only has to name the body type once. The value must be
// copyable, because std::function copies the lambda that holds it.
template <typename T>
BodyCase body(std::string name, T value, std::string expected) {
    // The lambda owns the value. A reference would dangle, as the row's temporary is gone by the
    // time the test runs.
    return {std::move(name), [value = std::move(value)] { return encodeJSONText(value); },
            std::move(expected)};
}

class BodyModels : public ::testing::TestWithParam<BodyCase> {};

TEST_P(BodyModels, EncodesExactlyTheExpectedKeys) {
    const auto& c = GetParam();
    // Equality covers the whole object: a missing key, an extra key, or a null where the key
    // should be left out all fail. Numbers compare by value, so 1 and 1.0 are equal here.
    EXPECT_EQ(json::parse(c.encode()), json::parse(c.expected));
}

// Sets all 34 members by position, so the values follow the declaration order of OrgSettingsPatch.
// Adding or moving a member there shifts the values after it, and both this list and the
// "EveryMember" row must change along. The run of numbers, for example, is invoiceSeqNum 41,
// invoiceSeqPadding 3, paymentTermsDays 14, defaultHourlyRate 8550 and vatRateDefault 9.
OrgSettingsPatch fullOrgSettingsPatch() {
    return {"Studio Noord", "Kade 12",   "1011 AB",    "Amsterdam", "020", "a@b.nl",
            "12345678",     "NL001B01",  "NL91ABNA",   "ABNANL2A",  "SN",  "{PREFIX}{SEQ}",
            41,             3,           14,           8550,        9,     "Voet",
            "Verlegd",      "iso",       "en",         "USD",       "us",  "UTC",
            "gmail",        std::string("resend"), std::string("r@b.nl"), true, false, true,
            false,          "plain",     true,         false};
}

// Sets only the style, so any other key in the result would come from a member nobody touched. The
// parameter takes nullptr to clear the style or a string to set it.
EmailTemplatePatch patchWithStyle(Patch<std::string> style) {
    EmailTemplatePatch patch;
    patch.style = std::move(style);
    return patch;
}

// Clearable members have three states, and the rows keep them apart: for replyToEmail, untouched
// or `{}` gives no key, nullptr gives null, and an empty string gives "". Numbers can be cleared
// too, as defaultHourlyRate shows. A false must still be written: switching the scan off is a
// change, not an absent value. The closing lambda turns each row's name into the test name.
INSTANTIATE_TEST_SUITE_P(
    OrgSettingsPatches, BodyModels,
    ::testing::Values(
        body("Empty", OrgSettingsPatch{}, "{}"),
        body("ScanSwitchedOff", OrgSettingsPatch{.miraboScanEnabled = false},
             R"({"miraboScanEnabled": false})"),
        body("ReplyToCleared", OrgSettingsPatch{.replyToEmail = nullptr}, R"({"replyToEmail": null})"),
        body("ReplyToEmptyTextIsAValue", OrgSettingsPatch{.replyToEmail = std::string()},
             R"({"replyToEmail": ""})"),
        body("HourlyRateSet", OrgSettingsPatch{.defaultHourlyRate = 950}, R"({"defaultHourlyRate": 950})"),
        body("HourlyRateCleared", OrgSettingsPatch{.defaultHourlyRate = nullptr},
             R"({"defaultHourlyRate": null})"),
        body("FallbackClearedReplyToLeftAlone",
             OrgSettingsPatch{.emailProviderFallback = nullptr, .replyToEmail = {}},
             R"({"emailProviderFallback": null})"),
        body("PlainMemberEmptyString", OrgSettingsPatch{.footerText = ""}, R"({"footerText": ""})"),
        body("EveryMember", fullOrgSettingsPatch(), R"({
            "orgName": "Studio Noord", "addressStreet": "Kade 12", "addressPostal": "1011 AB",
            "addressCity": "Amsterdam", "orgPhone": "020", "orgEmail": "a@b.nl",
            "kvkNumber": "12345678", "vatNumber": "NL001B01", "iban": "NL91ABNA", "bic": "ABNANL2A",
            "invoicePrefix": "SN", "invoiceTemplate": "{PREFIX}{SEQ}", "invoiceSeqNum": 41,
            "invoiceSeqPadding": 3, "paymentTermsDays": 14, "defaultHourlyRate": 8550,
            "vatRateDefault": 9, "footerText": "Voet", "verlegdNote": "Verlegd", "dateFormat": "iso",
            "defaultLanguage": "en", "currency": "USD", "numberFormat": "us", "timezone": "UTC",
            "emailProvider": "gmail", "emailProviderFallback": "resend", "replyToEmail": "r@b.nl",
            "miraboScanEnabled": true, "googleFontsEnabled": false, "portalLinkEnabled": true,
            "idealEnabledDefault": false, "invoiceEmailStyle": "plain", "portalShowLogo": true,
            "portalShowOrgName": false})")),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// Here style and invoiceTemplateId are the members that can be cleared. Each is cleared in a row
// of its own, which proves that clearing one does not send a null for the other.
INSTANTIATE_TEST_SUITE_P(
    EmailTemplatePatches, BodyModels,
    ::testing::Values(
        body("Empty", EmailTemplatePatch{}, "{}"),
        body("NewNameOnly", EmailTemplatePatch{.name = "Herinnering"}, R"({"name": "Herinnering"})"),
        body("EmptyNameIsAValue", EmailTemplatePatch{.name = ""}, R"({"name": ""})"),
        body("StyleCleared", patchWithStyle(nullptr), R"({"style": null})"),
        body("StyleSetLinkLeftAlone", patchWithStyle(std::string("plain")), R"({"style": "plain"})"),
        body("LinkCleared", EmailTemplatePatch{.invoiceTemplateId = nullptr},
             R"({"invoiceTemplateId": null})"),
        body("EveryMember",
             EmailTemplatePatch{"N", "proposal", "en", "S", "B", std::string("layout-1"),
                                std::string("html_cta")},
             R"({"name": "N", "type": "proposal", "language": "en", "subject": "S", "body": "B",
                 "invoiceTemplateId": "layout-1", "style": "html_cta"})")),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// keysOf() must take only the first member of each, in order: the expected body holds "att/1" and
// "att/2", without file names, types or sizes.
std::vector<UploadedAttachment> twoAttachments() {
    return {{"att/1", "uren.pdf", "application/pdf", 100}, {"att/2", "bon.png", "image/png", 200}};
}

// A reading with every detail filled in, apart from the second line, which has no quantity or unit
// price and so must be written with only its description and amount. The total is in cents (12100)
// while the line amounts are decimals (100.0 and -5.5), and the date goes through as the text it
// is.
ExtractionSubmissionDTO fullReading() {
    ExtractionSubmissionDTO dto;
    // Taken from the constant, while the row expects the literal "device-fm", so a change to the
    // constant shows up as a failure.
    dto.source = std::string(ExtractionSubmissionDTO::deviceSource);
    // 0.875 is 7/8 and exact in binary, so the comparison after encoding and parsing does not
    // hinge on rounding.
    dto.confidence = 0.875;
    dto.modelVersion = "apple-fm/26.1.0";
    dto.result = {true,      "KPN B.V.",   "Wilhelminakade 123", "NL", "NL009292056B01",
                  "27124701", 12100,        "EUR",                "07-03-2026", "F-2026-9",
                  {{"Abonnement", 1.0, 100.0, 100.0}, {"Korting", std::nullopt, std::nullopt, -5.5}},
                  {{21.0, 21.0}}};
    return dto;
}

// Sets the bare minimum to show what the defaults encode to: isInvoice is written as false and
// both lists as empty arrays, while modelVersion and the unset sender details leave no key.
ExtractionSubmissionDTO bareReading() {
    ExtractionSubmissionDTO dto;
    dto.source = std::string(ExtractionSubmissionDTO::serverSource);
    dto.confidence = 0.5;
    dto.result.currency = "EUR";
    return dto;
}

// Whether "nothing" is null or no key depends on the body: the key, calendar and default-template
// bodies write null, while sender, note and an empty attachment list are left out. A payment built
// directly keeps an empty note as "", but PaymentBody::forSheet() drops it. The Dropbox switch is
// sent as text, so false becomes "false" and only std::nullopt leaves it out. The planned send at
// 09:00:00.750 is written as 09:00:00.
INSTANTIATE_TEST_SUITE_P(
    FeatureCallBodies, BodyModels,
    ::testing::Values(
        body("KeyBodyWithoutKey", IntegrationKeyBody{"mollie", std::nullopt},
             R"({"provider": "mollie", "value": null})"),
        body("KeyBodyWithKey", IntegrationKeyBody{"mollie", "live_abc"},
             R"({"provider": "mollie", "value": "live_abc"})"),
        body("SendWithoutSenderOrAttachments", SendBody{"klant@x.nl", "Factuur", "Beste", {}, {}},
             R"({"recipientEmail": "klant@x.nl", "subject": "Factuur", "body": "Beste"})"),
        body("SendWithSenderAndTwoAttachments",
             SendBody{"klant@x.nl", "Factuur", "Beste", "facturen@studionoord.nl",
                      SendBody::keysOf(twoAttachments())},
             R"({"recipientEmail": "klant@x.nl", "subject": "Factuur", "body": "Beste",
                 "fromEmail": "facturen@studionoord.nl", "attachmentKeys": ["att/1", "att/2"]})"),
        body("SendWithNoUploadedFiles",
             SendBody{"k@x.nl", "S", "B", std::nullopt, SendBody::keysOf({})},
             R"({"recipientEmail": "k@x.nl", "subject": "S", "body": "B"})"),
        body("PaymentWithoutDateOrNote", PaymentBody{12100, {}, "cash", {}},
             R"({"amountCents": 12100, "method": "cash"})"),
        body("PaymentPresentEmptyNote", PaymentBody{12100, {}, "cash", ""},
             R"({"amountCents": 12100, "method": "cash", "notes": ""})"),
        body("PaymentSheetEmptyNote",
             PaymentBody::forSheet(12100, std::chrono::year{2026} / 3 / 7, "bank_transfer", ""),
             R"({"amountCents": 12100, "paymentDate": "2026-03-07", "method": "bank_transfer"})"),
        body("PaymentSheetNote", PaymentBody::forSheet(5, std::chrono::year{2026} / 12 / 31, "ideal", "x"),
             R"({"amountCents": 5, "paymentDate": "2026-12-31", "method": "ideal", "notes": "x"})"),
        body("ReadingWithEveryField", fullReading(), R"({
            "source": "device-fm", "confidence": 0.875, "modelVersion": "apple-fm/26.1.0",
            "result": {"isInvoice": true, "senderCompany": "KPN B.V.",
                       "senderAddress": "Wilhelminakade 123", "senderCountry": "NL",
                       "senderVatNumber": "NL009292056B01", "senderKvkNumber": "27124701",
                       "totalAmountCents": 12100, "currency": "EUR", "invoiceDate": "07-03-2026",
                       "invoiceNumber": "F-2026-9",
                       "lines": [{"description": "Abonnement", "quantity": 1.0, "unitPrice": 100.0,
                                  "amount": 100.0},
                                 {"description": "Korting", "amount": -5.5}],
                       "vatBreakdown": [{"rate": 21.0, "amount": 21.0}]}})"),
        body("ReadingWithoutDetails", bareReading(), R"({
            "source": "server-claude", "confidence": 0.5,
            "result": {"isInvoice": false, "currency": "EUR", "lines": [], "vatBreakdown": []}})"),
        body("DecisionSnoozed",
             DecideDashboardActionBody{"act-1", NativeAiActionDecision::snoozed, "2026-03-14"},
             R"({"actionId": "act-1", "decision": "snoozed", "snoozeUntilDate": "2026-03-14"})"),
        body("DecisionDismissed", DecideDashboardActionBody{"act-1", NativeAiActionDecision::dismissed, {}},
             R"({"actionId": "act-1", "decision": "dismissed"})"),
        body("PlannedSend",
             ScheduleInvoiceSendBody{"k@x.nl", "S", "B",
                                     ScheduleInvoiceSendBody::formatScheduledAt(
                                         std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} +
                                         std::chrono::hours{9} + std::chrono::milliseconds{750}),
                                     {}},
             R"({"recipientEmail": "k@x.nl", "subject": "S", "body": "B",
                 "scheduledAt": "2026-03-07T09:00:00Z"})"),
        body("PlannedSendThroughGmail", ScheduleInvoiceSendBody{"k@x.nl", "S", "B", "t", "me@gmail.com"},
             R"({"recipientEmail": "k@x.nl", "subject": "S", "body": "B", "scheduledAt": "t",
                 "fromEmail": "me@gmail.com"})"),
        body("DropboxFolderOnly", UpdateDropboxSettingsBody::make(std::nullopt, "Facturen/{jaar}"),
             R"({"dropboxFolderTemplate": "Facturen/{jaar}"})"),
        body("DropboxAutoUploadOffAsText", UpdateDropboxSettingsBody::make(false, std::nullopt),
             R"({"dropboxAutoUpload": "false"})"),
        body("DropboxAutoUploadOnAsText", UpdateDropboxSettingsBody::make(true, "x"),
             R"({"dropboxAutoUpload": "true", "dropboxFolderTemplate": "x"})"),
        body("NoCalendarChosen", SelectGoogleCalendarBody{}, R"({"driveCalendarId": null})"),
        body("CalendarChosen", SelectGoogleCalendarBody{"cal-1"}, R"({"driveCalendarId": "cal-1"})"),
        body("NoDefaultForNewDocuments", SetDefaultTemplateForNewBody{}, R"({"templateId": null})"),
        body("NoDefaultDocType", SetTemplateDefaultForBody{}, R"({"docType": null})"),
        body("DefaultDocType", SetTemplateDefaultForBody{"invoice"}, R"({"docType": "invoice"})"),
        body("DeleteOrganization", DeleteOrganizationBody{"Studio Noord"},
             R"({"confirmationName": "Studio Noord"})"),
        body("ConnectBunq", ConnectBunqBody{"key"}, R"({"apiKey": "key"})"),
        body("CategorizeWithoutType", CategorizeIncomingInvoiceBody{"prive", {}}, R"({"category": "prive"})"),
        body("CategorizeWithType", CategorizeIncomingInvoiceBody{"zakelijk", "receipt"},
             R"({"category": "zakelijk", "invoiceType": "receipt"})"),
        body("IncomingInvoiceAmountOnly", UpdateIncomingInvoiceBody{.extractedAmount = 12100},
             R"({"extractedAmount": 12100})"),
        body("IncomingInvoiceEveryField",
             UpdateIncomingInvoiceBody{"KPN", "f@kpn.com", 1, "2026-03-07"},
             R"({"extractedSenderCompany": "KPN", "senderEmail": "f@kpn.com", "extractedAmount": 1,
                 "extractedInvoiceDate": "2026-03-07"})"),
        body("MiraboFolderOne", UpdateMiraboSettingsBody{.miraboFolderPrive = "P/{jaar}"},
             R"({"miraboFolderPrive": "P/{jaar}"})"),
        body("MiraboFoldersAll", UpdateMiraboSettingsBody{"Z", "P", "G"},
             R"({"miraboFolderZakelijk": "Z", "miraboFolderPrive": "P", "miraboFolderGemengd": "G"})"),
        body("AddDayOff", AddScheduleDayOffBody{"2026-07-20", "vakantie"},
             R"({"date": "2026-07-20", "type": "vakantie"})")),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// Empty means that no member was given, not that no member has content: clearing a member with
// nullptr or setting it to "" is a change that has to be sent. A check on the values alone would
// lose both.
TEST(BodyModelBuilders, PatchesKnowWhenTheyAreEmpty) {
    EXPECT_TRUE(OrgSettingsPatch{}.isEmpty());
    EXPECT_FALSE(OrgSettingsPatch{.replyToEmail = nullptr}.isEmpty());
    EXPECT_FALSE(OrgSettingsPatch{.footerText = ""}.isEmpty());
    EXPECT_TRUE(EmailTemplatePatch{}.isEmpty());
    EXPECT_FALSE(EmailTemplatePatch{.style = nullptr}.isEmpty());
}

// The chosen alias wins, and without a choice the account's own address is used.
TEST(BodyModelBuilders, SenderIsTheChosenAliasThenTheGmailAddressAndNoneWithoutGmail) {
    const NativeGmailAliasInfo gmail{true, "anna@gmail.com", {{"facturen@x.nl", true}}};
    EXPECT_EQ(SendBody::sender(gmail, std::string("facturen@x.nl")), "facturen@x.nl");
    EXPECT_EQ(SendBody::sender(gmail, std::nullopt), "anna@gmail.com");
    // The address is still filled in and an alias is passed below, yet the false flag alone must
    // yield no sender; otherwise the body would carry a fromEmail without Gmail.
    const NativeGmailAliasInfo resend{false, "anna@gmail.com", {}};
    EXPECT_EQ(SendBody::sender(resend, std::string("facturen@x.nl")), std::nullopt);
}

TEST(BodyModelBuilders, PlannedMomentIsWholeSecondsUTCWhateverTheDeviceZone) {
    using namespace std::chrono;
    // 23:30 in New York on 6 March is already 7 March in UTC.
    const auto moment = sys_days{year{2026} / 3 / 7} + hours{4} + minutes{30} + seconds{5};
    // The moment is a system-clock time, which counts in UTC, so the hours given come back
    // unchanged whatever zone the test machine is in.
    EXPECT_EQ(ScheduleInvoiceSendBody::formatScheduledAt(moment), "2026-03-07T04:30:05Z");
    // Fractions are cut off, not rounded: one millisecond before midnight is 23:59:59.999 on 30
    // December, and rounding to the nearest second would move it to the next day.
    EXPECT_EQ(ScheduleInvoiceSendBody::formatScheduledAt(sys_days{year{1999} / 12 / 31} - milliseconds{1}),
              "1999-12-30T23:59:59Z");
}

}  // namespace
}  // namespace brevanto
