#include "APIClient/SyncAPIClient.hpp"

#include <charconv>

#include "APIClient/CurlHTTPTransport.hpp"
#include "Domain/ServerMessage.hpp"
#include "Support/Log.hpp"

namespace brevanto {

// MARK: APIError

namespace {
std::string_view caseName(SyncAPIClient::APIError::Case errorCase) {
    using Case = SyncAPIClient::APIError::Case;
    switch (errorCase) {
        case Case::rateLimited: return "rateLimited";
        case Case::httpError: return "httpError";
        case Case::conflict: return "conflict";
        case Case::unauthorized: return "unauthorized";
        case Case::forbidden: return "forbidden";
        case Case::notFound: return "notFound";
        case Case::invalidResponse: return "invalidResponse";
    }
    return "unknown";
}

std::string describe(SyncAPIClient::APIError::Case errorCase, const std::string& payload) {
    std::string text = "De bewerking kon niet worden voltooid. (APIError.";
    text += caseName(errorCase);
    if (!payload.empty()) text += " " + payload;
    text += ")";
    return text;
}
}  // namespace

SyncAPIClient::APIError::APIError(Case errorCase) : case_(errorCase), description_(describe(errorCase, "")) {}

SyncAPIClient::APIError SyncAPIClient::APIError::rateLimited(std::optional<std::int64_t> retryAfterSeconds) {
    APIError error(Case::rateLimited);
    error.retryAfterSeconds_ = retryAfterSeconds;
    if (retryAfterSeconds) error.description_ = describe(Case::rateLimited, std::to_string(*retryAfterSeconds));
    return error;
}

SyncAPIClient::APIError SyncAPIClient::APIError::httpError(std::int64_t status) {
    APIError error(Case::httpError);
    error.status_ = status;
    error.description_ = describe(Case::httpError, std::to_string(status));
    return error;
}

SyncAPIClient::APIError SyncAPIClient::APIError::conflict(std::string message) {
    APIError error(Case::conflict);
    // What a screen shows of the server's reason: a few sentences at most.
    error.message_ = boundedServerMessage(message);
    error.description_ = describe(Case::conflict, "\"" + error.message_ + "\"");
    return error;
}

bool SyncAPIClient::APIError::operator==(const APIError& other) const {
    if (case_ != other.case_) return false;
    switch (case_) {
        case Case::rateLimited: return retryAfterSeconds_ == other.retryAfterSeconds_;
        case Case::httpError: return status_ == other.status_;
        case Case::conflict: return message_ == other.message_;
        default: return true;
    }
}

const CodingFields<SyncAPIClient::ConflictBody>& SyncAPIClient::ConflictBody::codingFields() {
    static const CodingFields<ConflictBody> fields{
        field::required<&ConflictBody::error>("error"),
    };
    return fields;
}

const CodingFields<RevokeSessionResponse>& RevokeSessionResponse::codingFields() {
    static const CodingFields<RevokeSessionResponse> fields{
        field::required<&RevokeSessionResponse::revoked>("revoked"),
    };
    return fields;
}

// MARK: Construction and requests

SyncAPIClient::SyncAPIClient(std::string baseURL, std::shared_ptr<TokenStore> tokenStore, std::string deviceId,
                             std::shared_ptr<HTTPTransport> session)
    : baseURL_(std::move(baseURL)),
      tokenStore_(std::move(tokenStore)),
      deviceId_(std::move(deviceId)),
      session_(session ? std::move(session) : std::make_shared<CurlHTTPTransport>()),
      refreshCoordinator_(std::make_shared<TokenRefreshCoordinator>()) {}

HTTPRequest SyncAPIClient::makeRequest(std::string_view method, std::string_view path,
                                       const std::vector<URLs::QueryItem>& query) const {
    HTTPRequest request;
    request.method = std::string(method);
    request.url = URLs::withQuery(URLs::appendingPath(baseURL_, path), query);
    request.timeout = kRequestTimeout;
    request.redirects = HTTPRequest::Redirects::sameOrigin;
    return request;
}

HTTPRequest SyncAPIClient::makeJSONRequest(std::string_view method, std::string_view path,
                                           const JSONValue& body) const {
    HTTPRequest request = makeRequest(method, path);
    request.headers.set("Content-Type", "application/json");
    request.body = body.serialize();
    return request;
}

// MARK: The request runner

HTTPResponse SyncAPIClient::plainData(const HTTPRequest& request, const std::stop_token& stop) const {
    HTTPResponse response = session_->send(request, stop);
    if (!response.isHTTP) throw APIError::invalidResponse();
    return response;
}

HTTPResponse SyncAPIClient::authorizedData(const HTTPRequest& request, std::stop_token stop) const {
    HTTPRequest copy = request;
    if (const auto pair = tokenStore_->load()) copy.headers.set("Authorization", "Bearer " + pair->accessToken);
    return plainData(copy, stop);
}

HTTPResponse SyncAPIClient::perform(const HTTPRequest& request, std::stop_token stop) const {
    HTTPResponse first = authorizedData(request, stop);
    if (first.status != 401 || deviceId_.empty()) return first;
    try {
        // The renewal runs with a copy of this client, so that it outlives a
        // caller that stops waiting. A refused renewal removes the pair before
        // it ends, whoever still waits for it: a request that meets a 401
        // afterwards finds no pair to renew again.
        const SyncAPIClient client = *this;
        refreshCoordinator_->refresh(
            [client] {
                try {
                    (void)client.refreshTokens(client.deviceId());
                } catch (const APIError& error) {
                    if (error.errorCase() == APIError::Case::unauthorized) (void)client.tokenStore()->clear();
                    throw;
                }
            },
            stop);
    } catch (const APIError& error) {
        if (error.errorCase() == APIError::Case::unauthorized) throw APIError::unauthorized();
        throw;
    }
    return authorizedData(request, stop);
}

namespace {

// A text claim of an access token.
std::optional<std::string> textClaim(const TokenPair& pair, std::string_view name) {
    const auto claims = TokenPair::jwtClaims(pair.accessToken);
    if (!claims) return std::nullopt;
    const auto found = claims->find(name);
    if (found == claims->end()) return std::nullopt;
    if (const auto* text = found->second.stringValue()) return *text;
    return std::nullopt;
}

// Whether `renewed` is for the holder of `stored`: each organisation, user
// and device claim the stored pair names is named alike by the new one (a
// stored token without readable claims has nothing to compare), and a device
// claim, when there is one, is this installation's.
bool renewsSameHolder(const TokenPair& stored, const TokenPair& renewed, const std::string& deviceId) {
    for (const char* name : {"org", "sub", "did"}) {
        const auto held = textClaim(stored, name);
        if (held && textClaim(renewed, name) != held) return false;
    }
    const auto device = textClaim(renewed, "did");
    return !device || *device == deviceId;
}

}  // namespace

// A new pair that names another organisation, user or device than the stored
// one is never saved: the renewal counts as refused.
TokenPair SyncAPIClient::refreshTokens(const std::string& deviceId, std::stop_token stop) const {
    const auto stored = tokenStore_->load();
    if (!stored) throw APIError::unauthorized();
    JSONValue::Object body;
    body.emplace("deviceId", deviceId);
    body.emplace("refreshToken", stored->refreshToken);
    const HTTPRequest request = makeJSONRequest("POST", "api/auth/native/refresh", JSONValue(std::move(body)));
    TokenPair renewed = getSecret<TokenPair>(request, false, stop);
    if (!renewsSameHolder(*stored, renewed, deviceId)) {
        // Another organisation's or user's records must never mix into this
        // session's: the session ends as after a refused renewal.
        Log::notice(LogCategory::auth, "the renewed token pair names another organisation, user or device; refused");
        throw APIError::unauthorized();
    }
    tokenStore_->save(renewed);
    return renewed;
}


// MARK: Status rules

std::optional<std::int64_t> SyncAPIClient::parseRetryAfter(std::string_view value) {
    if (value.empty()) return std::nullopt;
    std::string_view digits = value;
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // from_chars takes a "-" but no "+"; it reports values beyond 64 bits.
    const std::string_view parsed = value.front() == '+' ? digits : value;
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(parsed.data(), parsed.data() + parsed.size(), result);
    if (error != std::errc{} || end != parsed.data() + parsed.size()) return std::nullopt;
    return result;
}

namespace {
std::optional<std::int64_t> retryAfterOf(const HTTPResponse& response) {
    const auto header = response.headers.value("Retry-After");
    if (!header) return std::nullopt;
    return SyncAPIClient::parseRetryAfter(*header);
}
}  // namespace

void SyncAPIClient::throwForReadStatus(const HTTPResponse& response) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    switch (status) {
        case 401: throw APIError::unauthorized();
        case 403: throw APIError::forbidden();
        case 404: throw APIError::notFound();
        case 429: throw APIError::rateLimited(retryAfterOf(response));
        default: throw APIError::httpError(status);
    }
}

void SyncAPIClient::throwForSendStatus(const HTTPResponse& response) {
    const int status = response.status;
    if (status >= 200 && status <= 299) return;
    switch (status) {
        case 401: throw APIError::unauthorized();
        case 403:
        case 404:
        case 409:
        case 422: {
            std::string message(kConflictFallback);
            try {
                message = decodeJSONText<ConflictBody>(response.body).error;
            } catch (const std::exception&) {
                // no usable conflict body: the fixed text stands
            }
            throw APIError::conflict(std::move(message));
        }
        case 429: throw APIError::rateLimited(retryAfterOf(response));
        default: throw APIError::httpError(status);
    }
}

void SyncAPIClient::performWithoutResult(const HTTPRequest& request, std::stop_token stop) const {
    throwForSendStatus(perform(request, stop));
}

}  // namespace brevanto
