// One transaction's detail on a temporary database and the stand-in server:
// the linked-document label, the suggestion, linking and unlinking, the
// manual search, categorising and always-ignore, and the live row.
#include <gtest/gtest.h>

#include "BankFixture.hpp"
#include "Screens/Bank/BankTransactionDetailModel.hpp"
#include "UI/BrevantoFormat.hpp"
#include "support/ManualTimers.hpp"

namespace brevanto::testing {
namespace {

using Model = BankTransactionDetailModel;

// Most tests follow one pattern: queue the server's reply, open() a transaction, let the work
// settle, then compare the recorded request bodies and the number of syncs asked for. Replies must
// be queued before the action that fetches them.
class BankDetailModelTest : public BankTest {
protected:
    // The model gets its timers from here, so the search delay passes when a test calls fire() and
    // not by waiting.
    brevanto::test::ManualTimers timers;
    std::unique_ptr<Model> model;
    int dismissals = 0;

    // Ends the model right after the test body, while the fixture its signal handler writes to is
    // still whole.
    void TearDown() override { model.reset(); }

    static std::string path(const std::string& id, const std::string& suffix) {
        return "/api/native/v1/bank/transactions/" + id + suffix;
    }
    // Writes the row and hands the model a record with the same values, so the two agree at the
    // start. Calling it again replaces the model, which makes a reference from an earlier call
    // dangle. With start false the model stays idle, for tests that only read its texts.
    Model& open(const Transaction& t, bool start = true) {
        insert(t);
        BankTransactionRecord record;
        record.id = t.id;
        record.transactionDate = t.date;
        record.amountCents = t.cents;
        record.direction = t.direction;
        record.counterpartyName = t.counterpartyName;
        record.matchedInvoiceId = t.matchedInvoiceId;
        record.matchedIncomingInvoiceId = t.matchedIncomingInvoiceId;
        record.category = t.category;
        model = std::make_unique<Model>(bankEnvironment(), record, timers.factory());
        // The connection ends with its model, so it is made anew for each one. The dismissals
        // counter is not reset and adds up over several open() calls.
        QObject::connect(model.get(), &Model::dismissRequested, [this] { ++dismissals; });
        if (start) model->start();
        return *model;
    }
    // The official number and the local draft number are separate arguments so that a test can
    // leave out either. The total is in cents: the default 121000 is 1210.00 euro.
    void invoice(const std::string& id, std::optional<std::string> number, std::optional<std::string> draftNumber,
                 std::optional<std::string> customerId, std::int64_t total = 121000) {
        exec("INSERT INTO draft_invoice (id, organization_id, customer_id, invoice_number, local_draft_number, status, "
             "issue_date, vat_treatment, total_cents, created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, 'sent', "
             "'2025-03-01', 'nl_21', ?, '2025-03-01T00:00:00Z', '2025-03-01T00:00:00Z')",
             {id, customerId, number, draftNumber, total});
    }
    void customer(const std::string& id, const std::string& name) {
        exec("INSERT INTO customer (id, organization_id, company_name, created_at, updated_at) VALUES (?, 'org-1', ?, "
             "'2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z')",
             {id, name});
    }
    // Company, sender name and e-mail address are separate columns, so a test decides which of
    // them the label can use.
    void receipt(const std::string& id, std::optional<std::string> company, std::optional<std::string> sender,
                 std::optional<std::string> email, std::optional<std::int64_t> amount = std::nullopt) {
        exec("INSERT INTO incoming_invoice (id, organization_id, extracted_sender_company, sender_name, sender_email, "
             "extracted_amount, created_at, updated_at) VALUES (?, 'org-1', ?, ?, ?, ?, '2025-01-01T00:00:00Z', "
             "'2025-01-01T00:00:00Z')",
             {id, company, sender, email, amount});
    }
    // Waits until neither an action nor the suggestion is under way, then 60 ms more for what
    // follows from it. The flags are also down before anything has begun, which is why several
    // tests first wait for the request itself. A failing ASSERT here leaves only this helper, not
    // the calling test.
    void settleWork() {
        ASSERT_TRUE(waitUntil([&] { return !model->isWorking() && !model->isLoadingSuggestion(); }));
        letTimePass(std::chrono::milliseconds(60));
    }
};

TEST_F(BankDetailModelTest, TheLinkedDocumentLabelFallsBackStepByStep) {
    // The angle brackets have to come back unchanged in the label, neither escaped nor read as
    // markup.
    customer("c-1", "Bakkerij <Zoet>");
    invoice("inv-numbered", std::string("2025-014"), std::string("C-3"), std::string("c-1"));
    // No customer c-gone exists, so this label has to do without a name.
    invoice("inv-draft", std::nullopt, std::string("C-3"), std::string("c-gone"));
    invoice("inv-bare", std::nullopt, std::nullopt, std::string("c-1"));
    invoice("inv-alone", std::nullopt, std::nullopt, std::nullopt);
    receipt("rc-named", std::nullopt, std::string("Jan"), std::string("jan@example.nl"));
    receipt("rc-empty", std::string(""), std::string("Jan"), std::nullopt);
    receipt("rc-none", std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        std::optional<std::string> invoiceId;
        std::optional<std::string> receiptId;
        QString label;
    };
    // An invoice id wins over a receipt id, and the number wins over draft number C-3. An id
    // without a local row is cut to eight characters plus an ellipsis; "inv" is shorter and still
    // gets one. For receipts a missing company falls through to the sender name, but an empty one
    // counts as present: rc-empty gives "Bon — " and not "Jan".
    const std::vector<Case> cases{
        {"inv-numbered", "rc-named", QStringLiteral("Factuur 2025-014 — Bakkerij <Zoet>")},
        {"inv-draft", {}, QStringLiteral("Factuur C-3")},
        {"inv-bare", {}, QStringLiteral("Factuur concept — Bakkerij <Zoet>")},
        {"inv-alone", {}, QStringLiteral("Factuur concept")},
        {"7e57a1b2-0c4d-4e5f-8a9b-0c1d2e3f4a5b", {}, QStringLiteral("7e57a1b2…")},
        {"inv", {}, QStringLiteral("inv…")},
        {{}, "rc-named", QStringLiteral("Bon — Jan")},
        {{}, "rc-empty", QStringLiteral("Bon — ")},
        {{}, "rc-none", QStringLiteral("Bon")},
        {{}, "0b5c2d3e-ffff", QStringLiteral("Bon 0b5c2d3e…")},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case needs its own transaction id because open() inserts a row. n has moved on
        // after this line, hence the n - 1 below.
        open({.id = "t-" + std::to_string(n++), .matchedInvoiceId = c.invoiceId, .matchedIncomingInvoiceId = c.receiptId});
        // Read right after start(): the label comes from the database later, and until then it has
        // no value.
        EXPECT_EQ(model->matchedLabel(), std::nullopt) << "\"…\" until read";
        ASSERT_TRUE(waitUntil([&] { return model->matchedLabel().has_value(); })) << c.label.toStdString();
        EXPECT_EQ(*model->matchedLabel(), c.label);
        EXPECT_EQ(server.count("GET", path("t-" + std::to_string(n - 1), "/suggestion")), 0u) << "linked: no suggestion";
    }
}

TEST_F(BankDetailModelTest, SuggestionCardStates) {
    customer("c-1", "Studio Noord met een hele lange naam");
    invoice("inv-1", std::string("2025-001"), std::nullopt, std::string("c-1"), 12100);
    receipt("rc-1", std::string("Kantoorhuis"), std::nullopt, std::nullopt, 4599);
    struct Case {
        nlohmann::json reply;
        int status;
        bool linkable;
        QString title;
        std::optional<QString> error;
    };
    // The document label in the button is cut after 30 characters: "Factuur 2025-001 — Studio
    // Noor" is exactly 30, then the ellipsis. The receipt with its amount is short enough to stay
    // whole. An invoice that is not in the local database can still be linked, under a general
    // title, but a reply without a confidence cannot.
    const std::vector<Case> cases{
        {{{"invoiceId", "inv-1"}, {"confidence", "high"}, {"matchReason", "bedrag"}, {"isPartial", false}}, 200, true,
         QStringLiteral("Koppel aan Factuur 2025-001 — Studio Noor…"), {}},
        {{{"incomingInvoiceId", "rc-1"}, {"confidence", "low"}, {"matchReason", "naam"}, {"isPartial", false}}, 200,
         true, QStringLiteral("Koppel aan Bon — Kantoorhuis (") + ui::BrevantoFormat::euro(4599) + QStringLiteral(")"), {}},
        {{{"invoiceId", "inv-elders"}, {"confidence", "high"}, {"matchReason", ""}, {"isPartial", false}}, 200, true,
         QStringLiteral("Koppel aan gevonden match"), {}},
        {{{"invoiceId", "inv-1"}, {"matchReason", "zonder zekerheid"}, {"isPartial", false}}, 200, false, {}, {}},
        // A read never carries the server's text: the card says there is no suggestion.
        {{{"error", "Geen bankkoppeling"}}, 409, false, {}, {}},
        {{{"error", "kapot"}}, 500, false, {}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string id = "s-" + std::to_string(n++);
        server.enqueue("GET", path(id, "/suggestion"), StandInReply::json(c.status, c.reply));
        open({.id = id});
        // Waits for the request first, since settleWork() could otherwise return before loading
        // has begun.
        ASSERT_TRUE(waitUntil([&] { return server.count("GET", path(id, "/suggestion")) == 1u; }));
        settleWork();
        EXPECT_EQ(model->hasLinkableSuggestion(), c.linkable) << id;
        if (c.linkable) EXPECT_EQ(model->linkButtonTitle(), c.title) << id;
        // Empty in all six cases, so even the 409 and the 500 put no error on the card.
        EXPECT_EQ(model->suggestionError(), c.error) << id;
    }
}

TEST_F(BankDetailModelTest, LinkAndUnlinkSendTheirBodiesAndSync) {
    // Receipt rc-9 is not in the local database yet; it is inserted further on, as if a sync had
    // brought it.
    server.enqueue("GET", path("t-1", "/suggestion"),
                   StandInReply::json(200, {{"incomingInvoiceId", "rc-9"}, {"confidence", "high"},
                                            {"matchReason", "naam"}, {"isPartial", false}}));
    open({.id = "t-1"});
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", path("t-1", "/suggestion")) == 1u; }));
    settleWork();
    ASSERT_TRUE(model->hasLinkableSuggestion());
    EXPECT_EQ(model->matchConfirmationMessage(), QStringLiteral("naam")) << "no local receipt: the reason";
    server.enqueue("POST", path("t-1", "/match"), StandInReply::json(200, nlohmann::json::object()));
    model->match();
    EXPECT_TRUE(model->isWorking());
    // Only one reply is queued, and the count below stays at 1: a call while isWorking() is true
    // is dropped, not kept for later.
    model->match();  // one action at a time
    settleWork();
    ASSERT_EQ(server.count("POST", path("t-1", "/match")), 1u);
    // A receipt is sent under the key invoiceId as well, so invoiceType is what tells the server
    // it is an incoming one.
    EXPECT_EQ(server.requests("POST", path("t-1", "/match"))[0].json(),
              (nlohmann::json{{"invoiceId", "rc-9"}, {"invoiceType", "incoming"}}));
    EXPECT_EQ(environment->syncNowCount, 1);
    // The suggestion goes as soon as the link succeeds, before the row in the database says
    // anything about it.
    EXPECT_FALSE(model->suggestion());

    // The synced row arrives: the detail follows it.
    receipt("rc-9", std::string("Kantoorhuis"), std::nullopt, std::nullopt);
    // The test writes the row itself, in place of the sync. The new counterparty name in the same
    // update shows that the whole detail follows the row, not just the link.
    exec("UPDATE bank_transaction SET matched_incoming_invoice_id = 'rc-9', counterparty_name = 'Kantoorhuis' "
         "WHERE id = 't-1'");
    // Both conditions are needed: the label is read separately and may come after the row is seen
    // as matched.
    ASSERT_TRUE(waitUntil([&] { return model->isMatched() && model->matchedLabel(); }));
    EXPECT_EQ(*model->matchedLabel(), QStringLiteral("Bon — Kantoorhuis"));
    EXPECT_EQ(model->title(), QStringLiteral("Kantoorhuis"));

    // The error text of a 409 is shown to the user as it came.
    server.enqueue("POST", path("t-1", "/unmatch"), StandInReply::json(409, {{"error", "Al geboekt"}}));
    model->unmatch();
    settleWork();
    EXPECT_EQ(model->actionError(), QStringLiteral("Al geboekt"));
    EXPECT_EQ(model->matchedLabel(), QStringLiteral("Bon — Kantoorhuis")) << "a failure keeps the label";
    model->clearActionError();

    server.enqueue("POST", path("t-1", "/unmatch"), StandInReply::json(200, nlohmann::json::object()));
    // A reply with no ids and no confidence means there is nothing to suggest. It is queued
    // because a successful unlink asks for a suggestion again.
    server.enqueue("GET", path("t-1", "/suggestion"), StandInReply::json(200, {{"matchReason", ""}}));
    model->unmatch();
    settleWork();
    // The request carries an empty JSON object, not an empty body.
    EXPECT_EQ(server.requests("POST", path("t-1", "/unmatch")).back().body, "{}");
    EXPECT_EQ(environment->syncNowCount, 2);
    EXPECT_EQ(model->matchedLabel(), std::nullopt);
    EXPECT_EQ(server.count("GET", path("t-1", "/suggestion")), 2u) << "a new suggestion after unlinking";

    server.enqueue("POST", path("t-1", "/unmatch"), StandInReply::json(500, {{"error", "kapot"}}));
    model->unmatch();
    settleWork();
    // Unlike the 409 above, the text of a 500 is not shown; a fixed message takes its place. The
    // sync count stays at 2, as a failed action asks for none.
    EXPECT_EQ(model->actionError(), Model::linkOfflineText);
    EXPECT_EQ(environment->syncNowCount, 2);
}

TEST_F(BankDetailModelTest, ASuggestionNamingBothIsLinkedAsTheInvoice) {
    server.enqueue("GET", path("t-2", "/suggestion"),
                   StandInReply::json(200, {{"invoiceId", "inv-2"}, {"incomingInvoiceId", "rc-2"},
                                            {"confidence", "certain"}, {"matchReason", "x"}, {"isPartial", true}}));
    open({.id = "t-2"});
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", path("t-2", "/suggestion")) == 1u; }));
    settleWork();
    ASSERT_TRUE(model->hasLinkableSuggestion());
    server.enqueue("POST", path("t-2", "/match"), StandInReply::json(200, nlohmann::json::object()));
    model->match();
    settleWork();
    ASSERT_EQ(server.count("POST", path("t-2", "/match")), 1u);
    // No invoiceType here: a suggested invoice goes with its id alone, while the receipt in the
    // previous test needs the type.
    EXPECT_EQ(server.requests("POST", path("t-2", "/match"))[0].json(), (nlohmann::json{{"invoiceId", "inv-2"}}));
}

TEST_F(BankDetailModelTest, TheSearchWaitsForAPauseAndShowsOnlyTheNewestAnswer) {
    server.enqueue("GET", path("t-3", "/suggestion"), StandInReply::json(200, {{"matchReason", ""}}));
    open({.id = "t-3", .direction = "IN"});
    settleWork();
    const std::string search = "/api/native/v1/bank/match-search";
    server.enqueue("POST", search,
                   StandInReply::json(200, {{"results",
                                             {{{"id", "inv-1"}, {"invoiceNumber", "2025-001"}, {"customerName", "Noord"},
                                               {"totalCents", 12100}, {"type", "outgoing"}}}}}));
    model->setSearchQuery(QStringLiteral("ab"));
    model->setSearchQuery(QStringLiteral("abc "));
    // One timer fires although two texts were set, so the second replaced the wait of the first
    // and "ab" is never sent.
    EXPECT_EQ(timers.fire(Model::searchDelay), 1);
    ASSERT_TRUE(server.waitForReplies("POST", search, 1));
    ASSERT_TRUE(waitUntil([&] { return !model->searchResults().empty(); }));
    ASSERT_EQ(server.count("POST", search), 1u);
    // The text is trimmed, "abc " becoming "abc". The direction is that of the documents sought:
    // money coming in is matched with outgoing invoices.
    EXPECT_EQ(server.requests("POST", search)[0].json(), (nlohmann::json{{"query", "abc"}, {"direction", "out"}}));

    // "x" is still under way when "xy" is asked: only "xy" is shown.
    server.hold("POST", search);
    // Answers with the query as invoice number, so the result list tells which request it came
    // from. Replies are held until release(), which keeps "x" unanswered while "xy" is asked.
    server.route("POST", search, [](const RecordedRequest& request) {
        const std::string query = request.json().at("query");
        return StandInReply::json(200, {{"results",
                                         {{{"id", "inv-" + query}, {"invoiceNumber", query}, {"totalCents", 100},
                                           {"type", "outgoing"}}}}});
    });
    model->setSearchQuery(QStringLiteral("x"));
    timers.fire(Model::searchDelay);
    // The counts include the "abc" search: "x" is the second request and "xy" the third.
    ASSERT_TRUE(server.waitForRequests("POST", search, 2));
    model->setSearchQuery(QStringLiteral("xy"));
    timers.fire(Model::searchDelay);
    ASSERT_TRUE(server.waitForRequests("POST", search, 3));
    server.release("POST", search);
    ASSERT_TRUE(server.waitForReplies("POST", search, 3));
    // The newest answer shows, and an older one landing later does not replace it.
    ASSERT_TRUE(waitUntil([&] {
        return model->searchResults().size() == 1u && model->searchResults()[0].invoiceNumber == "xy";
    }));
    // Gives a late answer to "x" the time to do harm; without this pause the check could pass
    // before that answer is handled.
    letTimePass(std::chrono::milliseconds(200));
    ASSERT_EQ(model->searchResults().size(), 1u);
    EXPECT_EQ(model->searchResults()[0].invoiceNumber, "xy");

    // Blank text clears at once and sends nothing.
    model->setSearchQuery(QStringLiteral(" \t "));
    // No settle() before this: the results go within setSearchQuery() itself, and no timer is left
    // to fire.
    EXPECT_TRUE(model->searchResults().empty());
    EXPECT_EQ(timers.fire(Model::searchDelay), 0);

    // Linking a result closes the detail.
    server.enqueue("POST", path("t-3", "/match"), StandInReply::json(404, nlohmann::json::object()));
    // The result list is already empty here, so linking needs only the id and type it is given.
    model->linkSearchResult("inv-xy", "outgoing");
    settleWork();
    EXPECT_EQ(model->actionError(), QString::fromUtf8(SyncAPIClient::kConflictFallback.data()));
    // A failed link keeps the detail open, so the user can read the error and try again.
    EXPECT_EQ(dismissals, 0);
    server.enqueue("POST", path("t-3", "/match"), StandInReply::json(200, nlohmann::json::object()));
    model->linkSearchResult("inv-xy", "outgoing");
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    EXPECT_EQ(server.requests("POST", path("t-3", "/match")).back().json(),
              (nlohmann::json{{"invoiceId", "inv-xy"}, {"invoiceType", "outgoing"}}));
    // Only the successful link asked for a sync; the 404 before it did not.
    EXPECT_EQ(environment->syncNowCount, 1);
}

TEST_F(BankDetailModelTest, CategorisingAndAlwaysIgnoreSendTheirBodies) {
    server.enqueue("GET", path("t-4", "/suggestion"), StandInReply::json(200, {{"matchReason", ""}}));
    open({.id = "t-4", .counterpartyName = "  Albert Heijn ", .category = "zakelijk"});
    settleWork();
    const std::string categorize = path("t-4", "/categorize");
    server.enqueue("POST", categorize, StandInReply::json(200, nlohmann::json::object()));
    // The transaction already has this category, and the request is sent all the same.
    model->categorize("zakelijk");
    settleWork();
    EXPECT_EQ(server.requests("POST", categorize)[0].json(), (nlohmann::json{{"category", "zakelijk"}}));
    EXPECT_EQ(environment->syncNowCount, 1);

    server.enqueue("POST", categorize, StandInReply::json(429, nlohmann::json::object()));
    model->categorize("prive");
    settleWork();
    // A 429 gives the fixed text for categorising and, as the count below shows, no sync.
    EXPECT_EQ(model->actionError(), Model::categorizeFailedText);
    EXPECT_EQ(environment->syncNowCount, 1);

    EXPECT_EQ(model->ignoreCounterparty(), QStringLiteral("  Albert Heijn "));
    // The name is used untrimmed: its two leading spaces follow the one after "voor", and its
    // trailing space stands before the question mark.
    EXPECT_EQ(model->ignoreConfirmationTitle(), QStringLiteral("Altijd negeren voor   Albert Heijn ?"));
    server.enqueue("POST", categorize, StandInReply::json(500, nlohmann::json::object()));
    model->alwaysIgnore();
    settleWork();
    EXPECT_EQ(model->actionError(), Model::ignoreFailedText);
    EXPECT_EQ(dismissals, 0);
    server.enqueue("POST", categorize, StandInReply::json(200, nlohmann::json::object()));
    model->alwaysIgnore();
    ASSERT_TRUE(waitUntil([&] { return dismissals == 1; }));
    // Ignoring goes through the same categorize address, with a rule added. The pattern keeps the
    // spaces of the counterparty name, just as the title above does.
    EXPECT_EQ(server.requests("POST", categorize).back().json(),
              (nlohmann::json{{"category", "genegeerd"}, {"createRule", true}, {"counterpartyPattern", "  Albert Heijn "}}));
    // One sync from the first categorising and one from the ignore that succeeded; the two
    // failures add nothing.
    EXPECT_EQ(environment->syncNowCount, 2);
}

TEST_F(BankDetailModelTest, WithoutACounterpartyThereIsNothingToIgnore) {
    // Empty and missing differ for the title: an empty name is shown as it is, while a missing one
    // becomes "Transactie". Neither model is started, so no replies need to be queued.
    open({.id = "t-5", .counterpartyName = ""}, false);
    EXPECT_EQ(model->ignoreCounterparty(), std::nullopt) << "an empty name shows no button";
    EXPECT_EQ(model->title(), QString());
    open({.id = "t-6"}, false);
    EXPECT_EQ(model->title(), QStringLiteral("Transactie"));
    EXPECT_EQ(model->ignoreConfirmationTitle(), QStringLiteral("Altijd negeren?"));
    model->alwaysIgnore();
    // Checked directly after the call: without a name no request begins, so the model is not even
    // briefly at work.
    EXPECT_FALSE(model->isWorking());
    EXPECT_EQ(Model::confidenceLabel("certain"), QStringLiteral("Zeker"));
    EXPECT_EQ(Model::confidenceLabel("manual"), QStringLiteral("Handmatig"));
    // A value the label table does not know is shown unchanged instead of being hidden.
    EXPECT_EQ(Model::confidenceLabel("Hoog?"), QStringLiteral("Hoog?"));
}

}  // namespace
}  // namespace brevanto::testing
