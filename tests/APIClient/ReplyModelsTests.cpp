// Reply records of the feature endpoints: each decodes a full fixture and writes it
// back to the same keys and values; then every key of the fixture is taken away,
// set to null and given a value of another kind, and the record must fail exactly
// where the key is required (with the key's path) and cope where it is optional.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "APIClient/AuditModels.hpp"
#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/DataPrivacyModels.hpp"
#include "APIClient/ScheduleDayOffModels.hpp"
#include "APIClient/FeatureCallModels.hpp"
#include "APIClient/FontProfileModels.hpp"
#include "APIClient/InboxModels.hpp"
#include "APIClient/IntegrationModels.hpp"
#include "APIClient/InvoiceActionModels.hpp"
#include "APIClient/OrgSettingsModels.hpp"
#include "APIClient/TeamModels.hpp"
#include "APIClient/TemplateModels.hpp"
#include "Sync/JSONCoding.hpp"

namespace brevanto {
namespace {

using nlohmann::json;

// Reads the whole file into one string. The path starts at the directory in BREVANTO_SOURCE_DIR,
// or at the working directory when the variable is unset, so without it the tests must run from
// the root of the source tree.
std::string fixtureText(const std::string& name) {
    const char* root = std::getenv("BREVANTO_SOURCE_DIR");
    const std::string path =
        std::string(root ? root : ".") + "/tests/APIClient/fixtures/models/" + name;
    std::ifstream file(path);
    // A stream that failed to open would give an empty text, and the parse error after it would
    // not say which file was meant. Throwing here puts the path into the failure of the running
    // test.
    if (!file) throw std::runtime_error("missing fixture " + path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Decodes the text as the record and writes the record back.
using RoundTrip = std::function<std::string(const std::string&)>;

// Hides the record type behind a plain text-to-text function, so that records with no common base
// fit into one table and run through the same tests. A DecodingError from the decoder passes
// through the std::function unchanged, which decodingErrorOf relies on.
template <typename T>
RoundTrip roundTripOf() {
    return [](const std::string& text) { return encodeJSONText(decodeJSONText<T>(text)); };
}

// One row of the table below: a reply record, a JSON document that fills it, and the keys it
// cannot do without. The tests derive their broken documents from these, so a new record needs a
// row but no new test code.
struct ReplyCase {
    std::string name;
    std::string source;  // a fixture file name, or the JSON itself
    RoundTrip roundTrip;
    // Key paths that the record requires, written as DecodingError::pathString
    // writes them. Every other key of the fixture is optional.
    std::set<std::string> required;

    // The first character decides how the source is read: {"updated": 4} is parsed as it stands,
    // while team.json is loaded from the fixture directory. The source must therefore not be
    // empty, and inline JSON must open with the brace, without a space or line break before it.
    [[nodiscard]] json fixture() const {
        return json::parse(source.front() == '{' ? source : fixtureText(source));
    }
};

// Splits at white space, so "id name" gives two paths and "" gives an empty set, meaning that no
// key is required. Where a list is written as several adjacent literals, each piece but the last
// needs a trailing space, or the last path of one and the first of the next become one word.
std::set<std::string> paths(std::string_view spaceSeparated) {
    std::set<std::string> out;
    std::istringstream words{std::string(spaceSeparated)};
    for (std::string word; words >> word;) out.insert(word);
    return out;
}

// T appears in no parameter and so cannot be deduced; a row names it explicitly. This is the one
// place where the record type is bound to its name, source and required paths.
template <typename T>
ReplyCase reply(std::string name, std::string source, std::string_view required) {
    return {std::move(name), std::move(source), roundTripOf<T>(), paths(required)};
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplyCase. Without it a failure would print the bytes of the parameter in place of the record's
// name.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// Every object key of the fixture, at every depth; of an array, the first element.
struct KeyPath {
    // The same place in two notations that are built in step: the text is compared with error
    // paths and with the required set, the pointer reads and changes the document.
    std::string text;         // "recentActivity[0].totalCents"
    json::json_pointer where;  // "/recentActivity/0/totalCents"
};

// Walks depth first and lists a key before the keys inside it. {"a": [{"b": 1}]} gives "a" and
// then "a[0].b" with the pointer /a/0/b. An array element gets no entry of its own, so each entry
// ends in an object key, which eraseAt needs. Scalars and empty arrays end the walk.
void collectKeys(const json& value, const std::string& prefix, const json::json_pointer& at,
                 std::vector<KeyPath>& out) {
    if (value.is_object()) {
        for (const auto& [key, member] : value.items()) {
            // At the top level there is no prefix, and joining with a dot regardless would give
            // ".id", which matches neither the required set nor the decoder's path.
            const std::string text = prefix.empty() ? key : prefix + "." + key;
            out.push_back({text, at / key});
            collectKeys(member, text, at / key, out);
        }
    } else if (value.is_array() && !value.empty()) {
        // Going into the first element alone means that a key found just in later elements is not
        // listed. The first element of a fixture list should therefore carry the optional keys
        // that are to be tested.
        collectKeys(value[0], prefix + "[0]", at / 0, out);
    }
}

// Starts the walk with an empty prefix and the empty pointer, which stands for the document
// itself. The pointers hold no reference to the fixture, so they can be applied to changed copies
// of it.
std::vector<KeyPath> keysOf(const json& fixture) {
    std::vector<KeyPath> out;
    collectKeys(fixture, "", json::json_pointer(), out);
    return out;
}

// Splits the pointer into its container and its last key: /a/0/b erases "b" from the object at
// /a/0. For a top-level key the parent is the empty pointer, and so the document. The pointer must
// not itself be empty, as it then has no last key.
void eraseAt(json& document, const json::json_pointer& where) {
    document[where.parent_pointer()].erase(where.back());
}

// A value of another JSON kind than `value`.
std::vector<json> otherKinds(const json& value) {
    // The choices include near misses that a lenient decoder might convert, such as 1 or "true"
    // for a boolean and "7" for a number.
    if (value.is_string()) return {7, true, json::object({{"a", 1}})};
    if (value.is_boolean()) return {1, "true"};
    // 2.5 is also a JSON number, but it has no exact integer value, so decoding it must fail and
    // not round or cut it to 2.
    if (value.is_number_integer()) return {"7", 2.5, false};
    // A whole number is left out of this list on purpose of the rule tested in
    // WholeNumbersDecodeAsDecimals: 12 is a valid value for a decimal member.
    if (value.is_number_float()) return {"7.5", true};
    if (value.is_array()) return {json::object(), "x"};
    if (value.is_object()) return {json::array(), 7};
    // A null in a fixture has no wrong kinds here, so the loop over them does not run for that
    // key.
    return {};
}

// Returns a copy of the error so that the caller can check both its kind and its path. When
// decoding succeeds, the runtime_error leaves the test body, which fails the test and skips the
// remaining keys of that record.
DecodingError decodingErrorOf(const ReplyCase& c, const json& document) {
    try {
        c.roundTrip(document.dump());
    } catch (const DecodingError& error) {
        return error;
    }
    throw std::runtime_error("decoded without error");
}

// Holds no state of its own; each test gets its row from GetParam and parses a new fixture from
// it.
class ReplyModels : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyModels, FullFixtureWritesBackTheSameKeysAndValues) {
    const auto& c = GetParam();
    const json fixture = c.fixture();
    // Both sides are compared as parsed JSON, so key order and spacing do not count. Numbers
    // compare by value, so 12 and 12.0 are equal here. A key that the record drops, or one it
    // adds, makes the two differ.
    EXPECT_EQ(json::parse(c.roundTrip(fixture.dump())), fixture);
}

// Guards the table itself. The tests below look up fixture keys in the required set, so a required
// path that the fixture lacks would simply not be tried. A path such as "events[1].id" fails here
// too, since keysOf goes into element 0 alone.
TEST_P(ReplyModels, RequiredPathsExistInTheFixture) {
    const auto& c = GetParam();
    std::set<std::string> present;
    for (const auto& key : keysOf(c.fixture())) present.insert(key.text);
    for (const auto& path : c.required) EXPECT_TRUE(present.contains(path)) << path;
}

TEST_P(ReplyModels, MissingOrNullKeyFailsWhereRequiredAndIsLeftOutWhereOptional) {
    const auto& c = GetParam();
    const json fixture = c.fixture();
    // Containers are tried as well as the keys inside them. In the ImportResult row "result" is
    // optional while "result.rowsInserted" is required: the whole object may be absent, but once
    // it is present it must be complete.
    for (const auto& key : keysOf(fixture)) {
        SCOPED_TRACE(key.text);
        json missing = fixture;
        eraseAt(missing, key.where);
        json null = fixture;
        // Overwrites the value and keeps the key, which is what sets this document apart from the
        // one where the key is erased.
        null[key.where] = nullptr;

        if (c.required.contains(key.text)) {
            // The two failures must stay distinguishable: an absent key is keyNotFound, a key
            // holding null is valueNotFound. Both must report the path of the key itself and not
            // that of the object around it.
            const auto absentError = decodingErrorOf(c, missing);
            EXPECT_EQ(absentError.kind(), DecodingError::Kind::keyNotFound);
            EXPECT_EQ(absentError.pathString(), key.text);
            const auto nullError = decodingErrorOf(c, null);
            EXPECT_EQ(nullError.kind(), DecodingError::Kind::valueNotFound);
            EXPECT_EQ(nullError.pathString(), key.text);
        } else {
            // Absent and null both mean no value, and no value is never written as null.
            EXPECT_EQ(json::parse(c.roundTrip(missing.dump())), missing);
            // The expected result is the document without the key, not the one that was sent. For
            // InvoiceEmailPreview, {"text": "Beste klant", "html": null} has to come back as
            // {"text": "Beste klant"}.
            EXPECT_EQ(json::parse(c.roundTrip(null.dump())), missing);
        }
    }
}

// Being optional excuses a value that is absent or null, not one of the wrong kind. A decoder that
// turned such a value into "no value" would pass the test above and fail here.
TEST_P(ReplyModels, ValueOfAnotherKindFailsAtItsKeyRequiredOrNot) {
    const auto& c = GetParam();
    const json fixture = c.fixture();
    for (const auto& key : keysOf(fixture)) {
        for (const auto& wrong : otherKinds(fixture[key.where])) {
            SCOPED_TRACE(key.text + " = " + wrong.dump());
            json document = fixture;
            document[key.where] = wrong;
            const auto error = decodingErrorOf(c, document);
            // For an object or array the path must stop at the key that holds it: "aliases" set to
            // {} is reported as "aliases", not as a key missing further inside.
            EXPECT_EQ(error.pathString(), key.text);
            // Either kind is accepted, because a value such as 2.5 for an integer can be seen as a
            // wrong type or as a bad number. The path above is held to exactly.
            EXPECT_TRUE(error.kind() == DecodingError::Kind::typeMismatch ||
                        error.kind() == DecodingError::Kind::dataCorrupted)
                << DecodingError::kindName(error.kind());
        }
    }
}

// Lets a server add keys to a reply without breaking clients that do not know them.
TEST_P(ReplyModels, KeysTheRecordDoesNotNameAreIgnoredAtEveryLevel) {
    const auto& c = GetParam();
    const json fixture = c.fixture();
    json document = fixture;
    document["zzUnknown"] = {{"nested", json::array({1, "x"})}};
    // The keys come from the untouched fixture, so the added ones are not visited themselves.
    for (const auto& key : keysOf(fixture)) {
        // The check is needed because indexing an array or a scalar with a string key throws in
        // nlohmann::json.
        if (fixture[key.where].is_object()) document[key.where]["zzUnknown"] = 12.5;
    }
    // Compared with the fixture and not with the document that was sent: unknown keys are dropped,
    // not carried through to the output.
    EXPECT_EQ(json::parse(c.roundTrip(document.dump())), fixture);
}

// A row gives the test name, the source and the required paths. A path below an optional container
// is listed without the container, as with "cashflow[0].datum". A key left out of the list is
// tested as optional, so a forgotten one fails when its absence raises an error. The lambda at the
// end uses the name as the test's suffix, so names must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    AllReplies, ReplyModels,
    ::testing::Values(
        reply<NativeOrgSettings>("OrgSettings", "org-settings.json", "id organizationId"),
        reply<FetchFontsResp>(
            "Fonts", "fonts.json",
            "families families[0].family families[0].variants families[0].variants[0].id "
            "families[0].variants[0].weight families[0].variants[0].style "
            "families[0].variants[0].displayName families[0].variants[0].storageKey"),
        reply<NativeFontUploadResult>("FontUpload", "font-upload.json",
                                      "id displayName family weight style storageKey"),
        reply<NativeProfile>("Profile", "profile.json", "id name email createdAt"),
        reply<ProfilePhotoResponse>("ProfilePhoto", R"({"image": "/api/uploads/p/1.png"})", "image"),
        reply<NativeIntegrationStatus>(
            "Integrations", "integrations.json",
            "google google.connected google.tokenExpired google.autoUpload google.folderTemplate "
            "dropbox dropbox.connected dropbox.tokenExpired dropbox.autoUpload "
            "dropbox.folderTemplate bunq bunq.connected miraboFolders miraboFolders.zakelijk "
            "miraboFolders.prive miraboFolders.gemengd mollieConfigured resendConfigured "
            "postcodeConfigured anthropicConfigured"),
        reply<CloudSyncStatus>("CloudSync",
                               R"({"pending": 2, "done": 10, "failed": 1, "permanent": 0})",
                               "pending done failed permanent"),
        reply<NativeCalendar>("Calendar", R"({"id": "cal-9", "summary": "Nieuw"})", "id summary"),
        reply<NativeGoogleCalendars>("GoogleCalendars", "google-calendars.json",
                                     "connected calendars calendars[0].id calendars[0].summary"),
        reply<NativeImportResult>(
            "ImportResult", "import-result.json",
            "ok result.rowsInserted result.assetsRestored result.warnings "
            "result.versions.bundleApp result.versions.runtimeApp result.versions.bundleSchema "
            "result.versions.runtimeSchema"),
        reply<NativeDataStats>(
            "DataStats", "data-stats.json",
            "storage storage.total storage.byPrefix storage.byPrefix.mirabo "
            "storage.byPrefix.invoices storage.byPrefix.logos storage.byPrefix.fonts records "
            "records.invoices records.contacts records.transactions records.total"),
        reply<NativeMiraboSettings>(
            "MiraboSettings", "mirabo-settings.json",
            "folderZakelijk folderPrive folderGemengd rules rules[0].id "
            "rules[0].senderEmailPattern rules[0].suggestedCategory rules[0].isSkip "
            "rules[0].matchCount"),
        reply<MiraboUploadResponse>("MiraboUpload", R"({"ids": ["ii-1", "ii-2"]})", "ids"),
        reply<ExtractionSubmissionResponse>(
            "ExtractionSubmission", R"({"accepted": true, "source": "device-fm", "fallback": false})",
            "accepted source"),
        reply<NativeTeam>(
            "Team", "team.json",
            "members members[0].userId members[0].name members[0].email members[0].role invites "
            "invites[0].id invites[0].email invites[0].expiresAt callerUserId callerIsAdmin"),
        reply<NativeMemberDetail>(
            "MemberDetail", "member-detail.json",
            "profile profile.userId profile.name profile.email profile.role profile.createdAt "
            "sessions sessions[0].id sessions[0].createdAt sessions[0].expiresAt activity "
            "activity[0].id activity[0].timestamp activity[0].action activity[0].entityType "
            "activity[0].entityId"),
        reply<NativeEmailTemplate>("EmailTemplate", "email-template.json",
                                   "id organizationId name createdAt updatedAt"),
        reply<NativeEmailTemplatePreview>("EmailTemplatePreview",
                                          R"({"text": "Beste klant", "html": "<p>Beste klant</p>"})",
                                          "text"),
        reply<FetchBuiltinVariablesResp>(
            "BuiltinVariables", "builtin-variables.json",
            "groups groups[0].category groups[0].rows groups[0].rows[0].key "
            "groups[0].rows[0].label groups[0].rows[0].sample"),
        reply<NativeDashboardSummary>(
            "DashboardSummary", "dashboard-summary.json",
            "serverTime revenueThisMonthCents outstandingCents outstandingCount overdueCents "
            "overdueCount recentActivity recentActivity[0].id recentActivity[0].status "
            "recentActivity[0].totalCents recentActivity[0].updatedAt "
            "vrijTeBestedenOpbouw.banksaldoCents vrijTeBestedenOpbouw.btwSchuldCents "
            "vrijTeBestedenOpbouw.ibReserveCents upcomingDueDates[0].id "
            "upcomingDueDates[0].totalCents upcomingDueDates[0].isOverdue revenueByMonth[0].month "
            "revenueByMonth[0].totalCents inkomstenUitgaven[0].month "
            "inkomstenUitgaven[0].inkomsten inkomstenUitgaven[0].uitgaven "
            "btwPerKwartaal[0].kwartaal btwPerKwartaal[0].teBetalen btwPerKwartaal[0].teVorderen "
            "btwPerKwartaal[0].perSaldo cashflow[0].datum cashflow[0].saldoCents "
            "winstVerlies[0].month openstaandPerMaand[0].maand openstaandPerMaand[0].openstaandCents "
            "btwSaldoPerKwartaal[0].kwartaal btwSaldoPerKwartaal[0].teBetalen "
            "btwSaldoPerKwartaal[0].teVorderen btwSaldoPerKwartaal[0].perSaldo"),
        reply<NativeDashboardBriefing>(
            "DashboardBriefing", "dashboard-briefing.json",
            "enabled overdueInvoices[0].invoiceId overdueInvoices[0].outstandingCents "
            "overdueInvoices[0].daysOverdue actions[0].id actions[0].title "
            "actions[0].meta.sourcePassage.content actions[0].availableActions[0].key "
            "actions[0].availableActions[0].label cards[0].id cards[0].state cards[0].aiText "
            "cards[0].recentCashflowSeries[0].datum cards[0].recentCashflowSeries[0].Saldo "
            "cards[0].ibForecastCents.low cards[0].ibForecastCents.expected "
            "cards[0].ibForecastCents.high cards[0].subscores[0].key cards[0].subscores[0].label "
            "cards[0].subscores[0].applicable cards[0].subscores[0].count "
            "cards[0].subscores[0].deduction"),
        reply<NativeInvoiceActionResponse>(
            "InvoiceAction",
            R"({"id": "inv-77", "status": "paid", "invoiceNumber": "SN-2026-0041",
                "sentAt": "2026-03-01T10:00:00.000Z", "paidAt": "2026-03-06T12:00:00.000Z",
                "totalCents": 121000})",
            "id status totalCents"),
        reply<NativeReminderResponse>(
            "Reminder", R"({"id": "inv-77", "level": "reminder_2", "reminderId": "rem-3"})",
            "id level reminderId"),
        reply<NativeInvoiceEmailPreview>("InvoiceEmailPreview",
                                         R"({"text": "Beste klant", "html": "<p>Beste</p>"})", "text"),
        reply<NativeSetTemplateResponse>("SetTemplate", R"({"id": "inv-77", "templateId": "layout-3"})",
                                         "id"),
        reply<NativeScheduleResponse>(
            "Schedule",
            R"({"id": "inv-77", "invoiceNumber": "SN-2026-0041",
                "scheduledSendAt": "2026-03-09T09:00:00Z", "status": "scheduled"})",
            "id status"),
        reply<NativeGmailAliasInfo>(
            "GmailAliases",
            R"({"isGmail": true, "gmailAddress": "anna@gmail.com",
                "aliases": [{"email": "facturen@studionoord.nl", "isDefault": true}]})",
            "isGmail aliases aliases[0].email aliases[0].isDefault"),
        reply<UploadInvoiceAttachmentsResp>(
            "UploadedAttachments",
            R"({"attachments": [{"key": "att/1", "filename": "uren.pdf",
                                 "contentType": "application/pdf", "size": 5000000000}]})",
            "attachments attachments[0].key attachments[0].filename attachments[0].contentType "
            "attachments[0].size"),
        reply<NativeTimelineResponse>(
            "Timeline", "timeline.json",
            "events events[0].id events[0].kind events[0].occurredAt events[0].description"),
        reply<FetchAuditLogResp>(
            "AuditLog", "audit-log.json",
            "entries entries[0].id entries[0].timestamp entries[0].userId entries[0].action "
            "entries[0].entityType entries[0].entityId hasMore"),
        reply<MarkReadResponse>("MarkRead", R"({"updated": 4})", "updated"),
        reply<AvatarUploadResponse>("AvatarUpload",
                                    R"({"avatarUrl": "/api/uploads/avatars/c-1.png", "serverRevision": 12})",
                                    "avatarUrl serverRevision"),
        reply<FetchScheduleDaysOffResponse>(
            "DaysOff", "days-off.json",
            "daysOff daysOff[0].id daysOff[0].scheduleId daysOff[0].date daysOff[0].type "
            "daysOff[0].createdAt"),
        reply<AddScheduleDayOffResponse>(
            "AddedDayOff",
            R"({"dayOff": {"id": "off-2", "scheduleId": "sch-1", "date": "2026-05-05",
                           "type": "ziek", "createdAt": "2026-03-07T09:00:00.000Z"}})",
            "dayOff dayOff.id dayOff.scheduleId dayOff.date dayOff.type dayOff.createdAt"),
        reply<DecideDashboardActionResp>("DecideAction", R"({"ok": true})", "ok"),
        reply<UploadOrgLogoResp>("OrgLogo",
                                 R"({"logoPath": "logos/org-1.png", "logoPdfPath": "logos/org-1.pdf"})",
                                 "logoPath logoPdfPath"),
        reply<DeleteFontResp>("DeleteFont", R"({"ok": true})", "ok"),
        reply<ConnectBunqResp>("ConnectBunq", R"({"userName": "Anna de Vries"})", ""),
        reply<DuplicateInvoiceTemplateResp>("DuplicateTemplate", R"({"id": "layout-9"})", "id"),
        reply<ReextractIncomingInvoiceResp>("Reextract", R"({"dispatched": false})", "dispatched"),
        reply<CreateReverseBillingInvoiceResp>("ReverseBilling", R"({"invoiceId": "inv-90"})",
                                               "invoiceId")),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return info.param.name; });

// What the structural table cannot see: the values themselves and the odd keys.

TEST(ReplyModelValues, FixturesDecodeIntoTheirMembers) {
    const auto summary = decodeJSONText<NativeDashboardSummary>(fixtureText("dashboard-summary.json"));
    // A negative amount has to keep its sign, so the member must be signed.
    EXPECT_EQ(summary.btwSaldoCents, -35000);
    // 37.5 has an exact binary form, as does 12.5 below, so plain equality works without a
    // tolerance.
    EXPECT_EQ(summary.margePercent, 37.5);
    // ASSERT stops the test here, where EXPECT would go on and dereference an empty optional on
    // the next line.
    ASSERT_TRUE(summary.vrijTeBestedenOpbouw.has_value());
    EXPECT_EQ(summary.vrijTeBestedenOpbouw->banksaldoCents, 2450000);
    ASSERT_TRUE(summary.cashflow.has_value());
    EXPECT_EQ(summary.cashflow->at(0).saldoCents, 2300000);

    const auto briefing = decodeJSONText<NativeDashboardBriefing>(fixtureText("dashboard-briefing.json"));
    ASSERT_TRUE(briefing.cards.has_value());
    ASSERT_TRUE(briefing.cards->at(0).recentCashflowSeries.has_value());
    // This point reads its balance from the key "Saldo", while the dashboard item above reads
    // "saldoCents", although both members are called saldoCents. A round trip alone would not show
    // that the value reached the right member.
    EXPECT_EQ(briefing.cards->at(0).recentCashflowSeries->at(0).saldoCents, 2300000);
    EXPECT_EQ(briefing.revenueDeltaPercent, 12.5);

    const auto stats = decodeJSONText<NativeDataStats>(fixtureText("data-stats.json"));
    // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so the total needs a
    // 64-bit member.
    EXPECT_EQ(stats.storage.total, 5000000000);

    const auto audit = decodeJSONText<FetchAuditLogResp>(fixtureText("audit-log.json"));
    // The details are compared as text, so spacing counts: the member must hold the compact form.
    EXPECT_EQ(audit.entries.at(0).detailsJson, R"({"amountCents":121000})");
}

TEST(ReplyModelValues, WholeNumbersDecodeAsDecimals) {
    // The JSON writes 12 without a fraction, which the parser stores as an integer, yet the member
    // is a decimal. The other keys are those the record requires, so the optional lists stay
    // absent.
    const auto summary = decodeJSONText<NativeDashboardSummary>(
        R"({"serverTime": "t", "revenueThisMonthCents": 0, "outstandingCents": 0,
            "outstandingCount": 0, "overdueCents": 0, "overdueCount": 0, "recentActivity": [],
            "margePercent": 12})");
    EXPECT_EQ(summary.margePercent, 12.0);
    EXPECT_EQ(summary.recentActivity.size(), 0u);
    EXPECT_FALSE(summary.upcomingDueDates.has_value());

    const auto briefing = decodeJSONText<NativeDashboardBriefing>(
        R"({"enabled": false, "revenueDeltaPercent": 5, "cards": []})");
    EXPECT_EQ(briefing.revenueDeltaPercent, 5.0);
    // An empty list in the JSON gives an optional that holds an empty vector, while "actions",
    // which is absent, gives an optional without a value.
    ASSERT_TRUE(briefing.cards.has_value());
    EXPECT_TRUE(briefing.cards->empty());
    EXPECT_FALSE(briefing.actions.has_value());
}

TEST(ReplyModelValues, EmptyListsStayListsAndEmptyObjectsStayRecords) {
    // Here "upcomingDueDates" is present but empty. Together with the previous test, which omits
    // it, this fixes the difference between "none" and "not sent".
    const auto summary = decodeJSONText<NativeDashboardSummary>(
        R"({"serverTime": "t", "revenueThisMonthCents": 0, "outstandingCents": 0,
            "outstandingCount": 0, "overdueCents": 0, "overdueCount": 0, "recentActivity": [],
            "upcomingDueDates": []})");
    ASSERT_TRUE(summary.upcomingDueDates.has_value());
    EXPECT_TRUE(summary.upcomingDueDates->empty());

    // With "ok" false the reply is still valid without "result". The empty "manifest" object must
    // give a record whose members are unset, not a missing record.
    const auto imported = decodeJSONText<NativeImportResult>(R"({"ok": false, "manifest": {}})");
    ASSERT_TRUE(imported.manifest.has_value());
    EXPECT_EQ(*imported.manifest, NativeImportResult::Manifest{});
    EXPECT_FALSE(imported.result.has_value());
    // Compares the exact text, so unset members may not show up as null.
    EXPECT_EQ(encodeJSONText(*imported.manifest), "{}");

    EXPECT_EQ(decodeJSONText<ConnectBunqResp>("{}").userName, std::nullopt);
    // An empty string counts as a value and satisfies a required key, unlike null.
    EXPECT_EQ(decodeJSONText<ProfilePhotoResponse>(R"({"image": ""})").image, "");
}

TEST(ReplyModelValues, MisspelledOrWrongShapeKeysFailTheWholeReply) {
    // The decode functions return nothing, which lets cases for different record types share one
    // list; the decoded value is discarded because a case is expected to throw.
    struct Case {
        std::string name;
        std::function<void()> decode;
        std::string path;
    };
    // Keys match exactly, including case, and the two cash-flow types do not accept each other's
    // balance key. The list cases put the fault in the second element, which the table tests do
    // not reach: in ["ok", 3] the path is "warnings[1]". A reply that is not an object fails at
    // the root, whose path is empty.
    const std::vector<Case> cases{
        {"cash-flow point balance in lower case",
         [] {
             (void)decodeJSONText<NativeAiCard>(
                 R"({"id": "c", "state": "s", "aiText": "t",
                     "recentCashflowSeries": [{"datum": "2026-03-01", "saldo": 1000}]})");
         },
         "recentCashflowSeries[0].Saldo"},
        {"cash-flow point balance under the member name",
         [] {
             (void)decodeJSONText<NativeAiCashflowPoint>(R"({"datum": "d", "saldoCents": 1000})");
         },
         "Saldo"},
        {"dashboard cash-flow item balance under another key",
         [] { (void)decodeJSONText<NativeCashflowItem>(R"({"datum": "d", "Saldo": 1000})"); },
         "saldoCents"},
        {"avatar reply in snake case",
         [] {
             (void)decodeJSONText<AvatarUploadResponse>(
                 R"({"avatar_url": "/a.png", "serverRevision": 3})");
         },
         "avatarUrl"},
        {"day off as an array",
         [] { (void)decodeJSONText<AddScheduleDayOffResponse>(R"({"dayOff": []})"); }, "dayOff"},
        {"a warning that is not text",
         [] {
             (void)decodeJSONText<NativeImportResult::Outcome>(
                 R"({"rowsInserted": 1, "assetsRestored": 0, "warnings": ["ok", 3]})");
         },
         "warnings[1]"},
        {"a fault in the second element of a list",
         [] {
             (void)decodeJSONText<NativeTimelineResponse>(
                 R"({"events": [{"id": "1", "kind": "sent", "occurredAt": "t", "description": "d"},
                                {"id": "2", "kind": "sent", "occurredAt": "t"}]})");
         },
         "events[1].description"},
        {"an ok of 1 instead of true",
         [] { (void)decodeJSONText<DeleteFontResp>(R"({"ok": 1})"); }, "ok"},
        {"a reply that is not an object", [] { (void)decodeJSONText<MarkReadResponse>("[]"); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.decode();
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& error) {
            // The path alone is compared, since the cases mix absent keys with values of the wrong
            // kind.
            EXPECT_EQ(error.pathString(), c.path);
        }
    }
}

// Identity and equality answer different questions: the first tells whether two items stand for
// the same entry, the second whether their content is the same. Two totals for "2026-03" share an
// identity and are still unequal.
TEST(ReplyModelValues, ListItemsAreIdentifiedByTheirNamedMember) {
    const NativeRevenueMonth a{"2026-03", 100};
    const NativeRevenueMonth b{"2026-03", 200};
    EXPECT_EQ(a.identity(), b.identity());
    EXPECT_NE(a, b);

    NativeFontVariant v1{"f", 400, "normal", "Regular", std::nullopt, "k1", std::nullopt};
    NativeFontVariant v2 = v1;
    // A change to one member of a copy must be enough to make the variants unequal, so equality
    // has to take storageKey into account.
    v2.storageKey = "k2";
    EXPECT_NE(v1, v2);

    // The designated initialisers set one member and leave the others at their defaults, so the
    // expected text can come from that member alone.
    EXPECT_EQ(NativeTeamMember{.userId = "u-1"}.identity(), "u-1");
    EXPECT_EQ(NativeBuiltinVarGroup{.category = "Factuur"}.identity(), "Factuur");
    EXPECT_EQ(NativeOverdueInvoice{.invoiceId = "inv-1"}.identity(), "inv-1");
    EXPECT_EQ(UploadedAttachment{.key = "att/1"}.identity(), "att/1");
    EXPECT_EQ(NativeGmailAlias{.email = "a@b.nl"}.identity(), "a@b.nl");
}

}  // namespace
}  // namespace brevanto
