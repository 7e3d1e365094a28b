#pragma once
// A stand-in of the service's server on 127.0.0.1, for tests and for trying
// the client by hand. It speaks the real routes with their statuses and JSON
// forms: sign-in (hand-off page, code redemption, refresh, magic link),
// onboarding, organisations, web sessions, and the sync protocol on a small
// in-memory entity store (cursor, hasMore, accepted/conflicts/errors). From
// what it stores it also answers a few reads the service computes: an
// invoice's timeline, the dashboard summary and briefing, and the VAT
// position of a quarter (StandInFigures.hpp).
//
// Every request is recorded. A test can script replies per route: queued
// one-off replies come first, a replacement handler next, the built-in route
// last; a route can also be held closed until the test opens it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Support/Clock.hpp"

namespace brevanto::testing {

struct RecordedRequest {
    std::string method;
    std::string path;    // without the query
    std::string target;  // path and query exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int replyStatus = 0;  // 0 while the reply is still being made
    int remotePort = -1;  // the sender's port
    // The parts of a multipart/form-data body (whose `body` the listener
    // leaves empty), by name.
    struct FormPart {
        std::string name;
        std::string content;
        std::string filename;
        std::string contentType;
    };
    std::vector<FormPart> formParts;

    // The first header of that name, any letter case.
    std::optional<std::string> header(const std::string& name) const;
    // The query items in the order sent, percent-decoded.
    std::vector<std::pair<std::string, std::string>> queryItems() const;
    // The raw query text after "?", or nothing.
    std::optional<std::string> query() const;
    // The body as JSON; throws when it is not JSON.
    nlohmann::json json() const;
};

struct StandInReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string contentType = "application/json";
    // Sends the headers with a Content-Length and then closes the connection
    // without the body: the client sees the connection break.
    bool dropConnection = false;

    static StandInReply json(int status, const nlohmann::json& body);
    static StandInReply text(int status, std::string body, std::string contentType = "text/plain");
    StandInReply&& withHeader(std::string name, std::string value) &&;
};

// A token pair as the server hands it out.
struct StandInTokens {
    std::string accessToken;
    std::string refreshToken;
    std::int64_t expiresIn = 0;
};

struct StandInOrganization {
    std::string id;
    std::string name;
    std::string role = "owner";
    std::optional<std::string> logo;
};

// One uploaded font file of an organisation, as the font list names it.
struct StandInFontVariant {
    std::string id;
    std::string family;
    std::int64_t weight = 400;
    std::string style = "normal";
    std::string displayName;
    std::string storageKey;
    std::optional<std::string> postscriptName;
    std::string bytes;  // what the file route serves
};

struct StandInEntity {
    std::string entityType;
    std::string entityId;
    std::int64_t serverRevision = 0;
    nlohmann::json payload;
    bool deleted = false;
};

class StandInServer {
public:
    using Handler = std::function<StandInReply(const RecordedRequest&)>;

    // Listens on 127.0.0.1; port 0 lets the system choose.
    explicit StandInServer(int port = 0);
    ~StandInServer();
    // The threads a listening server holds in its process: the request
    // handlers and the listener.
    static constexpr int kHandlerThreads = 32;
    static constexpr int kThreads = kHandlerThreads + 1;
    StandInServer(const StandInServer&) = delete;
    StandInServer& operator=(const StandInServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseURL() const;
    // Stops listening; later requests find nothing there.
    void stop();
    // Listens again on the same port after stop(), with everything stored and
    // recorded kept (the server came back after an outage).
    void restart();
    // The clock the server reads the time from: the moments of its change log
    // and replies, and the Amsterdam day its dashboard and VAT figures count
    // with. The tests' seed-day clock (seedDayClock()) unless set; a clock
    // set must outlive its use.
    void setClock(const Clock& clock);

    // MARK: Recording
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& method, const std::string& path) const;
    std::size_t count(const std::string& method, const std::string& path) const;
    void clearRequests();
    // Waits until `count` requests of the route have been answered.
    bool waitForReplies(const std::string& method, const std::string& path, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    // Waits until `count` requests of the route have arrived (answered or not).
    bool waitForRequests(const std::string& method, const std::string& path, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

    // MARK: Scripting
    // One-off replies of a route, used in order before anything else.
    void enqueue(const std::string& method, const std::string& path, StandInReply reply);
    // Replaces the built-in route until cleared with an empty handler.
    void route(const std::string& method, const std::string& path, Handler handler);
    // Requests of a held route wait until it is released.
    void hold(const std::string& method, const std::string& path);
    void release(const std::string& method, const std::string& path);
    // How long each request waits before it is answered (none by default);
    // called on the server's threads. An empty function answers at once again.
    using Delay = std::function<std::chrono::milliseconds(const RecordedRequest&)>;
    void delayReplies(Delay delay);
    // Requests for which `park` gives a condition wait unanswered until it
    // holds, looked at again at each nudge() (called on the server's threads,
    // with the server's lock held: the condition only reads what it owns). A
    // test that drives the client step by step lets such a reply come a
    // number of its steps later, whatever the machine's speed. An empty
    // function answers every parked request.
    using Park = std::function<std::function<bool()>(const RecordedRequest&)>;
    void parkReplies(Park park);
    void nudge();
    // Requests that arrived and are neither answered nor parked.
    std::size_t openRequests() const;
    // Requests waiting on their park condition.
    std::size_t parkedRequests() const;
    // The sender's port of each of them: a sender that gave up on its
    // request (and closed its connection) no longer waits for the reply.
    std::vector<int> parkedPorts() const;

    // MARK: Accounts and tokens
    // The user's organisations; "org-1" ("Studio Noord") exists from the start.
    void addOrganization(StandInOrganization organization);
    // A fresh pair for a device in an organisation, as a sign-in would give.
    StandInTokens issueTokens(const std::string& organizationId, const std::string& deviceId);
    // Every access token handed out so far is refused from now on (401).
    void expireAccessTokens();
    // Every refresh token handed out so far is refused from now on (401).
    void revokeRefreshTokens();
    // The organisation the hand-off signs into (default "org-1").
    void setSignInOrganization(const std::string& organizationId);
    // When set, the hand-off page sends the browser to the sign-up road
    // ("brevanto://onboarding?...") with an onboarding token.
    void setHandoffToOnboarding(bool onboarding);
    // An onboarding token that create-org accepts, for a device.
    std::string issueOnboardingToken(const std::string& deviceId = "");
    // Claims of an access token this server handed out ("org", "did").
    static std::optional<nlohmann::json> claimsOf(const std::string& accessToken);

    // MARK: Organisation fonts
    // Every organisation starts with the two stand-in families: "Liberation
    // Serif" (400 normal, 700 normal) and "Liberation Mono" (400 normal, 400
    // italic), real font files copied in at build time.
    static std::vector<StandInFontVariant> standardFonts();
    // Replaces an organisation's fonts (families in the order of first appearance).
    void setFonts(const std::string& organizationId, std::vector<StandInFontVariant> variants);

    // MARK: Team
    // An open invitation the team list shows beside its members (none by
    // default): {"id", "email", "role", "createdAt", "expiresAt"}.
    void addTeamInvite(nlohmann::json invite);

    // MARK: Entity store
    // A change made on the server (by the web application, say).
    void putEntity(const std::string& organizationId, const std::string& entityType, const std::string& entityId,
                   nlohmann::json payload);
    void deleteEntity(const std::string& organizationId, const std::string& entityType, const std::string& entityId);
    std::optional<StandInEntity> entity(const std::string& organizationId, const std::string& entityType,
                                        const std::string& entityId) const;
    // Every entity of the organisation that is not deleted.
    std::vector<StandInEntity> entities(const std::string& organizationId) const;
    // Pushed changes of this entity are answered as errors with this text.
    void rejectEntity(const std::string& entityId, std::string error);
    // The stricter rule of other servers: besides its base naming the stored
    // revision, a change must carry client revision = base + 1, or it is
    // refused as a conflict.
    void requireNextClientRevision(bool strict);
    // The reason a change refused because the record changed on the server
    // gives ("Het record is op de server gewijzigd." unless set).
    void setChangedOnServerMessage(std::string message);
    // As other servers answer (the push reply allows it): one accepted item
    // per entity of a push, with the revision its last accepted change made,
    // rather than one per accepted change.
    void answerOneAcceptedItemPerEntity(bool one);
    // As other servers do (nothing promises that a deleted id comes back):
    // a create of a record the server deleted is refused as a conflict
    // ("entity was deleted on the server") rather than making it again.
    void refuseCreateOfDeletedId(bool refuse);
    // A cursor of another organisation, as a client of that organisation would hold it.
    std::string cursorFor(const std::string& organizationId, std::int64_t position) const;

private:
    struct State;
    struct Listener;
    StandInReply dispatch(RecordedRequest& request);
    void listen(int port);

    std::unique_ptr<State> state_;
    std::unique_ptr<Listener> listener_;
    int port_ = 0;
};

}  // namespace brevanto::testing
