// The REST core against the stand-in server: the HTTP transport, the request
// runner with its single-flight renewal, and the status rules of get and send.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ClientFixture.hpp"
#include "RawPeer.hpp"
#include "Support/Cancellation.hpp"

namespace brevanto::testing {
namespace {

using APIError = SyncAPIClient::APIError;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// A small reply record with one required member.
struct Probe {
    // Required, so a reply such as {"other":"x"} raises a DecodingError; WireStatusTest relies on
    // this. Further fields in the reply are ignored.
    std::string name;
    // The static is built on the first call and shared after that. C++ makes this initialisation
    // thread-safe, so replies may be decoded on several threads at once.
    static const CodingFields<Probe>& codingFields() {
        static const CodingFields<Probe> fields{field::required<&Probe::name>("name")};
        return fields;
    }
};

// Runs body and hands back the kind of the TransportError it throws, so that a test can compare it
// in one line. An exception of another type, an APIError for instance, is not caught here and
// fails the test through GoogleTest.
template <typename Body>
TransportError::Kind transportErrorOf(Body&& body) {
    try {
        body();
    } catch (const TransportError& error) {
        return error.kind();
    }
    // Reached only when body threw nothing. The failure is recorded first, so the value returned
    // below is there to satisfy the signature and cannot make a test pass.
    ADD_FAILURE() << "expected a TransportError";
    return TransportError::Kind::other;
}

// MARK: Transport

TEST(UserAgentTest, NamesProductVersionAndSystem) {
    // The version goes in as given, while an empty one becomes 0.0, which keeps the
    // product/version form whole. The pattern for the real value asks for two version numbers and
    // three system numbers.
    EXPECT_EQ(userAgentValue("1.4", 26, 1, 0), "Brevanto/1.4 (macOS 26.1.0)");
    EXPECT_EQ(userAgentValue("", 6, 1, 0), "Brevanto/0.0 (macOS 6.1.0)");
    EXPECT_THAT(userAgent(), MatchesRegex(R"(Brevanto/[0-9]+\.[0-9]+ \(macOS [0-9]+\.[0-9]+\.[0-9]+\))"));
}

class TransportTest : public ClientTest {};

TEST_F(TransportTest, HeadersAreExactlyWhatTheRequestSays) {
    // The pair is kept because bearer(pair) is the header value that the token-carrying requests
    // are compared with.
    const auto pair = signIn();
    server.route("POST", "/api/probe", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "a"}}); });
    // POST and GET have their own routes on one path, so their headers can be looked up separately
    // below.
    server.route("GET", "/api/probe", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "a"}}); });
    const auto c = client();
    auto post = c.makeJSONRequest("POST", "api/probe", JSONValue(JSONValue::Object{{"x", JSONValue(1)}}));
    post.headers.set("Authorization", "Bearer stale");  // replaced by the stored token
    (void)c.get<Probe>(post, true);
    (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), true);
    (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), false);

    const auto posts = server.requests("POST", "/api/probe");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("Authorization"), bearer(pair));
    EXPECT_EQ(posts[0].header("Content-Type"), "application/json");
    // With an Expect header the body could be held back until the server sends an interim reply,
    // so it must not slip in beside the headers the request names.
    EXPECT_FALSE(posts[0].header("Expect"));
    EXPECT_EQ(posts[0].body, R"({"x":1})");
    EXPECT_THAT(posts[0].header("User-Agent").value_or(""), HasSubstr("Brevanto/"));

    const auto gets = server.requests("GET", "/api/probe");
    // The order matters from here on: gets[0] is the call with the token and gets[1] the one
    // without. The assertion stops the test before either index could run past the end.
    ASSERT_EQ(gets.size(), 2u);
    EXPECT_FALSE(gets[0].header("Content-Type"));
    EXPECT_EQ(gets[0].header("Authorization"), bearer(pair));
    EXPECT_FALSE(gets[1].header("Authorization")) << "the plain road carries no token";
}

TEST_F(TransportTest, NoStoredPairMeansNoAuthorizationHeader) {
    server.route("GET", "/api/probe", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "a"}}); });
    (void)client().get<Probe>(client().makeRequest("GET", "api/probe"), true);
    // at(0) throws if nothing was recorded, so the test cannot pass merely because the request
    // never reached the server.
    EXPECT_FALSE(server.requests("GET", "/api/probe").at(0).header("Authorization"));
}

TEST_F(TransportTest, AuthorizationNeverFollowsARedirectToAnotherOrigin) {
    // An origin is scheme, host and port together, so a second server counts as another origin
    // even on the same machine.
    StandInServer other;
    const auto pair = signIn();
    other.route("GET", "/landing", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "b"}}); });
    // The handler holds other by reference and builds the target when it is called, so other has
    // to live as long as this route can be hit.
    server.route("GET", "/api/away", [&](const RecordedRequest&) {
        return StandInReply::text(302, "").withHeader("Location", other.baseURL() + "/landing");
    });
    server.route("GET", "/api/here", [](const RecordedRequest&) {
        return StandInReply::text(301, "").withHeader("Location", "/api/landing");
    });
    server.route("GET", "/api/landing", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "c"}}); });

    // The redirect is not followed without the token either: the 302 itself becomes the result,
    // and the read rule turns it into httpError(302). The empty request list of the other server
    // confirms that nothing was sent there.
    EXPECT_EQ(apiErrorOf([&] { (void)client().get<Probe>(client().makeRequest("GET", "api/away"), true); }),
              APIError::httpError(302));
    EXPECT_TRUE(other.requests().empty());

    // The counterpart: a relative Location stays on the same origin, so the redirect is followed
    // and the token goes along to the new path.
    EXPECT_EQ(client().get<Probe>(client().makeRequest("GET", "api/here"), true).name, "c");
    EXPECT_EQ(server.requests("GET", "/api/landing").at(0).header("Authorization"), bearer(pair));
}

TEST_F(TransportTest, SeeOtherTurnsAPostIntoABodilessGet) {
    server.route("POST", "/api/form", [](const RecordedRequest&) {
        return StandInReply::text(303, "").withHeader("Location", "/api/result");
    });
    server.route("GET", "/api/result", [](const RecordedRequest&) { return StandInReply::json(200, {{"name", "r"}}); });
    const auto c = client();
    // The POST starts with a JSON body and its Content-Type. After the 303 both must be gone,
    // because a Content-Type left on the GET would describe a body that is no longer there.
    EXPECT_EQ(c.get<Probe>(c.makeJSONRequest("POST", "api/form", JSONValue(JSONValue::Object{})), false).name, "r");
    const auto result = server.requests("GET", "/api/result").at(0);
    EXPECT_TRUE(result.body.empty());
    EXPECT_FALSE(result.header("Content-Type"));
}

TEST_F(TransportTest, PlainHttpOnlyToThisMachine) {
    // Built by hand and given straight to the transport, so the URL is judged there and not by the
    // client that normally builds it.
    HTTPRequest request;
    request.url = "http://example.com/api/probe";
    EXPECT_EQ(transportErrorOf([&] { (void)transport->send(request); }), TransportError::Kind::insecureURL);
    // The loopback host does not help here: a scheme that is not HTTP is badURL, the same kind as
    // text that is no URL at all. insecureURL is kept for a well-formed http address on another
    // host.
    request.url = "ftp://127.0.0.1/file";
    EXPECT_EQ(transportErrorOf([&] { (void)transport->send(request); }), TransportError::Kind::badURL);
    request.url = "not a url";
    EXPECT_EQ(transportErrorOf([&] { (void)transport->send(request); }), TransportError::Kind::badURL);

    // A redirect from loopback to plain http elsewhere is refused as well.
    server.route("GET", "/api/leak", [](const RecordedRequest&) {
        return StandInReply::text(302, "").withHeader("Location", "http://example.com/steal");
    });
    // Compare the redirect to another origin on this machine, which comes back as httpError(302).
    // Here the target itself is not allowed, so the caller gets the transport's insecureURL and
    // not the status.
    EXPECT_EQ(transportErrorOf([&] { (void)client().get<Probe>(client().makeRequest("GET", "api/leak"), true); }),
              TransportError::Kind::insecureURL);
}

TEST_F(TransportTest, NoServerIsNotConnectedOnBothRoads) {
    // Made before the server stops, so that the client holds an address where something was
    // listening until a moment ago.
    const auto c = client();
    server.stop();
    EXPECT_EQ(transportErrorOf([&] { (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), true); }),
              TransportError::Kind::notConnected);
    EXPECT_EQ(transportErrorOf([&] { (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), false); }),
              TransportError::Kind::notConnected);
}

TEST_F(TransportTest, SilenceBeyondTheTimeOutIsTimedOut) {
    // A held route takes the request in but does not answer, which gives a connection that works
    // and a reply that stays away.
    server.hold("GET", "/api/slow");
    auto request = client().makeRequest("GET", "api/slow");
    request.timeout = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(transportErrorOf([&] { (void)transport->send(request); }), TransportError::Kind::timedOut);
    // Ten times the time-out of 300 ms: wide enough for a slow machine, yet narrow enough to show
    // that the limit set on this request was the one that ended the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    server.release("GET", "/api/slow");
}

TEST_F(TransportTest, AStopRequestEndsTheWaitAtOnce) {
    server.hold("GET", "/api/slow");
    std::stop_source stop;
    // send blocks, so it runs on its own thread while the test asks for the stop. The task gives
    // true for a CancellationError only; another exception comes out of result.get(). stop is
    // declared before result, so it outlives the task, whose future waits for it on destruction.
    auto result = std::async(std::launch::async, [&] {
        try {
            (void)transport->send(client().makeRequest("GET", "api/slow"), stop.get_token());
        } catch (const CancellationError&) {
            return true;
        }
        return false;
    });
    // Only once the server has the request is the client surely waiting for a reply. A stop asked
    // for earlier could be noticed before anything was sent, and the test would then say nothing
    // about ending a wait.
    ASSERT_TRUE(server.waitForRequests("GET", "/api/slow", 1));
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    EXPECT_TRUE(result.get());
    // The route is still held at this point, so the reply cannot be what ended the wait. The bound
    // shows that the stop is noticed promptly and not at the request's time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(500));
    server.release("GET", "/api/slow");
}

TEST_F(TransportTest, ABrokenReplyIsConnectionLost) {
    StandInReply broken = StandInReply::json(200, {{"name", "never"}});
    broken.dropConnection = true;
    // A queued reply is used for one request and goes before the route's usual answer; later tests
    // queue several in a row on the same principle.
    server.enqueue("GET", "/api/probe", broken);
    EXPECT_EQ(transportErrorOf([&] { (void)client().get<Probe>(client().makeRequest("GET", "api/probe"), true); }),
              TransportError::Kind::connectionLost);
}

TEST_F(TransportTest, AReplyThatIsNotHTTPIsInvalidResponseOnBothRoads) {
    // A peer that answers every connection with a line that is not HTTP.
    RawPeer peer([](int connection) {
        (void)RawPeer::readRequest(connection);
        (void)RawPeer::sendAll(connection, "SSH-2.0-OpenSSH_9.2\r\n");
        ::shutdown(connection, SHUT_RDWR);
    });
    // Only the base URL differs from the fixture's usual client. Store, device id and transport
    // are the same, so the outcome comes from the peer's answer alone.
    const SyncAPIClient c(peer.baseURL(), store, kDeviceId, transport);
    // Bytes did arrive here, unlike in the dropped connection above. That is why this is an
    // APIError about the reply and not a TransportError about the connection.
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), false); }),
              APIError::invalidResponse());
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), true); }),
              APIError::invalidResponse());
}

// MARK: The request runner and the renewal

class RunnerTest : public ClientTest {
protected:
    // GET api/sync/pull through the runner; the built-in route checks the token.
    HTTPResponse pullThroughRunner(const SyncAPIClient& c) {
        // perform gives back the reply without the status rules of get and send, so a test can
        // look at the bare status, a 401 included.
        return c.perform(c.makeRequest("GET", "api/sync/pull", {{"limit", "10"}}));
    }
    // Waits until the client's renewal has ended (what it stores is stored
    // by then); the bound only ends a failing test.
    static bool renewalEnded(const SyncAPIClient& c) {
        // A steady clock, because a change of the system time must not lengthen or shorten the
        // bound.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (c.refreshCoordinator()->isRefreshing()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // A pull whose renewal its caller stops waiting for once the server has the
    // renewal's request; the renewal is answered after that.
    void stopWaitingForTheRenewal(const SyncAPIClient& c) {
        // Held before the pull starts. Otherwise the renewal could be answered at once and there
        // would be no wait left to abandon.
        server.hold("POST", "/api/auth/native/refresh");
        std::stop_source stop;
        auto waiting = std::async(std::launch::async, [&] {
            try {
                (void)c.perform(c.makeRequest("GET", "api/sync/pull", {{"limit", "1"}}), stop.get_token());
            } catch (const CancellationError&) {
                return true;
            }
            return false;
        });
        // A failed ASSERT leaves this helper but not the test that called it, and it compiles only
        // in a function returning void, so the helper cannot return a result.
        ASSERT_TRUE(server.waitForRequests("POST", "/api/auth/native/refresh", 1));
        stop.request_stop();
        // The waiter ends while the renewal is still unanswered, which shows that it did not wait
        // for it. The route stays held on return: the caller has to release it, and can set things
        // up before that.
        EXPECT_TRUE(waiting.get());
    }
};

TEST_F(RunnerTest, AnExpiredTokenIsRenewedOnceAndTheRequestResentOnce) {
    const auto old = signIn();
    // The server now refuses the tokens it issued, while the stored pair is untouched. The client
    // therefore learns of the expiry from a 401 and not from its own store.
    server.expireAccessTokens();
    const auto response = pullThroughRunner(client());
    EXPECT_EQ(response.status, 200);

    const auto refreshes = server.requests("POST", "/api/auth/native/refresh");
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_FALSE(refreshes[0].header("Authorization"));
    // The whole body is compared, so a missing or an extra field fails too. The renewal is
    // identified by the refresh token and the device id, without the access token that was just
    // refused.
    EXPECT_EQ(refreshes[0].json(), (nlohmann::json{{"deviceId", kDeviceId}, {"refreshToken", old.refreshToken}}));

    const auto renewed = store->load();
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->refreshToken, old.refreshToken) << "the whole pair is replaced";
    const auto pulls = server.requests("GET", "/api/sync/pull");
    // One request from the caller gives two on the wire: the first with the old token, answered
    // 401, and the second with the token now in the store.
    ASSERT_EQ(pulls.size(), 2u);
    EXPECT_EQ(pulls[0].replyStatus, 401);
    EXPECT_EQ(pulls[1].header("Authorization"), bearer(*renewed));
}

TEST_F(RunnerTest, TheResentBodyIsByteIdentical) {
    signIn();
    server.expireAccessTokens();
    const auto c = client();
    auto request = c.makeRequest("POST", "api/sync/push");
    request.headers.set("Content-Type", "application/json");
    request.body = R"({"deviceId":"d","changes":[],"note":"é \u00e9 / \/"})";
    EXPECT_EQ(c.perform(request).status, 200);
    const auto pushes = server.requests("POST", "/api/sync/push");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].body, request.body);
    EXPECT_EQ(pushes[1].body, request.body);
}

TEST_F(RunnerTest, ASecond401AfterRenewalIsReturnedAndThePairStays) {
    signIn();
    // This route answers 401 whatever the token, while the built-in renewal route still works. The
    // renewal therefore succeeds and the resent request is refused again.
    server.route("GET", "/api/probe", [](const RecordedRequest&) { return StandInReply::json(401, {{"error", "nee"}}); });
    const auto c = client();
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(c.makeRequest("GET", "api/probe"), true); }), APIError::unauthorized());
    // Two requests and one renewal: the second 401 does not start another round, which against
    // this route would never end.
    EXPECT_EQ(server.count("GET", "/api/probe"), 2u);
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 1u);
    EXPECT_TRUE(store->load()) << "the renewed pair stays";
}

TEST_F(RunnerTest, ARefusedRenewalClearsTheStoreAndIsNotResent) {
    signIn();
    server.expireAccessTokens();
    server.revokeRefreshTokens();
    EXPECT_EQ(apiErrorOf([&] { (void)pullThroughRunner(client()); }), APIError::unauthorized());
    // A refusal says that the pair is worthless, so it goes. A renewal that merely failed keeps
    // the pair, as AFailedRenewalKeepsThePairAndTheNext401TriesAgain shows.
    EXPECT_FALSE(store->load());
    EXPECT_EQ(server.count("GET", "/api/sync/pull"), 1u);
}

// A renewal answered with a pair for someone else (another organisation, user
// or device, or a pair that no longer says whose it is) is a refused renewal:
// the pair is never stored nor sent, the store is cleared (which ends the
// session) and the request is not resent.
TEST_F(RunnerTest, ARenewedPairForAnotherHolderIsNeverStoredNorUsed) {
    // The stand-in's own token for the device, with its claims changed.
    const auto tokenWith = [&](const std::function<void(nlohmann::json&)>& change) {
        const std::string issued = server.issueTokens("org-1", kDeviceId).accessToken;
        // The claims are read from a token really issued for the signed-in holder, so each case
        // differs from an acceptable token only in the claim its change touches.
        nlohmann::json claims = *StandInServer::claimsOf(issued);
        change(claims);
        // Base64url without padding, as the token's parts are.
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string encoded;
        // bits collects the bytes and count says how many low bits are still to be written. For
        // the opening {" (0x7B, 0x22): 0x7B gives 0x7B >> 2 = 30, 'e', with 2 bits left; then
        // 0x7B22 >> 4, masked to six bits, is 50, 'y', with 4 left. Old bits shifted off the top
        // do no harm, since the type is unsigned and they were written already.
        unsigned bits = 0;
        int count = 0;
        for (unsigned char byte : claims.dump()) {
            bits = (bits << 8) | byte;
            count += 8;
            while (count >= 6) encoded += kAlphabet[(bits >> (count -= 6)) & 0x3F];
        }
        // Two or four bits can be left over, because the total is a multiple of eight. They are
        // moved to the top of a six-bit group and filled with zeros: 4 left means a shift by 2.
        if (count > 0) encoded += kAlphabet[(bits << (6 - count)) & 0x3F];
        // Only the middle part carries the change. The header is copied up to the first dot, and
        // the last part is a fixed text that is not computed from the claims.
        return issued.substr(0, issued.find('.')) + "." + encoded + ".c2ln";
    };
    struct Case {
        const char* what;
        std::string accessToken;
    };
    const std::vector<Case> cases{
        {"another organisation", server.issueTokens("org-2", kDeviceId).accessToken},
        {"another user", tokenWith([](nlohmann::json& c) { c["sub"] = "user-2"; })},
        {"another device", tokenWith([](nlohmann::json& c) { c["did"] = "a-device-elsewhere"; })},
        {"no organisation", tokenWith([](nlohmann::json& c) { c.erase("org"); })},
        {"an organisation that is not a text", tokenWith([](nlohmann::json& c) { c["org"] = 1; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts below are per case, so the requests of the previous one have to go first.
        // Signing in again is needed as well, since each case ends with an empty store.
        server.clearRequests();
        signIn();
        server.expireAccessTokens();
        server.enqueue("POST", "/api/auth/native/refresh",
                       StandInReply::json(200, {{"accessToken", c.accessToken},
                                                {"refreshToken", "rt-elsewhere"},
                                                {"expiresIn", 900}}));
        EXPECT_EQ(apiErrorOf([&] { (void)pullThroughRunner(client()); }), APIError::unauthorized());
        EXPECT_FALSE(store->load()) << "the pair of someone else was kept";
        EXPECT_EQ(server.count("GET", "/api/sync/pull"), 1u) << "the request went again";
        // Looks at every request of the case, not just the pulls, so the foreign token would also
        // be noticed on another path.
        for (const auto& request : server.requests())
            EXPECT_NE(request.header("Authorization"), std::optional<std::string>("Bearer " + c.accessToken));
    }
    // The same holder's pair is taken, as always; so is a pair renewing a
    // stored token without readable claims (there is nothing to compare).
    server.clearRequests();
    signIn();
    server.expireAccessTokens();
    EXPECT_EQ(pullThroughRunner(client()).status, 200);
    EXPECT_TRUE(store->load());
    // signIn runs first, as an argument, and stores its own pair; save then overwrites that pair.
    // What stays is an access token without claims beside a refresh token the server still
    // accepts.
    store->save(TokenPair{"opaque-token", signIn().refreshToken, 900});
    EXPECT_EQ(pullThroughRunner(client()).status, 200);
    ASSERT_TRUE(store->load());
    // The opaque token has no organisation to read, so finding org-1 shows that the renewed pair
    // has replaced it.
    EXPECT_EQ(store->load()->organizationId(), std::optional<std::string>("org-1"));
}

TEST_F(RunnerTest, NoStoredPairGivesUnauthorizedWithoutRefreshRequest) {
    EXPECT_EQ(apiErrorOf([&] { (void)pullThroughRunner(client()); }), APIError::unauthorized());
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 0u);
}

TEST_F(RunnerTest, WithoutDeviceIdThe401IsReturnedAsItIs) {
    signIn();
    server.expireAccessTokens();
    // perform returns this 401 as a plain reply, where the missing pair in the test above raises
    // unauthorized. No renewal was tried, so nothing refused the pair and it stays.
    EXPECT_EQ(pullThroughRunner(client("")).status, 401);
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 0u);
    EXPECT_TRUE(store->load());
}

TEST_F(RunnerTest, AFailedRenewalKeepsThePairAndTheNext401TriesAgain) {
    const auto pair = signIn();
    server.expireAccessTokens();
    StandInReply broken = StandInReply::json(200, {});
    broken.dropConnection = true;
    server.enqueue("POST", "/api/auth/native/refresh", broken);
    // The error of the renewal itself reaches the caller, not the 401 that led to it, so a lost
    // connection is not mistaken for the end of the session.
    EXPECT_EQ(transportErrorOf([&] { (void)pullThroughRunner(client()); }), TransportError::Kind::connectionLost);
    EXPECT_EQ(store->load(), pair);

    // The 429 belongs to the renewal, yet its Retry-After reaches the caller of the pull.
    server.enqueue("POST", "/api/auth/native/refresh", StandInReply::json(429, {}).withHeader("Retry-After", "12"));
    EXPECT_EQ(apiErrorOf([&] { (void)pullThroughRunner(client()); }), APIError::rateLimited(12));
    EXPECT_EQ(store->load(), pair);

    // A reply that does not fit: the decoder's error, and no token in its text.
    server.enqueue("POST", "/api/auth/native/refresh",
                   StandInReply::json(200, {{"accessToken", {{"jwt", "tok-S3CRET"}}}, {"refreshToken", "r"}}));
    // Written out instead of using a helper, because the path and the text of the error are
    // examined and not just its type. The path may name the field; the value found there must not
    // appear.
    try {
        (void)pullThroughRunner(client());
        ADD_FAILURE() << "expected a DecodingError";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.pathString(), "accessToken");
        EXPECT_EQ(std::string(error.what()).find("S3CRET"), std::string::npos) << error.what();
    }
    // The closing brace is missing, so this fails while parsing and not on a field. Parser
    // messages tend to quote the text they stopped at, which is how a token could end up in a log.
    server.enqueue("POST", "/api/auth/native/refresh", StandInReply::text(200, R"({"accessToken":"tok-S3CRET")"));
    try {
        (void)pullThroughRunner(client());
        ADD_FAILURE() << "expected a DecodingError";
    } catch (const DecodingError& error) {
        EXPECT_EQ(std::string(error.what()).find("S3CRET"), std::string::npos) << error.what();
    }
    EXPECT_EQ(store->load(), pair);

    EXPECT_EQ(pullThroughRunner(client()).status, 200);
    // The dropped connection, the 429, the two replies that could not be decoded and the final
    // success make five. A silent retry inside one pull would raise the number.
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 5u) << "every 401 after a finished renewal starts one";
}

TEST_F(RunnerTest, ConcurrentExpiredRequestsShareOneRenewal) {
    signIn();
    server.expireAccessTokens();
    // Keeps the first renewal open until all three requests have met their 401. Answered earlier,
    // it could be over before the others arrive, and they would rightly start their own.
    server.hold("POST", "/api/auth/native/refresh");
    const auto c = client();  // copies share the coordinator

    std::vector<std::future<int>> results;
    for (int i = 0; i < 3; ++i) {
        results.push_back(std::async(std::launch::async, [c, this] { return pullThroughRunner(c).status; }));
    }
    // Waits for replies and not just requests: all three 401s must have been sent before the
    // renewal may be let go.
    ASSERT_TRUE(server.waitForReplies("GET", "/api/sync/pull", 3));
    ASSERT_TRUE(server.waitForRequests("POST", "/api/auth/native/refresh", 1));
    // Give the two latecomers the moment to reach the coordinator after their 401.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    server.release("POST", "/api/auth/native/refresh");

    for (auto& result : results) EXPECT_EQ(result.get(), 200);
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 1u);
    const auto pulls = server.requests("GET", "/api/sync/pull");
    // Three requests refused and the same three sent again.
    ASSERT_EQ(pulls.size(), 6u);
    const auto renewed = store->load();
    ASSERT_TRUE(renewed);
    int resent = 0;
    // The order of requests from three threads is not fixed, so the resent ones are recognised by
    // the renewed token and not by their place in the list.
    for (const auto& pull : pulls) {
        if (pull.header("Authorization") == bearer(*renewed)) ++resent;
    }
    EXPECT_EQ(resent, 3);
}

TEST_F(RunnerTest, AWaiterThatStopsWaitingDoesNotStopTheRenewal) {
    signIn();
    server.expireAccessTokens();
    const auto c = client();
    stopWaitingForTheRenewal(c);
    // Read while the renewal is still held, so this is surely the old pair.
    const auto before = store->load();
    server.release("POST", "/api/auth/native/refresh");
    // No caller waits for the renewal any more, so the test has to. Without this the store could
    // be read before the new pair is in it. It must be the client that made the pull, since the
    // question goes to its coordinator.
    ASSERT_TRUE(renewalEnded(c));
    EXPECT_NE(store->load(), before) << "the renewal ran to its end and saved its pair";
}

// Refused after every waiter stopped waiting, the renewal still removes the
// pair: a request that meets a 401 afterwards renews nothing again.
TEST_F(RunnerTest, ARenewalRefusedAfterItsWaiterStoppedRemovesThePair) {
    signIn();
    server.expireAccessTokens();
    server.revokeRefreshTokens();
    const auto c = client();
    stopWaitingForTheRenewal(c);
    server.release("POST", "/api/auth/native/refresh");
    ASSERT_TRUE(renewalEnded(c));
    EXPECT_FALSE(store->load()) << "the refused pair stays";
    EXPECT_EQ(apiErrorOf([&] { (void)pullThroughRunner(c); }), APIError::unauthorized());
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 1u) << "the refused pair was renewed again";
}

// MARK: Status rules

HTTPResponse replyWith(int status, std::string body = {}, std::vector<std::pair<std::string, std::string>> headers = {}) {
    // The status rules need nothing but a reply, so one made in memory lets a whole table run
    // without a server.
    HTTPResponse response;
    response.status = status;
    response.body = std::move(body);
    for (const auto& [name, value] : headers) response.headers.add(name, value);
    return response;
}

// Turns a rule's throw into a value a table can hold: the APIError it threw, or nullopt when it
// let the reply pass. Other exceptions are not caught.
template <typename Rule>
std::optional<APIError> outcomeOf(Rule rule, const HTTPResponse& response) {
    try {
        rule(response);
    } catch (const APIError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(StatusRuleTest, ReadMapping) {
    struct Case {
        int status;
        std::optional<APIError> expected;
    };
    // The borders 199/200 and 299/300 fix the accepted range. Of the rest 401, 403, 404 and 429
    // have a case of their own and the others keep their number. Each reply carries an error text,
    // and none of it shows up in the outcome: a 409 on reading is simply httpError(409).
    const std::vector<Case> cases{
        {200, std::nullopt},
        {201, std::nullopt},
        {299, std::nullopt},
        {199, APIError::httpError(199)},
        {300, APIError::httpError(300)},
        {304, APIError::httpError(304)},
        {400, APIError::httpError(400)},
        {401, APIError::unauthorized()},
        {402, APIError::httpError(402)},
        {403, APIError::forbidden()},
        {404, APIError::notFound()},
        {409, APIError::httpError(409)},
        {422, APIError::httpError(422)},
        {429, APIError::rateLimited(std::nullopt)},
        {500, APIError::httpError(500)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf(SyncAPIClient::throwForReadStatus, replyWith(c.status, R"({"error":"x"})")), c.expected)
            << c.status;
    }
}

TEST(StatusRuleTest, SendMapping) {
    // The text a conflict carries when the reply offers none that can be used.
    const std::string fallback(SyncAPIClient::kConflictFallback);
    struct Case {
        int status;
        std::string body;
        std::optional<APIError> expected;
    };
    // When sending, 403, 404, 409 and 422 all become a conflict with the server's text, while 401
    // and 429 stay as they are for reading. A string under "error" is taken even when empty; a
    // missing key, null, a number, HTML or no body gives the fallback. Neighbours such as 402,
    // 410, 423, 428 and 430 show that these are single codes and not ranges.
    const std::vector<Case> cases{
        {299, "", std::nullopt},
        {199, "", APIError::httpError(199)},
        {300, "", APIError::httpError(300)},
        {401, R"({"error":"x"})", APIError::unauthorized()},
        {409, R"({"error":"Factuur is al verzonden."})", APIError::conflict("Factuur is al verzonden.")},
        {403, R"({"error":"Alleen beheerders."})", APIError::conflict("Alleen beheerders.")},
        {404, R"({"error":"Bestaat niet."})", APIError::conflict("Bestaat niet.")},
        {422, "<html><body>Unprocessable</body></html>", APIError::conflict(fallback)},
        {409, "", APIError::conflict(fallback)},
        {403, R"({"message":"x"})", APIError::conflict(fallback)},
        {404, R"({"error":null})", APIError::conflict(fallback)},
        {409, R"({"error":7})", APIError::conflict(fallback)},
        {409, R"({"error":""})", APIError::conflict("")},
        {422, R"({"error":"Bedrag ongeldig.","field":"amount"})", APIError::conflict("Bedrag ongeldig.")},
        {429, "", APIError::rateLimited(std::nullopt)},
        {400, "", APIError::httpError(400)},
        {402, "", APIError::httpError(402)},
        {410, "", APIError::httpError(410)},
        {423, "", APIError::httpError(423)},
        {428, "", APIError::httpError(428)},
        {430, "", APIError::httpError(430)},
        {500, "", APIError::httpError(500)},
        {503, "", APIError::httpError(503)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcomeOf(SyncAPIClient::throwForSendStatus, replyWith(c.status, c.body)), c.expected)
            << c.status << " " << c.body;
    }
}

TEST(StatusRuleTest, RetryAfterGrammar) {
    // One optional sign, then digits up to the very end, within 64 signed bits. The largest value,
    // 9223372036854775807, is read and one more gives nullopt instead of being capped. Spaces are
    // not trimmed, a negative number is returned as it is, and the date form of the header is not
    // read.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"120", 120},
        {"+7", 7},
        {"-3", -3},
        {"0", 0},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"30a", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(SyncAPIClient::parseRetryAfter(text), expected) << text;
}

TEST(StatusRuleTest, ErrorsCompareByCaseAndPayload) {
    EXPECT_EQ(APIError::rateLimited(5), APIError::rateLimited(5));
    EXPECT_NE(APIError::rateLimited(5), APIError::rateLimited(std::nullopt));
    EXPECT_EQ(APIError::rateLimited(std::nullopt), APIError::rateLimited(std::nullopt));
    // The tables above depend on this: if errors compared by case alone, a rule returning the
    // wrong status number or text would still pass.
    EXPECT_NE(APIError::httpError(500), APIError::httpError(502));
    EXPECT_NE(APIError::conflict("a"), APIError::conflict("A"));
    EXPECT_NE(APIError::forbidden(), APIError::notFound());
}

class WireStatusTest : public ClientTest {};

TEST_F(WireStatusTest, RepliesDecodeOrFailOverTheWire) {
    signIn();
    const auto c = client();
    // One request object serves all the reads below, and each of them takes the reply queued just
    // before it.
    const auto probe = c.makeRequest("GET", "api/probe");
    server.enqueue("GET", "/api/probe", StandInReply::json(201, {{"name", "Noord"}, {"extra", 1}}));
    EXPECT_EQ(c.get<Probe>(probe, true).name, "Noord");

    // A 204 passes the status rule, being within 200 to 299. It is the decoder that fails
    // afterwards, on the empty body.
    server.enqueue("GET", "/api/probe", StandInReply::text(204, ""));
    EXPECT_THROW((void)c.get<Probe>(probe, true), DecodingError);
    server.enqueue("GET", "/api/probe", StandInReply::text(200, ""));
    EXPECT_THROW((void)c.get<EmptyResponse>(probe, true), DecodingError) << "an empty body is not JSON";
    server.enqueue("GET", "/api/probe", StandInReply::json(200, nlohmann::json::array()));
    // EmptyResponse asks for valid JSON but not for an object, so an array passes where the empty
    // body above did not.
    EXPECT_NO_THROW((void)c.get<EmptyResponse>(probe, true));
    server.enqueue("GET", "/api/probe", StandInReply::json(200, {{"other", "x"}}));
    EXPECT_THROW((void)c.get<Probe>(probe, true), DecodingError);

    // The header name is in lower case here and in capitals further down; both must be found, as
    // HTTP header names do not depend on case.
    server.enqueue("GET", "/api/probe", StandInReply::json(429, {}).withHeader("retry-after", "30"));
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(probe, true); }), APIError::rateLimited(30));
    server.enqueue("GET", "/api/probe", StandInReply::json(403, {{"error", "Geen toegang."}}));
    // The same status and a similar body would give a conflict with its text through send; get
    // drops the text.
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(probe, true); }), APIError::forbidden());
    server.enqueue("GET", "/api/probe", StandInReply::json(401, {}));
    // Sent without the token on purpose: with it the 401 would start a renewal, and the count
    // below could not be 0.
    EXPECT_EQ(apiErrorOf([&] { (void)c.get<Probe>(probe, false); }), APIError::unauthorized());
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 0u) << "the plain road never renews";

    const auto action = c.makeJSONRequest("POST", "api/action", JSONValue(JSONValue::Object{}));
    server.enqueue("POST", "/api/action", StandInReply::json(409, {{"error", "Factuur is al verzonden."}}));
    EXPECT_EQ(apiErrorOf([&] { (void)c.send<Probe>(action); }), APIError::conflict("Factuur is al verzonden."));
    server.enqueue("POST", "/api/action", StandInReply::json(429, {}).withHeader("RETRY-AFTER", "+9"));
    EXPECT_EQ(apiErrorOf([&] { (void)c.send<Probe>(action); }), APIError::rateLimited(9));
    server.enqueue("POST", "/api/action", StandInReply::json(200, {{"name", "ok"}}));
    EXPECT_EQ(c.send<Probe>(action).name, "ok");
    // send takes no flag for the token, unlike get. The pair can be read from the store here
    // because none of the replies above removed it.
    EXPECT_EQ(server.requests("POST", "/api/action").back().header("Authorization"), bearer(*store->load()))
        << "actions always carry the token";
}

TEST_F(WireStatusTest, RevokeAdminSessionPostsKindAndIdAndReturnsTheFlag) {
    signIn();
    // The built-in route answers true. The queued reply after it gives false, so both values of
    // the flag are seen to come from the server.
    EXPECT_TRUE(client().revokeAdminSession(sessionWork(), "native", "s-1"));
    server.enqueue("POST", "/api/native/v1/admin/sessions/revoke", StandInReply::json(200, {{"revoked", false}}));
    EXPECT_FALSE(client().revokeAdminSession(sessionWork(), "web", "s-2"));
    const auto posts = server.requests("POST", "/api/native/v1/admin/sessions/revoke");
    ASSERT_EQ(posts.size(), 2u);
    // Comparing the whole body also shows that nothing but the kind and the id is sent.
    EXPECT_EQ(posts[1].json(), (nlohmann::json{{"kind", "web"}, {"id", "s-2"}}));
    EXPECT_EQ(posts[1].header("Content-Type"), "application/json");
}

}  // namespace
}  // namespace brevanto::testing
