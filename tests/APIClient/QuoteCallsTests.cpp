// The quote calls on the wire, their records and their status rules.
#include <gtest/gtest.h>

#include <unordered_set>

#include "APIClient/ConditionalDownload.hpp"
#include "APIClient/QuoteAPI.hpp"
#include "APIClient/QuoteModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

// Follows the quote calls from request to result: what they send, how their replies are unwrapped
// into ids, statuses and records, and which error a refusal becomes. Each test scripts replies on
// the fixture's server and then runs the call through a client. The rows share one base path, and
// the id is appended to it.
class QuoteCallsTest : public FeatureCallTest {};

TEST_F(QuoteCallsTest, EveryCallSendsItsMethodPathAndBody) {
    const std::string p = "/api/native/v1/proposals";
    // One reply serves several rows: creating reads id, sending reads status and the template list
    // reads templates. Keys a call does not need must not disturb its decoding.
    const auto id = StandInReply::json(200, {{"id", "q-2"}, {"status", "sent"}, {"sent", 1}, {"total", 1}, {"failed", 0},
                                             {"templates", nlohmann::json::array()}});
    // Arguments given as std::nullopt leave their key out, so creating from nothing sends "{}" and
    // not nulls. Archiving is answered with an HTML page and must still succeed, which shows that
    // its 200 body is not decoded. In the pdf row the slash inside the id "q/1" becomes %2F, so
    // that it stays one path segment and does not point to another route.
    expectWire({
        {"timeline", [](const SyncAPIClient& c) { c.quotes().fetchProposalTimeline("q-1"); }, "GET",
         p + "/q-1/timeline", std::nullopt, StandInReply::json(200, nlohmann::json::array())},
        {"statistics", [](const SyncAPIClient& c) { c.quotes().fetchProposalStats("q-1"); }, "GET", p + "/q-1/stats",
         std::nullopt},
        {"reminder without type", [](const SyncAPIClient& c) { c.quotes().remindProposal(sessionWork(), "q-1", std::nullopt); },
         "POST", p + "/q-1/remind", "{}", id},
        {"reminder with type", [](const SyncAPIClient& c) { c.quotes().remindProposal(sessionWork(), "q-1", "friendly"); }, "POST",
         p + "/q-1/remind", R"({"type":"friendly"})", id},
        {"resend invitation", [](const SyncAPIClient& c) { c.quotes().resendProposalInvite(sessionWork(), "q-1", "r-9"); }, "POST",
         p + "/q-1/resend-invite", R"({"recipientId":"r-9"})", status(204)},
        {"send", [](const SyncAPIClient& c) { c.quotes().sendProposal(sessionWork(), "q-1"); }, "POST", p + "/q-1/send", "{}", id},
        {"templates: no slash, no query", [](const SyncAPIClient& c) { c.quotes().fetchProposalTemplates(); }, "GET", p,
         std::nullopt, id},
        {"create from nothing",
         [](const SyncAPIClient& c) { c.quotes().createProposal(sessionWork(), std::nullopt, std::nullopt, std::nullopt); }, "POST", p,
         "{}", id},
        {"create from a template",
         [](const SyncAPIClient& c) { c.quotes().createProposal(sessionWork(), std::nullopt, std::nullopt, "tpl-1"); }, "POST", p,
         R"({"fromTemplateId":"tpl-1"})", id},
        {"create with everything", [](const SyncAPIClient& c) { c.quotes().createProposal(sessionWork(), "Website", "c-1", "tpl-1"); },
         "POST", p, R"({"contactId":"c-1","fromTemplateId":"tpl-1","title":"Website"})", id},
        {"duplicate: 22 bytes", [](const SyncAPIClient& c) { c.quotes().duplicateProposal(sessionWork(), "q-1"); }, "PATCH",
         p + "/q-1", R"({"action":"duplicate"})", id},
        {"archive: 20 bytes", [](const SyncAPIClient& c) { c.quotes().archiveProposal(sessionWork(), "q-1"); }, "PATCH", p + "/q-1",
         R"({"action":"archive"})", status(200, "<html>ok</html>")},
        {"unarchive", [](const SyncAPIClient& c) { c.quotes().unarchiveProposal(sessionWork(), "q-1"); }, "PATCH", p + "/q-1",
         R"({"action":"unarchive"})", status(204)},
        {"delete", [](const SyncAPIClient& c) { c.quotes().deleteProposal(sessionWork(), "q-1"); }, "DELETE", p + "/q-1", std::nullopt,
         status(204)},
        {"pdf", [](const SyncAPIClient& c) { c.quotes().fetchProposalPDF("q/1", std::nullopt); }, "GET",
         p + "/q%2F1/pdf", std::nullopt, status(200, "%PDF")},
    });
    // Counted out: two braces, 8 for "action" with its quotes, the colon, and 9 for "archive" with
    // its quotes make 20. "unarchive" has two letters more, hence 22, the same as "duplicate" in
    // the row names above.
    EXPECT_EQ(std::string(R"({"action":"archive"})").size(), 20u);
    EXPECT_EQ(std::string(R"({"action":"unarchive"})").size(), 22u);
}

TEST_F(QuoteCallsTest, RepliesAreUnwrappedAndRecordsDecodeAsTheyMay) {
    const std::string p = "/api/native/v1/proposals";
    // The reply holds nothing but the id, so creating a quote may not depend on further fields of
    // the new record.
    server.enqueue("POST", p, StandInReply::json(200, {{"id", "q-new"}}));
    EXPECT_EQ(client().quotes().createProposal(sessionWork(), std::nullopt, std::nullopt, std::nullopt), "q-new");
    server.enqueue("POST", p + "/q-1/send", StandInReply::json(200, {{"status", "sent"}}));
    EXPECT_EQ(client().quotes().sendProposal(sessionWork(), "q-1"), "sent");
    // The nested braces make an array holding one object, not an object. A null description must
    // arrive as an absent one.
    server.enqueue("GET", p,
                   StandInReply::json(200, {{"templates", {{{"id", "t-1"}, {"name", "Standaard"}, {"description", nullptr}}}}}));
    const auto templates = client().quotes().fetchProposalTemplates();
    // Stops the test here if the list is empty, because the next line reads its first element.
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(templates[0], (ProposalTemplateSummary{"t-1", "Standaard", std::nullopt}));

    const ProposalTemplateSummary a{"t-1", "A", std::nullopt};
    // Differs from the first summary only in having an empty description instead of none. The two
    // must stay unequal, or a list could not tell "no description" from a blank one.
    const ProposalTemplateSummary b{"t-1", "A", ""};
    EXPECT_NE(a, b);
    // The third entry equals the first, so two remain. This holds only while the hash gives equal
    // summaries the same value.
    const std::unordered_set<ProposalTemplateSummary> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);

    const auto timeline = [](const SyncAPIClient& c) { c.quotes().fetchProposalTimeline("q-1"); };
    const nlohmann::json entry = {{"id", "e"}, {"ts", "t"}, {"category", "email"}, {"kind", "sent"},
                                  {"description", "Verstuurd"}, {"actorName", nullptr}};
    // A copy, so that the complete entry stays usable in the same reply.
    auto withoutDescription = entry;
    withoutDescription.erase("description");
    // A null actor is accepted, but a missing description is not, and one bad entry fails the
    // whole timeline even though the entry before it is complete.
    expectOutcomes({
        {"an entry with a null actor", timeline, "GET", p + "/q-1/timeline",
         StandInReply::json(200, nlohmann::json::array({entry})), Succeeds{}},
        {"an entry without description", timeline, "GET", p + "/q-1/timeline",
         StandInReply::json(200, nlohmann::json::array({entry, withoutDescription})), DecodingFails{}},
    });
}

TEST_F(QuoteCallsTest, StatusesMapByEachCallsOwnRule) {
    const std::string p = "/api/native/v1/proposals";
    const auto remind = [](const SyncAPIClient& c) { c.quotes().remindProposal(sessionWork(), "q-1", std::nullopt); };
    const auto archive = [](const SyncAPIClient& c) { c.quotes().archiveProposal(sessionWork(), "q-1"); };
    const auto stats = [](const SyncAPIClient& c) { c.quotes().fetchProposalStats("q-1"); };
    // Sends a known tag along, unlike the pdf call in the first test; the refusals below are
    // mapped with that condition in place.
    const auto pdf = [](const SyncAPIClient& c) { c.quotes().fetchProposalPDF("q-1", "\"e1\""); };
    // A 403 depends on the call: archiving turns it into a conflict with its own sentence, while
    // statistics give forbidden. A 500 on archiving stays an httpError. The pdf call drops the
    // server's text on a 404. Retry-After may hold seconds or a date in HTTP; "30" gives 30, and a
    // date still gives rateLimited but without a number.
    expectOutcomes({
        {"refused reminder", remind, "POST", p + "/q-1/remind", refusal(422, "Geen ontvangers."),
         APIError::conflict("Geen ontvangers.")},
        {"refused archive without text", archive, "PATCH", p + "/q-1", status(403),
         APIError::conflict("De actie kon niet worden uitgevoerd.")},
        {"archive on a 500", archive, "PATCH", p + "/q-1", status(500), APIError::httpError(500)},
        {"statistics 403", stats, "GET", p + "/q-1/stats", status(403), APIError::forbidden()},
        {"pdf 404 is httpError", pdf, "GET", p + "/q-1/pdf", refusal(404, "weg"), APIError::httpError(404)},
        {"pdf 429 with seconds", pdf, "GET", p + "/q-1/pdf", status(429).withHeader("Retry-After", "30"),
         APIError::rateLimited(30)},
        {"pdf 429 with a date", pdf, "GET", p + "/q-1/pdf",
         status(429).withHeader("Retry-After", "Wed, 16 Dec 2026 10:00:00 GMT"), APIError::rateLimited(std::nullopt)},
    });
}

}  // namespace
}  // namespace brevanto::testing
