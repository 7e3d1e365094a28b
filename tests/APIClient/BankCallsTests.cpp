// The bank calls on the wire, their records and their status rules.
#include <gtest/gtest.h>

#include "APIClient/BankAPI.hpp"
#include "APIClient/BankModels.hpp"
#include "FeatureCallFixture.hpp"

namespace brevanto::testing {
namespace {

class BankCallsTest : public FeatureCallTest {};

// One reply with the keys of several calls together, so that different rows can share it. A key
// that looks spare for one call may be required by another: without `results`, for instance, the
// search rows would fail to decode, as RecordsDecodeAsTheyMay shows.
const nlohmann::json anyBankReply = {{"imported", 0}, {"skipped", 0}, {"count", 2}, {"results", nlohmann::json::array()},
                                     {"rules", nlohmann::json::array()}, {"suggestions", nlohmann::json::array()},
                                     {"matchReason", "Bedrag en naam"}, {"isPartial", false}};

// Optional arguments without a value must leave their key out of the body, not send null. An id is
// escaped as one path segment: the rule id "r/1" goes out as "r%2F1", since a bare slash would
// split it into two segments and name another path.
TEST_F(BankCallsTest, EveryCallSendsItsMethodPathAndBody) {
    const auto ok = StandInReply::json(200, anyBankReply);
    // Ends in a slash because each row adds the id and the action straight after it: "tx-1/match"
    // gives "/api/native/v1/bank/transactions/tx-1/match".
    const std::string t = "/api/native/v1/bank/transactions/";
    // In the body column, std::nullopt stands for a request without a body, as in the GET and
    // DELETE rows, while "{}" is an empty JSON object, which a POST or PATCH with nothing to say
    // still sends. The rule flag is written only when true: false with "Shell" gives just category
    // and counterpartyPattern, true with "Albert Heijn" adds createRule.
    expectWire({
        {"suggestion", [](const SyncAPIClient& c) { c.bank().fetchBankMatchSuggestion("tx-1"); }, "GET",
         t + "tx-1/suggestion", std::nullopt, ok},
        {"link without type",
         [](const SyncAPIClient& c) { c.bank().matchBankTransaction(sessionWork(), "tx-1", "inv-1", std::nullopt); }, "POST",
         t + "tx-1/match", R"({"invoiceId":"inv-1"})", status(204)},
        {"link an incoming invoice",
         [](const SyncAPIClient& c) { c.bank().matchBankTransaction(sessionWork(), "tx-1", "in-1", "incoming"); }, "POST",
         t + "tx-1/match", R"({"invoiceId":"in-1","invoiceType":"incoming"})", status(204)},
        {"unlink", [](const SyncAPIClient& c) { c.bank().unmatchBankTransaction(sessionWork(), "tx-1"); }, "POST", t + "tx-1/unmatch",
         "{}", status(204)},
        {"categorise without rule",
         [](const SyncAPIClient& c) { c.bank().categorizeBankTransaction(sessionWork(), "tx-1", "prive", false, std::nullopt); },
         "POST", t + "tx-1/categorize", R"({"category":"prive"})", status(204)},
        {"categorise, false never sent",
         [](const SyncAPIClient& c) { c.bank().categorizeBankTransaction(sessionWork(), "tx-1", "zakelijk", false, "Shell"); }, "POST",
         t + "tx-1/categorize", R"({"category":"zakelijk","counterpartyPattern":"Shell"})", status(204)},
        {"always ignore",
         [](const SyncAPIClient& c) { c.bank().categorizeBankTransaction(sessionWork(), "tx-1", "genegeerd", true, "Albert Heijn"); },
         "POST", t + "tx-1/categorize", R"({"category":"genegeerd","counterpartyPattern":"Albert Heijn","createRule":true})",
         status(204)},
        {"search without direction",
         [](const SyncAPIClient& c) { c.bank().searchBankMatchCandidates("2026-01", std::nullopt); }, "POST",
         "/api/native/v1/bank/match-search", R"({"query":"2026-01"})", ok},
        {"search with direction", [](const SyncAPIClient& c) { c.bank().searchBankMatchCandidates("x", "in"); }, "POST",
         "/api/native/v1/bank/match-search", R"({"direction":"in","query":"x"})", ok},
        {"bank sync", [](const SyncAPIClient& c) { c.bank().syncBankNow(sessionWork()); }, "POST", "/api/native/v1/bank/sync-now",
         "{}", ok},
        {"account with nothing",
         [](const SyncAPIClient& c) { c.bank().updateBankAccount(sessionWork(), "acc-1", std::nullopt, std::nullopt); }, "PATCH",
         "/api/native/v1/bank/accounts/acc-1", "{}", status(204)},
        {"account with both",
         [](const SyncAPIClient& c) { c.bank().updateBankAccount(sessionWork(), "acc-1", "Zakelijk", "zakelijk"); }, "PATCH",
         "/api/native/v1/bank/accounts/acc-1", R"({"name":"Zakelijk","type":"zakelijk"})", status(204)},
        {"rules", [](const SyncAPIClient& c) { c.bank().fetchBankRules(); }, "GET", "/api/native/v1/bank/rules",
         std::nullopt, ok},
        {"new rule", [](const SyncAPIClient& c) { c.bank().createBankIgnoreRule(sessionWork(), "Bol.com"); }, "POST",
         "/api/native/v1/bank/rules", R"({"counterpartyPattern":"Bol.com"})", status(201)},
        {"delete rule", [](const SyncAPIClient& c) { c.bank().deleteBankRule(sessionWork(), "r/1"); }, "DELETE",
         "/api/native/v1/bank/rules/r%2F1", std::nullopt, status(204)},
        {"switch on", [](const SyncAPIClient& c) { c.bank().activateBankRuleSuggestion(sessionWork(), "__INTERNAL_TRANSFER__"); },
         "POST", "/api/native/v1/bank/rules/activate", R"({"pattern":"__INTERNAL_TRANSFER__"})", ok},
    });
}

TEST_F(BankCallsTest, AStatementGoesUpAsOneFilePart) {
    // The reply has to be queued before the call, which waits for it. The counts differ, so
    // swapping imported and skipped would show in the result.
    server.enqueue("POST", "/api/native/v1/bank/import", StandInReply::json(200, {{"imported", 12}, {"skipped", 3}}));
    EXPECT_EQ(client().bank().importBankStatement(sessionWork(), "940 data", "rabo.sta", "text/plain"), (BankImportResult{12, 3}));
    // The boundary is read back from the request that was sent; the test fixes only its prefix and
    // builds the expected body around whatever followed.
    const auto form = lastForm("BrevantoBoundary-");
    // Compared byte for byte, since multipart framing depends on the exact CRLFs: an empty line
    // ends the part's headers, and the CRLF after "940 data" belongs to the closing delimiter, not
    // to the file.
    EXPECT_EQ(form.body, "--" + form.boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"rabo.sta\"\r\n"
                             "Content-Type: text/plain\r\n\r\n940 data\r\n--" +
                             form.boundary + "--\r\n");
    const auto parts = lastRequest().formParts;
    // An assert rather than an expect: with no parts, reading parts[0] below would run past the
    // end of the list.
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].content, "940 data");

}

TEST_F(BankCallsTest, RecordsDecodeAsTheyMay) {
    // The reply names no invoice at all, yet it must decode: absent ids are a valid answer, and
    // isUsable() is what tells the caller that there is nothing to link.
    server.enqueue("GET", "/api/native/v1/bank/transactions/tx-1/suggestion",
                   StandInReply::json(200, {{"confidence", "high"}, {"matchReason", "r"}, {"isPartial", false}}));
    const auto suggestion = client().bank().fetchBankMatchSuggestion("tx-1");
    EXPECT_FALSE(suggestion.isUsable());
    // A usable suggestion has both an id to link to and a confidence. "in-1" with "low" passes,
    // even though it is partial; "inv-1" without a confidence does not, and neither does the reply
    // above, with "high" but no id.
    EXPECT_TRUE((BankMatchSuggestion{std::nullopt, "in-1", "low", "r", true}).isUsable());
    EXPECT_FALSE((BankMatchSuggestion{"inv-1", std::nullopt, std::nullopt, "r", false}).isUsable());

    const auto rules = [](const SyncAPIClient& c) { c.bank().fetchBankRules(); };
    const auto search = [](const SyncAPIClient& c) { c.bank().searchBankMatchCandidates("x", std::nullopt); };
    const nlohmann::json rule = {{"id", "r1"}, {"counterpartyPattern", "Shell"}, {"isInternalTransfer", false},
                                 {"matchCount", 4}, {"createdAt", "t"}};
    // A copy, because the failing case below sends the complete rule and the incomplete one side
    // by side.
    auto noCount = rule;
    noCount.erase("matchCount");
    const std::string rulesPath = "/api/native/v1/bank/rules";
    // One bad element fails the whole list: the good rule beside it is not returned on its own.
    // The missing IBAN is accepted, the missing match count is not.
    expectOutcomes({
        {"a rule without IBAN", rules, "GET", rulesPath,
         StandInReply::json(200, {{"rules", {rule}}, {"suggestions", nlohmann::json::array()}}), Succeeds{}},
        {"a rule without match count", rules, "GET", rulesPath,
         StandInReply::json(200, {{"rules", {rule, noCount}}, {"suggestions", nlohmann::json::array()}}),
         DecodingFails{}},
        {"a search reply without results", search, "POST", "/api/native/v1/bank/match-search",
         StandInReply::json(200, nlohmann::json::object()), DecodingFails{}},
    });
}

// The same status can mean different things per call. A 409 on a link becomes a conflict carrying
// the server's text, but on a search it stays a plain httpError(409), even with a text in the
// reply.
TEST_F(BankCallsTest, StatusesMapByEachCallsOwnRule) {
    const auto search = [](const SyncAPIClient& c) { c.bank().searchBankMatchCandidates("x", std::nullopt); };
    const auto upload = [](const SyncAPIClient& c) { c.bank().importBankStatement(sessionWork(), "x", "a.csv", "text/csv"); };
    const auto link = [](const SyncAPIClient& c) { c.bank().matchBankTransaction(sessionWork(), "tx-1", "inv-1", std::nullopt); };
    const auto activate = [](const SyncAPIClient& c) { c.bank().activateBankRuleSuggestion(sessionWork(), "p"); };
    const std::string searchPath = "/api/native/v1/bank/match-search";
    const std::string importPath = "/api/native/v1/bank/import";
    // For a statement, 400 and 415 become a conflict, with the server's text or, when the body is
    // not JSON, a fixed Dutch sentence; 403 and 413 keep their status, and a 429 passes on the 60
    // of Retry-After. A link's 400 stays an httpError, while a 404 on switching on a rule is a
    // conflict with a general text, unlike the search's notFound.
    expectOutcomes({
        {"a search's 409 is no refusal", search, "POST", searchPath, refusal(409, "x"), APIError::httpError(409)},
        {"a search's 422 is no refusal", search, "POST", searchPath, refusal(422, "x"), APIError::httpError(422)},
        {"a search's 404 is notFound", search, "POST", searchPath, status(404), APIError::notFound()},
        {"statement 413", upload, "POST", importPath, refusal(413, "x"), APIError::httpError(413)},
        {"statement 403", upload, "POST", importPath, status(403), APIError::httpError(403)},
        {"statement 400 with text", upload, "POST", importPath, refusal(400, "Onbekend formaat."),
         APIError::conflict("Onbekend formaat.")},
        {"statement 415 without JSON", upload, "POST", importPath, status(415, "nope"),
         APIError::conflict("Het bankafschrift kon niet worden verwerkt.")},
        {"statement 429", upload, "POST", importPath, status(429).withHeader("Retry-After", "60"),
         APIError::rateLimited(60)},
        {"statement reply that does not fit", upload, "POST", importPath, StandInReply::json(200, {{"imported", 1}}),
         DecodingFails{}},
        {"link refused", link, "POST", "/api/native/v1/bank/transactions/tx-1/match", refusal(409, "Al gekoppeld."),
         APIError::conflict("Al gekoppeld.")},
        {"link on a 400", link, "POST", "/api/native/v1/bank/transactions/tx-1/match", status(400),
         APIError::httpError(400)},
        {"switch-on refused", activate, "POST", "/api/native/v1/bank/rules/activate", status(404),
         APIError::conflict("De actie kon niet worden uitgevoerd.")},
    });
}

}  // namespace
}  // namespace brevanto::testing
