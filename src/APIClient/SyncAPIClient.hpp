#pragma once
// The one client through which the application talks to the service's server.
//
// Every online call runs through one of three layers:
//   perform   the request runner: the stored bearer token, and after a 401 one
//             shared renewal of the token pair and one resend;
//   get<T>    request and decode, with the read mapping (403 forbidden,
//             404 notFound); on the authorised road through perform, on the
//             plain road straight to the transport without any token;
//   send<T>   action and decode, always authorised, with the action mapping
//             (403, 404, 409 and 422 become conflict with the server's text).
// Only statuses outside 200-299 become APIError. A failure of the transport
// itself stays a TransportError (HTTPTransport.hpp) and cancellation a
// CancellationError, so callers can tell "offline" from "refused".
//
// SyncAPIClient is a value: copies share the token store, the transport and
// the refresh coordinator, so a renewal started through one copy is joined by
// requests made through another. Its calls block the calling thread; run them
// on a worker thread and stop them through the stop_token.
//
// The feature calls, one member per server endpoint, are grouped by area of
// the service in small classes that point at a client: client.bank(),
// client.invoiceActions(), ... (BankAPI.hpp, InvoiceActionAPI.hpp, ...). Each
// accessor is cheap (a value holding a pointer to this client) and the value
// is valid while the client lives. The records those calls take and return
// are declared in FeatureCallTypes.hpp and defined in the headers named there.
// A call that changes something on the server takes a SessionWork first
// (SessionWork.hpp): only session work has one to give, so a screen's own
// work can read but never change.
//
// Every feature call builds one request (identifiers as single path segments,
// see PathSegment.hpp), runs it through perform with the bearer token and one
// renewal after a 401, and maps the status by its own rule: get<T> (read),
// send<T> (action), performWithoutResult, or the upload and download rules of
// FeatureCallStatus.hpp. Failures are APIError, a DecodingError of the reply,
// a TransportError, CancellationError or InvalidPathSegmentError, unchanged.
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/HTTPTransport.hpp"
#include "APIClient/OrgMembership.hpp"
#include "APIClient/SessionWork.hpp"
#include "APIClient/TokenRefreshCoordinator.hpp"
#include "APIClient/TokenStore.hpp"
#include "Sync/JSONCoding.hpp"
#include "Sync/JSONValue.hpp"
#include "Sync/SyncTransport.hpp"

namespace brevanto {

class BankAPI;
class DashboardAPI;
class DataPrivacyAPI;
class InboxAPI;
class IntegrationAPI;
class InvoiceActionAPI;
class InvoiceStatsAPI;
class NotificationAPI;
class OrgSessionAPI;
class OrgSettingsAPI;
class QuoteAPI;
class ScheduleDayOffAPI;
class TeamAPI;
class TemplateAPI;
class UploadAPI;
class VatAPI;

// A reply whose content is not read. Any well-formed JSON document decodes; an
// empty body is not JSON and still fails.
struct EmptyResponse {};

template <>
struct JSONCoder<EmptyResponse> {
    static constexpr CodingValueKind valueKind = CodingValueKind::freeJSON;
    static EmptyResponse decode(const JSONValue&, CodingPath&) { return {}; }
    static JSONValue encode(const EmptyResponse&) { return JSONValue(JSONValue::Object{}); }
};

// The reply of revoking a signed-in session of the organisation.
struct RevokeSessionResponse {
    bool revoked = false;
    static const CodingFields<RevokeSessionResponse>& codingFields();
};

class SyncAPIClient : public SyncTransport {
public:
    // The error of every online call. Two errors are equal when they are the
    // same case with equal payloads. It carries no text of its own for the
    // user; the only text in it is the server's message of `conflict`.
    class APIError : public std::exception {
    public:
        enum class Case { rateLimited, httpError, conflict, unauthorized, forbidden, notFound, invalidResponse };

        static APIError rateLimited(std::optional<std::int64_t> retryAfterSeconds);
        static APIError httpError(std::int64_t status);
        static APIError conflict(std::string message);
        static APIError unauthorized() { return APIError(Case::unauthorized); }
        static APIError forbidden() { return APIError(Case::forbidden); }
        static APIError notFound() { return APIError(Case::notFound); }
        static APIError invalidResponse() { return APIError(Case::invalidResponse); }

        Case errorCase() const { return case_; }
        // rateLimited: the "Retry-After" seconds, when the header held a plain integer.
        const std::optional<std::int64_t>& retryAfterSeconds() const { return retryAfterSeconds_; }
        // httpError: the status code.
        std::int64_t status() const { return status_; }
        // conflict: the server's explanation.
        const std::string& message() const { return message_; }

        bool operator==(const APIError& other) const;
        // "De bewerking kon niet worden voltooid. (APIError.httpError 500)".
        const char* what() const noexcept override { return description_.c_str(); }

    private:
        explicit APIError(Case errorCase);
        Case case_;
        std::optional<std::int64_t> retryAfterSeconds_;
        std::int64_t status_ = 0;
        std::string message_;
        std::string description_;
    };

    // The server's error body of a refused action.
    struct ConflictBody {
        std::string error;
        static const CodingFields<ConflictBody>& codingFields();
    };
    static constexpr std::string_view kConflictFallback = "De actie kon niet worden uitgevoerd.";
    static constexpr std::chrono::seconds kRequestTimeout{60};

    // Without a transport the client makes its own CurlHTTPTransport with the
    // User-Agent header and the 30/180-second time-outs. An empty deviceId
    // switches the renewal after a 401 off.
    SyncAPIClient(std::string baseURL, std::shared_ptr<TokenStore> tokenStore, std::string deviceId,
                  std::shared_ptr<HTTPTransport> session = nullptr);

    const std::string& baseURL() const { return baseURL_; }
    const std::shared_ptr<TokenStore>& tokenStore() const { return tokenStore_; }
    const std::string& deviceId() const { return deviceId_; }
    const std::shared_ptr<HTTPTransport>& session() const { return session_; }
    const std::shared_ptr<TokenRefreshCoordinator>& refreshCoordinator() const { return refreshCoordinator_; }

    // Request building: `path` (relative, "api/sync/push") appended to the base
    // address, a time-out of 60 seconds. The JSON form also sets "Content-Type"
    // to "application/json" and carries the value's compact text.
    HTTPRequest makeRequest(std::string_view method, std::string_view path,
                            const std::vector<URLs::QueryItem>& query = {}) const;
    HTTPRequest makeJSONRequest(std::string_view method, std::string_view path, const JSONValue& body) const;

    // The request unchanged to the transport: no token, no renewal; a reply
    // that is not HTTP throws invalidResponse.
    HTTPResponse plainData(const HTTPRequest& request, const std::stop_token& stop) const;
    // The request with "Authorization: Bearer <stored access token>" (none
    // without a stored pair). The status is not looked at; a reply that is
    // not HTTP throws invalidResponse.
    HTTPResponse authorizedData(const HTTPRequest& request, std::stop_token stop = {}) const;
    // authorizedData, and after a 401 (when deviceId is not empty) one shared
    // renewal and one resend, whose reply is returned whatever its status.
    // A renewal refused with unauthorized clears the token store and throws
    // unauthorized; any other renewal failure is rethrown and the pair stays.
    HTTPResponse perform(const HTTPRequest& request, std::stop_token stop = {}) const;
    // Trades the stored refresh token for a new pair and saves it; no stored
    // pair throws unauthorized without sending anything.
    TokenPair refreshTokens(const std::string& deviceId, std::stop_token stop = {}) const;

    // Request and decode with the read mapping: 401 unauthorized, 403
    // forbidden, 404 notFound, 429 rateLimited, any other non-2xx httpError.
    template <typename T>
    T get(const HTTPRequest& request, bool authorized, std::stop_token stop = {}) const {
        const HTTPResponse response = authorized ? perform(request, stop) : plainData(request, stop);
        throwForReadStatus(response);
        return decodeJSONText<T>(response.body);
    }

    // Action and decode through perform: 401 unauthorized; 403, 404, 409 and
    // 422 conflict with the body's "error" text (or kConflictFallback); 429
    // rateLimited; any other non-2xx httpError.
    template <typename T>
    T send(const HTTPRequest& request, std::stop_token stop = {}) const {
        const HTTPResponse response = perform(request, stop);
        throwForSendStatus(response);
        return decodeJSONText<T>(response.body);
    }
    // The send rule without a reply: 200-299 returns whatever the body holds.
    void performWithoutResult(const HTTPRequest& request, std::stop_token stop = {}) const;

    // The status rules of get and send; they return for 200-299.
    static void throwForReadStatus(const HTTPResponse& response);
    static void throwForSendStatus(const HTTPResponse& response);
    // A "Retry-After" value that is a plain base-10 integer: an optional "+"
    // or "-", one or more ASCII digits and nothing else, within 64 bits.
    static std::optional<std::int64_t> parseRetryAfter(std::string_view value);

    // The sync engine's transport. A 429 becomes SyncRateLimitedError; no
    // connection or a lost connection becomes SyncOfflineError.
    PushResponse push(const PushRequest& request, const std::stop_token& stop) override;
    // A connection or server failure in words, with what to do.
    std::optional<std::string> userSentence(const std::exception& failure) const override;
    // One page; a 403 on a pull that carried a cursor (the cursor belongs to
    // another organisation) is logged and asked once more without a cursor.
    PullResponse pull(const std::optional<std::string>& cursor, const std::vector<SyncEntityType>& entityTypes,
                      std::int64_t limit, const std::stop_token& stop) override;
    // Every failure of the transport, a 5xx and a reply that could not be
    // read (a portal's page in place of the server's answer).
    bool isTransientFailure(const std::exception& error) const override;
    // The single pull exchange: query items "limit", "cursor" (when given) and
    // "entityTypes" (when not empty), in this order.
    PullResponse pullRequest(const std::optional<std::string>& cursor, std::int64_t limit,
                             const std::vector<SyncEntityType>& entityTypes, std::stop_token stop = {}) const;

    // Sign-in, onboarding and organisation calls. The three that hand out a
    // token pair save it in the token store before they return.
    TokenPair redeemHandoffCode(const std::string& deviceId, const std::string& code,
                                std::stop_token stop = {}) const;
    void requestMagicLink(const std::string& email, const std::string& callbackURL, std::stop_token stop = {}) const;
    // Returns the new organisation's identifier.
    std::string createOnboardingOrganization(const std::string& onboardingToken, const JSONValue::Object& body,
                                             std::stop_token stop = {}) const;
    void saveOnboardingStep(std::int64_t step, std::stop_token stop = {}) const;
    void createFirstCustomer(SessionWork, const std::string& companyName, const std::optional<std::string>& contactPersonName,
                             const std::optional<std::string>& email, std::stop_token stop = {}) const;
    // The address of a page of the web application in a signed-in state; a
    // reply "url" that is no absolute http(s) address throws invalidResponse.
    std::string createWebSession(const std::string& next, std::stop_token stop = {}) const;
    std::vector<OrgMembership> fetchOrgMemberships(std::stop_token stop = {}) const;
    SwitchOrgResponse switchOrganization(const std::string& organizationId, std::stop_token stop = {}) const;
    // Revokes one signed-in session of the organisation; the reply's flag.
    bool revokeAdminSession(SessionWork, const std::string& kind, const std::string& id, std::stop_token stop = {}) const;

    // The feature calls by area; include the area's header to call them.
    inline InvoiceActionAPI invoiceActions() const;
    inline DashboardAPI dashboard() const;
    inline InvoiceStatsAPI invoiceStats() const;
    inline OrgSessionAPI orgSessions() const;
    inline QuoteAPI quotes() const;
    inline BankAPI bank() const;
    inline VatAPI vat() const;
    inline OrgSettingsAPI orgSettings() const;
    inline IntegrationAPI integrations() const;
    inline DataPrivacyAPI dataPrivacy() const;
    inline TeamAPI team() const;
    inline TemplateAPI templates() const;
    inline InboxAPI inbox() const;
    inline NotificationAPI notifications() const;
    inline ScheduleDayOffAPI scheduleDaysOff() const;
    inline UploadAPI uploads() const;

private:
    // get<T> for replies that carry a token pair: a reply that does not fit
    // still fails with the decoder's error (same kind and key path), but its
    // description names no value, so no token reaches an error text.
    template <typename T>
    T getSecret(const HTTPRequest& request, bool authorized, std::stop_token stop) const {
        try {
            return get<T>(request, authorized, stop);
        } catch (const DecodingError& error) {
            throw DecodingError(error.kind(), error.codingPath(), "the reply does not fit its record (values withheld)");
        }
    }

    std::string baseURL_;
    std::shared_ptr<TokenStore> tokenStore_;
    std::string deviceId_;
    std::shared_ptr<HTTPTransport> session_;
    std::shared_ptr<TokenRefreshCoordinator> refreshCoordinator_;
};

}  // namespace brevanto
