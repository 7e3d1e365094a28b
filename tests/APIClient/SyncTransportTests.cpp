// SyncAPIClient as the sync engine's transport, against the stand-in server's
// entity store, and one whole engine pass over loopback.
#include <gtest/gtest.h>

#include "ClientFixture.hpp"
#include "Support/Log.hpp"
#include "Support/UUID.hpp"
#include "Sync/SyncEngine.hpp"
#include "Sync/SyncErrors.hpp"
#include "support/InMemorySyncStore.hpp"

namespace brevanto::testing {
namespace {

using APIError = SyncAPIClient::APIError;

// Compared character for character with what the client logs, so a change of wording there has to
// be made here too. The two literals are joined by the compiler, and the space at the end of the
// first one separates the words.
constexpr const char* kForeignCursorLine =
    "Pull 403 op een niet-lege cursor — cursor hoort bij een andere organisatie. Val terug op cursor=nil "
    "(volledige hersync) en probeer één keer opnieuw.";

// Every test starts signed in, because push and pull act for the organisation of the stored pair.
// The helpers keep the requests short and leave the tests to state only what differs.
class SyncTransportTest : public ClientTest {
protected:
    void SetUp() override { signIn(); }

    PullResponse pull(std::optional<std::string> cursor, std::vector<SyncEntityType> types, std::int64_t limit = 500) {
        auto c = client();
        return c.pull(cursor, types, limit, {});
    }

    static PushRequest request(std::vector<PushChange> changes) {
        return PushRequest{kDeviceId, std::nullopt, std::move(changes)};
    }

    // Each call makes a new change id, so two changes to the same entity stay distinct. `base` is
    // the server revision the edit was made on; a create leaves it out.
    static PushChange change(SyncEntityType type, std::string id, SyncOperation operation, JSONValue payload,
                             std::optional<std::int64_t> base = std::nullopt) {
        PushChange c = makePushChange(type, std::move(id), makeUUID(), operation);
        c.payload = std::move(payload);
        c.baseServerRevision = base;
        return c;
    }

    static JSONValue object(std::string name) {
        return JSONValue(JSONValue::Object{{"companyName", JSONValue(std::move(name))}});
    }
};

// Tells absent from empty. No cursor leaves the item out, while an empty string is sent as
// "cursor="; an empty type list leaves out `entityTypes`. The limit comes first, and the types
// keep the caller's order with plain commas between them.
TEST_F(SyncTransportTest, PullQueryItemsKeepTheirOrderAndForm) {
    (void)pull(std::nullopt, {SyncEntityType::draftInvoice, SyncEntityType::customer});
    const std::string cursor = server.cursorFor("org-1", 0);
    (void)pull(cursor, {SyncEntityType::bankTransaction}, 50);
    (void)pull(std::nullopt, {});
    (void)pull(std::string(), {SyncEntityType::customer});

    const auto pulls = server.requests("GET", "/api/sync/pull");
    ASSERT_EQ(pulls.size(), 4u);
    EXPECT_EQ(pulls[0].query(), "limit=500&entityTypes=draftInvoice,customer");
    EXPECT_EQ(pulls[1].query(), "limit=50&cursor=" + cursor + "&entityTypes=bankTransaction");
    EXPECT_EQ(pulls[2].query(), "limit=500");
    EXPECT_EQ(pulls[3].query(), "limit=500&cursor=&entityTypes=customer");
    EXPECT_FALSE(pulls[0].header("Content-Type"));
    EXPECT_TRUE(pulls[0].body.empty());
}

// One story told in order: each step builds on the revisions and cursors left by the one before,
// so steps cannot be moved or dropped on their own.
TEST_F(SyncTransportTest, PushAndPullFollowTheServersStore) {
    auto c = client();
    // The payload 3 is not an object, so the server turns down c-2 alone. The push as a whole
    // still succeeds, with c-1 under `accepted` and c-2 under `errors`.
    const auto first = c.push(request({change(SyncEntityType::customer, "c-1", SyncOperation::create, object("Noord")),
                                       change(SyncEntityType::customer, "c-2", SyncOperation::create, JSONValue(3))}),
                              {});
    ASSERT_EQ(first.accepted.size(), 1u);
    EXPECT_EQ(first.accepted[0].entityId, "c-1");
    EXPECT_EQ(first.accepted[0].serverRevision, 1);
    ASSERT_EQ(first.errors.size(), 1u);
    EXPECT_EQ(first.errors[0].entityId, "c-2");
    const auto push = server.requests("POST", "/api/sync/push").at(0);
    EXPECT_EQ(push.header("Content-Type"), "application/json");
    EXPECT_EQ(push.json()["changes"][0]["payload"]["companyName"], "Noord");

    // A stale base revision is a conflict; the server keeps its version.
    server.putEntity("org-1", "customer", "c-1", {{"companyName", "Noord (web)"}});
    // The create gave c-1 revision 1 and the web edit made it 2. This update still names 1 as its
    // base, so it comes back as a conflict that carries the current revision 2.
    const auto second =
        c.push(request({change(SyncEntityType::customer, "c-1", SyncOperation::update, object("Zuid"), 1)}), {});
    ASSERT_EQ(second.conflicts.size(), 1u);
    EXPECT_EQ(second.conflicts[0].serverRevision, 2);
    EXPECT_TRUE(second.conflicts[0].message);
    EXPECT_EQ(server.entity("org-1", "customer", "c-1")->payload["companyName"], "Noord (web)");

    // Pages of one change each, then the rest from the cursor.
    server.putEntity("org-1", "draftInvoice", "i-1", {{"number", "2026-001"}});
    const auto page1 = c.pull(std::nullopt, {SyncEntityType::customer}, 1, {});
    ASSERT_EQ(page1.changes.size(), 1u);
    EXPECT_TRUE(page1.hasMore);
    EXPECT_EQ(page1.changes[0].operation, SyncOperation::create);
    // c-1 has two changes, the create and the web edit. With a limit of 1 the create fills the
    // first page and the edit, revision 2, fills the second.
    const auto page2 = c.pull(page1.nextCursor, {SyncEntityType::customer}, 1, {});
    ASSERT_EQ(page2.changes.size(), 1u);
    EXPECT_FALSE(page2.hasMore) << "the invoice change is not of a requested type";
    EXPECT_EQ(page2.changes[0].serverRevision, 2);
    // An empty type list asks for every type. The invoice was stored after both customer changes,
    // so the cursor of the second page still lies before it.
    const auto page3 = c.pull(page2.nextCursor, {}, 500, {});
    ASSERT_EQ(page3.changes.size(), 1u);
    EXPECT_EQ(page3.changes[0].entityType, SyncEntityType::draftInvoice);
    EXPECT_TRUE(c.pull(page3.nextCursor, {}, 500, {}).changes.empty());
}

// The cursor belongs to org-2 while the client is signed in to org-1, so the server answers 403.
// The client then repeats the pull without a cursor, and the caller sees only the successful page.
TEST_F(SyncTransportTest, AForeignCursorIsLoggedOnceAndDroppedOnce) {
    ScopedLogCapture log;
    server.putEntity("org-1", "customer", "c-1", {{"companyName", "Noord"}});
    const auto page = pull(server.cursorFor("org-2", 7), {SyncEntityType::customer});
    EXPECT_EQ(page.changes.size(), 1u) << "the retry without a cursor is a full resync";
    const auto pulls = server.requests("GET", "/api/sync/pull");
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[0].replyStatus, 403);
    EXPECT_EQ(pulls[1].query(), "limit=500&entityTypes=customer");
    ASSERT_EQ(log.messages(LogCategory::sync).size(), 1u);
    EXPECT_EQ(log.messages(LogCategory::sync)[0], kForeignCursorLine);
    EXPECT_EQ(log.entries()[0].level, LogLevel::error);
}

TEST_F(SyncTransportTest, A403ThatPersistsReachesTheEngineAsForbidden) {
    ScopedLogCapture log;
    // A route answers every request with 403, unlike a queued reply, so the retry without a cursor
    // is refused too.
    server.route("GET", "/api/sync/pull", [](const RecordedRequest&) { return StandInReply::json(403, {{"error", "x"}}); });
    EXPECT_EQ(apiErrorOf([&] { (void)pull(std::string("c"), {}); }), APIError::forbidden());
    // Two requests and no more: the one with the cursor and a single retry. The second 403 goes to
    // the caller.
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), 2u);

    server.clearRequests();
    EXPECT_EQ(apiErrorOf([&] { (void)pull(std::nullopt, {}); }), APIError::forbidden());
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), 1u) << "without a cursor nothing is repeated";
    // The capture spans both pulls, so this one line is the one from the first pull; the second
    // added nothing.
    EXPECT_EQ(log.messages(LogCategory::sync).size(), 1u) << "only the cursor case is logged";
}

// Nothing is returned in two cases, when no error was thrown and when the error carried no waiting
// time. `thrown` tells them apart, so callers check both. Any other exception passes through and
// fails the test.
std::optional<std::int64_t> rateLimitOf(const std::function<void()>& body, bool& thrown) {
    thrown = false;
    try {
        body();
    } catch (const SyncRateLimitedError& error) {
        thrown = true;
        return error.retryAfterSeconds();
    }
    return std::nullopt;
}

TEST_F(SyncTransportTest, RateLimitingBecomesTheEnginesError) {
    bool thrown = false;
    // Without a Retry-After header the error is still raised, just without a number of seconds.
    server.enqueue("GET", "/api/sync/pull", StandInReply::json(429, {}));
    EXPECT_EQ(rateLimitOf([&] { (void)pull(std::nullopt, {}); }, thrown), std::nullopt);
    EXPECT_TRUE(thrown);

    server.enqueue("POST", "/api/sync/push", StandInReply::json(429, {}).withHeader("Retry-After", "30"));
    auto c = client();
    EXPECT_EQ(rateLimitOf([&] { (void)c.push(request({}), {}); }, thrown), 30);
    EXPECT_TRUE(thrown);

    // Also on the retry after a refused cursor.
    server.enqueue("GET", "/api/sync/pull", StandInReply::json(403, {}));
    server.enqueue("GET", "/api/sync/pull", StandInReply::json(429, {}).withHeader("Retry-After", "5"));
    // The queue is used in order: the pull with cursor "c" gets the 403, and the retry without it
    // gets the 429. The 5 seconds therefore come from the second reply.
    EXPECT_EQ(rateLimitOf([&] { (void)pull(std::string("c"), {}); }, thrown), 5);
    EXPECT_TRUE(thrown);
}

TEST_F(SyncTransportTest, AnUndecodablePushReplyIsTheDecodersError) {
    // The status is 200 but the body holds only `accepted`. The request count below shows that the
    // client does not push again when it cannot read the answer.
    server.enqueue("POST", "/api/sync/push", StandInReply::json(200, {{"accepted", nlohmann::json::array()}}));
    auto c = client();
    EXPECT_THROW((void)c.push(request({}), {}), DecodingError);
    EXPECT_EQ(server.count("POST", "/api/sync/push"), 1u);
}

TEST_F(SyncTransportTest, LosingTheNetworkIsOfflineButATimeOutIsNot) {
    auto c = client();
    StandInReply broken = StandInReply::json(200, {});
    // The server takes the request and then breaks the connection, which has to be reported as a
    // lost connection and not as having none.
    broken.dropConnection = true;
    server.enqueue("POST", "/api/sync/push", broken);
    try {
        (void)c.push(request({}), {});
        ADD_FAILURE() << "expected SyncOfflineError";
    } catch (const SyncOfflineError& error) {
        EXPECT_EQ(error.reason(), SyncOfflineError::Reason::networkConnectionLost);
    }

    // From here on nothing listens on the port, so connecting itself fails and the reason differs.
    // This has to stay the last step, as the server is needed for the dropped connection above.
    server.stop();
    try {
        (void)c.pull(std::nullopt, {}, 500, {});
        ADD_FAILURE() << "expected SyncOfflineError";
    } catch (const SyncOfflineError& error) {
        EXPECT_EQ(error.reason(), SyncOfflineError::Reason::notConnectedToInternet);
    }
}

// A pass that fails on the server says in Dutch what happened and what to do,
// with the client's own description below it.
TEST_F(SyncTransportTest, AFailedPassIsWordedForTheUser) {
    // `sentence` is only the beginning of the expected message.
    struct Case {
        int status;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {503, "De server heeft een storing (HTTP 503). Je wijzigingen blijven bewaard"},
        {403, "Je hebt geen toegang (meer) tot deze organisatie."},
        {400, "De server weigerde het verzoek (HTTP 400)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Replaces the route of the previous turn. The lambda refers to an element of `cases`,
        // which outlives every request made in the loop.
        server.route("GET", "/api/sync/pull",
                     [&](const RecordedRequest&) { return StandInReply::json(c.status, {{"error", "x"}}); });
        // A new engine and an empty store for each status, so a failure from one turn cannot show
        // up in the next.
        SyncEngine engine(kDeviceId, std::make_shared<InMemorySyncStore>(), std::make_shared<SyncAPIClient>(client()),
                          {SyncEntityType::customer});
        engine.sync(SyncTrigger::manual);
        const auto status = engine.status();
        // The pointer is null unless the pass ended as Failed, so the assertion below has to stop
        // the test before the message is read. It points into `status`, which is why that is kept
        // in a variable.
        const auto* failed = status.as<SyncEngineStatus::Failed>();
        ASSERT_NE(failed, nullptr) << status;
        const std::string* message = &failed->message;
        EXPECT_EQ(message->rfind(c.sentence, 0), 0u) << *message;
        // The message has two parts with a blank line between them: first the sentence for the
        // user, then the description of the client's APIError.
        EXPECT_NE(message->find("\n\nDe bewerking kon niet worden voltooid. (APIError."), std::string::npos) << *message;
    }
}

TEST_F(SyncTransportTest, AnEnginePassPushesAndPullsThroughTheClient) {
    server.expireAccessTokens();  // the pass begins with a renewal
    server.putEntity("org-1", "draftInvoice", "i-9", {{"number", "2026-009"}});
    auto store = std::make_shared<InMemorySyncStore>();
    // The key names the same types in the same order as the list given to the engine below. An
    // absent cursor makes the first pull a full one.
    store->setCursor(std::nullopt, "draftInvoice,customer");
    store->enqueue(change(SyncEntityType::customer, "c-1", SyncOperation::create, object("Noord")));
    // Two changes to one new customer, queued in order. The server must apply the create before
    // the update, which leaves "Noord B.V." as the name.
    store->enqueue(change(SyncEntityType::customer, "c-1", SyncOperation::update, object("Noord B.V.")));
    SyncEngine engine(kDeviceId, store, std::make_shared<SyncAPIClient>(client()),
                      {SyncEntityType::draftInvoice, SyncEntityType::customer});

    engine.sync(SyncTrigger::manual);

    EXPECT_EQ(engine.status().kind(), SyncEngineStatus::Case::idle) << engine.status();
    EXPECT_TRUE(store->outbox().empty());
    EXPECT_EQ(server.entity("org-1", "customer", "c-1")->payload["companyName"], "Noord B.V.");
    // The pass makes at least one push and one pull, yet renews only once, so the later requests
    // use the renewed pair.
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 1u);
    const auto pages = store->appliedPages();
    ASSERT_EQ(pages.size(), 1u);
    // The push comes before the pull, so the engine gets its own two changes back along with the
    // invoice.
    EXPECT_EQ(pages[0].changes.size(), 3u) << "the invoice and both customer changes";
    ASSERT_TRUE(store->row(SyncEntityType::draftInvoice, "i-9"));

    // The next pass starts from the stored cursor and finds nothing new.
    engine.sync(SyncTrigger::manual);
    // The second pass applies a page of its own, even though it is empty. Without it, back() would
    // still be the first page with its 3 changes.
    EXPECT_EQ(store->appliedPages().back().changes.size(), 0u);
    // The limit is the first query item, so a cursor, when there is one, stands at index 1.
    // Without a stored cursor that place would hold `entityTypes`.
    EXPECT_EQ(server.requests("GET", "/api/sync/pull").back().queryItems().at(1).first, "cursor");
}

}  // namespace
}  // namespace brevanto::testing
