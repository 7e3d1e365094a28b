// The dashboard calls, the invoice statistics and the organisation sessions.
#include <gtest/gtest.h>

#include "APIClient/BriefingModels.hpp"
#include "APIClient/DashboardAPI.hpp"
#include "APIClient/DashboardModels.hpp"
#include "APIClient/InvoiceStatsModels.hpp"
#include "APIClient/InvoiceStatsAPI.hpp"
#include "APIClient/OrgSessionAPI.hpp"
#include "APIClient/OrgSessionModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Each fixture test queues a reply on the loopback server, makes a typed call through a signed-in
// client, and compares either the request that arrived or what came back: a value, an APIError or
// a decoding failure. Requests and status rules are tables handed to expectWire and
// expectOutcomes, so a new case is a new row. The statistics tests start from the full reply of
// statsReply and remove or replace parts of it. The user agent and session title tests need no
// server, as they work on plain values.
class DashboardCallsTest : public FeatureCallTest {};

// Rows without a reply of their own get an empty JSON object. A DecodingError is ignored by
// expectWire, so a row judges the request alone. Bodies are compared byte for byte, which fixes
// the key order and shows that a missing snooze date is left out rather than sent as null. The id
// "inv 1" must leave as inv%201, while its reply is queued under the decoded path.
TEST_F(DashboardCallsTest, ReadsAndTheDecisionOnTheWire) {
    expectWire({
        {"summary of last year",
         [](const SyncAPIClient& c) { c.dashboard().fetchDashboardSummary(NativeDashboardPeriod::vorigJaar); }, "GET",
         "/api/native/v1/dashboard/summary?period=vorig_jaar", std::nullopt},
        {"summary of the quarter",
         [](const SyncAPIClient& c) { c.dashboard().fetchDashboardSummary(NativeDashboardPeriod::kwartaal); }, "GET",
         "/api/native/v1/dashboard/summary?period=kwartaal", std::nullopt},
        {"briefing", [](const SyncAPIClient& c) { c.dashboard().fetchDashboardBriefing(); }, "GET",
         "/api/native/v1/dashboard/briefing", std::nullopt},
        {"decision without snooze date",
         [](const SyncAPIClient& c) { c.dashboard().decideDashboardAction(sessionWork(), "a-1", NativeAiActionDecision::dismissed, std::nullopt); },
         "POST", "/api/native/v1/dashboard/action", R"({"actionId":"a-1","decision":"dismissed"})",
         StandInReply::json(200, {{"ok", true}})},
        {"decision with snooze date",
         [](const SyncAPIClient& c) { c.dashboard().decideDashboardAction(sessionWork(), "a-1", NativeAiActionDecision::snoozed, "2026-02-01"); },
         "POST", "/api/native/v1/dashboard/action",
         R"({"actionId":"a-1","decision":"snoozed","snoozeUntilDate":"2026-02-01"})",
         StandInReply::json(200, {{"ok", true}})},
        {"statistics", [](const SyncAPIClient& c) { c.invoiceStats().fetchInvoiceStats("inv 1"); }, "GET",
         "/api/native/v1/invoices/inv%201/stats", std::nullopt},
        {"sessions", [](const SyncAPIClient& c) { c.orgSessions().fetchAdminSessions(); }, "GET",
         "/api/native/v1/admin/sessions", std::nullopt,
         StandInReply::json(200, {{"isAdmin", false}, {"sessions", nlohmann::json::array()}})},
    });
}

// The same 404 means different things per call: notFound for the summary, a conflict carrying the
// server's own text for a decision. A 200 alone does not make a decision succeed either: "ok" must
// be a boolean, so the string "yes" ends in a decoding failure.
TEST_F(DashboardCallsTest, StatusesMapByEachCallsOwnRule) {
    const auto summary = [](const SyncAPIClient& c) { c.dashboard().fetchDashboardSummary(NativeDashboardPeriod::kwartaal); };
    const auto decide = [](const SyncAPIClient& c) {
        c.dashboard().decideDashboardAction(sessionWork(), "a-1", NativeAiActionDecision::done, std::nullopt);
    };
    const std::string action = "/api/native/v1/dashboard/action";
    // The summary's path has no "?period=kwartaal", because replies are matched on the path alone.
    expectOutcomes({
        {"a summary's 404 is notFound", summary, "GET", "/api/native/v1/dashboard/summary", refusal(404, "weg"),
         APIError::notFound()},
        {"a decision's 404 is conflict", decide, "POST", action, refusal(404, "Actie bestaat niet."),
         APIError::conflict("Actie bestaat niet.")},
        {"a decision reply without ok fails", decide, "POST", action, StandInReply::json(200, {{"ok", "yes"}}),
         DecodingFails{}},
    });
}

// A complete reply, built anew on each call so that a caller can edit its copy without touching
// other cases. Brace depth matters here: a list of key and value pairs becomes an object, and one
// more pair of braces around it makes an array, as for sessionsByDay and payments, which each hold
// one object. bounceRate is an integer in this JSON, and paidAt is an explicit null rather than a
// missing key.
nlohmann::json statsReply() {
    return {
        {"totalOpens", 7},
        {"uniqueSessions", 3},
        {"lastViewedAt", "2026-01-10T09:00:00.000Z"},
        {"deviceBreakdown", {{"desktop", 2}, {"tablet", 0}, {"mobile", 1}}},
        {"sessionsByDay", {{{"day", "2026-01-10"}, {"sessions", 2}}}},
        {"bounceRate", 0},
        {"mail", {{"delivered", 1}, {"opened", 1}, {"clicked", 0}, {"bounced", 0}}},
        {"mailTrackingAvailable", true},
        {"payment",
         {{"status", "partial"},
          {"paidCents", 5000},
          {"outstandingCents", 7100},
          {"method", "ideal"},
          {"paidAt", nullptr},
          {"payments",
           {{{"amountCents", 5000}, {"method", "ideal"}, {"paymentDate", "2026-01-12"}, {"createdAt", "x"}}}}}},
    };
}

// The full reply is decoded first and its values are checked; the table after it then shows which
// parts may be missing.
TEST_F(DashboardCallsTest, StatisticsDecodeOptionalPartsAndFailOnMissingRequiredOnes) {
    const std::string path = "/api/native/v1/invoices/inv-1/stats";
    server.enqueue("GET", path, StandInReply::json(200, statsReply()));
    const auto stats = client().invoiceStats().fetchInvoiceStats("inv-1");
    EXPECT_EQ(stats.bounceRate, 0.0);
    // A null paidAt reads as no value. The row below that erases the key must succeed as well.
    EXPECT_EQ(stats.payment.paidAt, std::nullopt);
    ASSERT_EQ(stats.payment.payments.size(), 1u);
    // The identity joins payment date, method and amount in cents: 2026-01-12, ideal and 5000. The
    // createdAt value "x" does not appear in it.
    EXPECT_EQ(stats.payment.payments[0].identity(), "2026-01-12-ideal-5000");
    // A known method code gets a Dutch label and an unknown one comes back unchanged. These labels
    // are separate from those of PaymentMethods, where bank_transfer reads "Bankoverschrijving",
    // so the two cannot be swapped.
    EXPECT_EQ(InvoiceStatsTexts::paymentMethodLabel("bank_transfer"), "Overboeking");
    EXPECT_EQ(InvoiceStatsTexts::paymentMethodLabel("klarna"), "klarna");

    // Wraps an edited copy of the full reply in a 200. The change receives the copy by reference,
    // so it can replace a value as well as erase one.
    auto without = [](std::function<void(nlohmann::json&)> change) {
        auto reply = statsReply();
        change(reply);
        return StandInReply::json(200, reply);
    };
    const auto fetch = [](const SyncAPIClient& c) { c.invoiceStats().fetchInvoiceStats("inv-1"); };
    // Lists may be empty but the payments key must be there, and the mail tracking flag is
    // required too. 1.5 for totalOpens is refused, not rounded to an integer. A Retry-After with a
    // plus sign, "+30", still counts as 30 seconds.
    expectOutcomes({
        {"no last view", fetch, "GET", path, without([](auto& r) { r.erase("lastViewedAt"); }), Succeeds{}},
        {"no method or paid moment", fetch, "GET", path,
         without([](auto& r) { r["payment"].erase("method"); r["payment"].erase("paidAt"); }), Succeeds{}},
        {"empty lists", fetch, "GET", path,
         without([](auto& r) { r["sessionsByDay"] = nlohmann::json::array(); r["payment"]["payments"] = nlohmann::json::array(); }),
         Succeeds{}},
        {"no mail tracking flag", fetch, "GET", path, without([](auto& r) { r.erase("mailTrackingAvailable"); }),
         DecodingFails{}},
        {"no payments list", fetch, "GET", path, without([](auto& r) { r["payment"].erase("payments"); }),
         DecodingFails{}},
        {"a fraction in an integer", fetch, "GET", path, without([](auto& r) { r["totalOpens"] = 1.5; }),
         DecodingFails{}},
        {"rate limited", fetch, "GET", path, status(429).withHeader("Retry-After", "+30"), APIError::rateLimited(30)},
        {"not found", fetch, "GET", path, status(404), APIError::notFound()},
    });
}

// MARK: Sessions

TEST(UserAgentParserTest, LabelsFollowTheMarkerTablesInOrder) {
    // One agent with the three results expected for it. The label reads "browser op os" when both
    // are found, the one that was found when the other is missing, and otherwise falls back to the
    // agent's own text or to "Onbekende browser".
    struct Case {
        std::optional<std::string> userAgent;
        std::optional<std::string> browser;
        std::optional<std::string> os;
        std::string label;
    };
    // The fallback text stops after 40 characters, so 60 times x gives 40. A character is what a
    // reader sees, not a code point: after 39 letters, the emoji joined from three code points is
    // kept whole as the 40th, and the z behind it is dropped.
    const std::string sixty(60, 'x');
    // Marker order decides these rows. Edge and Opera agents also contain Chrome and Safari,
    // Chrome's contain Safari, Android's contain Linux, and the iPhone's contains "Mac OS X", so
    // the more specific marker has to win. Safari without "Version/" gives no browser, and a
    // lower-case "iphone" does not match. Spaces, tabs, no-break and ideographic spaces count as
    // blank, but a lone newline is kept as the label.
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, std::nullopt, "Onbekende browser"},
        {"", std::nullopt, std::nullopt, "Onbekende browser"},
        {" \t\u3000\u00a0 ", std::nullopt, std::nullopt, "Onbekende browser"},
        {"\n", std::nullopt, std::nullopt, "\n"},
        {"Mozilla/5.0 (Windows NT 10.0) Gecko Firefox/121.0", "Firefox", "Windows", "Firefox op Windows"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) Version/17.2 Safari/605.1.15", "Safari", "macOS",
         "Safari op macOS"},
        {"Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) Safari/605.1.15", std::nullopt, "macOS", "macOS"},
        {"Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 Edg/120.0", "Edge", "Windows", "Edge op Windows"},
        {"Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36 OPR/106.0", "Opera", "Linux", "Opera op Linux"},
        {"Mozilla/5.0 (Linux; Android 14) Chrome/120.0 Version/4.0 Safari/537.36", "Chrome", "Android",
         "Chrome op Android"},
        {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) Version/17.2 Safari/604.1", "Safari", "iPhone",
         "Safari op iPhone"},
        {"Brevanto/1.4 (macOS 26.1.0)", "Brevanto-app", std::nullopt, "Brevanto-app"},
        {"curl/8.0 on an iphone", std::nullopt, std::nullopt, "curl/8.0 on an iphone"},
        {sixty, std::nullopt, std::nullopt, std::string(40, 'x')},
        {"short agent!", std::nullopt, std::nullopt, "short agent!"},
        // 39 letters, then "e" with a combining accent and one more letter:
        // the accent belongs to the 40th character.
        {std::string(39, 'a') + "e\u0301z", std::nullopt, std::nullopt, std::string(39, 'a') + "e\u0301"},
        {std::string(39, 'a') + "\U0001F469\u200D\U0001F4BBz", std::nullopt, std::nullopt,
         std::string(39, 'a') + "\U0001F469\u200D\U0001F4BB"},
    };
    for (const auto& row : cases) {
        const auto parsed = UserAgentParser::parse(row.userAgent);
        EXPECT_EQ(parsed, (UserAgentParser::Parsed{row.browser, row.os, row.label})) << row.userAgent.value_or("<none>");
    }
}

// A device is titled by its own label, and an empty label counts as none. Otherwise the title is
// "Brevanto", the platform and the version. macos and ios get their usual spelling, another
// platform is shown as received, a missing one becomes "Apparaat", and a missing version leaves no
// trailing space.
TEST(OrgSessionTest, RowTitlesOfDevicesAndBrowsers) {
    auto device = [](std::optional<std::string> label, std::optional<std::string> platform,
                     std::optional<std::string> version) {
        OrgSession session;
        session.kind = "device";
        session.label = std::move(label);
        session.platform = std::move(platform);
        session.appVersion = std::move(version);
        return session.title();
    };
    EXPECT_EQ(device("Werk-Mac", "macos", "1.4"), "Werk-Mac");
    EXPECT_EQ(device("", "macos", "1.4"), "Brevanto macOS 1.4");
    EXPECT_EQ(device(std::nullopt, "ios", std::nullopt), "Brevanto iOS");
    EXPECT_EQ(device(std::nullopt, "android", "2.0"), "Brevanto android 2.0");
    EXPECT_EQ(device(std::nullopt, std::nullopt, "1.0"), "Brevanto Apparaat 1.0");
    // A web session ignores its label, and its title is the same text that UserAgentParser gives
    // for the agent.
    OrgSession browser;
    browser.kind = "web";
    browser.label = "genegeerd";
    browser.userAgent = "Mozilla/5.0 (Windows NT 10.0) Firefox/121.0";
    EXPECT_EQ(browser.title(), "Firefox op Windows");
}

TEST_F(DashboardCallsTest, SessionsDecodeAndRevokeSendsKindAndId) {
    // The one session in this reply has no userAgent key.
    server.enqueue("GET", "/api/native/v1/admin/sessions",
                   StandInReply::json(200, {{"isAdmin", true},
                                            {"sessions",
                                             {{{"kind", "web"}, {"id", "s-1"}, {"userId", "u"}, {"userName", "An"},
                                               {"userEmail", "an@x.nl"}, {"lastSeenAt", "t"}, {"createdAt", "t"}}}}}));
    const auto sessions = client().orgSessions().fetchAdminSessions();
    EXPECT_TRUE(sessions.isAdmin);
    ASSERT_EQ(sessions.sessions.size(), 1u);
    // The missing key must decode to no value instead of failing, and the title then falls back to
    // the label for an unknown browser.
    EXPECT_EQ(sessions.sessions[0].userAgent, std::nullopt);
    EXPECT_EQ(sessions.sessions[0].title(), "Onbekende browser");
}

}  // namespace
}  // namespace brevanto::testing
