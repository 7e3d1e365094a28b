// Sign-in, onboarding and organisation calls of SyncAPIClient.
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

namespace {
// Gathers the token fields that arrive inside a larger reply into the TokenPair that the store
// saves. The first two arguments are both strings, so swapping them would still compile and would
// store the wrong tokens.
TokenPair pairOf(const std::string& accessToken, const std::string& refreshToken, std::int64_t expiresIn) {
    return TokenPair{accessToken, refreshToken, expiresIn};
}
}  // namespace

// Takes the plain road, since the caller has no usable token yet: a 401 surfaces at once as
// unauthorized, without a renewal. The parameter deviceId hides the accessor of the same name, and
// it is the value sent.
TokenPair SyncAPIClient::redeemHandoffCode(const std::string& deviceId, const std::string& code,
                                           std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("deviceId", deviceId);
    body.emplace("code", code);
    const auto request = makeJSONRequest("POST", "api/auth/native/redeem", JSONValue(std::move(body)));
    TokenPair pair = getSecret<TokenPair>(request, false, stop);
    // Reached only after a 2xx status and a complete decode, so a failed redeem leaves an earlier
    // stored pair untouched.
    tokenStore_->save(pair);
    return pair;
}

// Returning means the server accepted the request; nothing is stored and no sign-in has happened
// yet. An empty 2xx body still throws, because EmptyResponse needs well-formed JSON.
void SyncAPIClient::requestMagicLink(const std::string& email, const std::string& callbackURL,
                                     std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("email", email);
    body.emplace("callbackURL", callbackURL);
    body.emplace("newUserCallbackURL", callbackURL);
    const auto request = makeJSONRequest("POST", "api/auth/sign-in/magic-link", JSONValue(std::move(body)));
    (void)get<EmptyResponse>(request, false, stop);
}

std::string SyncAPIClient::createOnboardingOrganization(const std::string& onboardingToken,
                                                        const JSONValue::Object& body, std::stop_token stop) const {
    auto request = makeJSONRequest("POST", "api/native/onboarding/create-org", JSONValue(body));
    // The onboarding token is set by hand and sent on the plain road; perform would put the stored
    // access token in this header instead.
    request.headers.set("Authorization", "Bearer " + onboardingToken);
    const auto reply = getSecret<OnboardingOrgResponse>(request, false, stop);
    tokenStore_->save(pairOf(reply.accessToken, reply.refreshToken, reply.expiresIn));
    return reply.organizationId;
}

// Uses the read mapping, so a 409 arrives here as httpError 409 and the server's text is lost.
void SyncAPIClient::saveOnboardingStep(std::int64_t step, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("step", step);
    const auto request = makeJSONRequest("POST", "api/native/onboarding/step", JSONValue(std::move(body)));
    (void)get<EmptyResponse>(request, true, stop);
}

void SyncAPIClient::createFirstCustomer(SessionWork, const std::string& companyName,
                                        const std::optional<std::string>& contactPersonName,
                                        const std::optional<std::string>& email, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("companyName", companyName);
    // Empty text counts as absent. With an empty contact name and a filled email, the body holds
    // only companyName and email.
    if (contactPersonName && !contactPersonName->empty()) body.emplace("contactPersonName", *contactPersonName);
    if (email && !email->empty()) body.emplace("email", *email);
    const auto request = makeJSONRequest("POST", "api/native/onboarding/first-customer", JSONValue(std::move(body)));
    (void)get<EmptyResponse>(request, true, stop);
}

std::string SyncAPIClient::createWebSession(const std::string& next, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("next", next);
    const auto request = makeJSONRequest("POST", "api/native/web-session", JSONValue(std::move(body)));
    const auto reply = get<WebSessionResponse>(request, true, stop);
    // The address is opened in the browser: only an absolute web address will do.
    const auto parts = URLs::parse(reply.url);
    // The test on parts must come first, because the others dereference it. A relative "/invoices"
    // or an "ftp" address is refused here.
    if (!parts || (parts->scheme != "https" && parts->scheme != "http") || parts->host.empty()) {
        throw APIError::invalidResponse();
    }
    return reply.url;
}

std::vector<OrgMembership> SyncAPIClient::fetchOrgMemberships(std::stop_token stop) const {
    const auto request = makeRequest("GET", "api/native/v1/org/memberships");
    return get<OrgMembershipsResponse>(request, true, stop).organizations;
}

// The request itself still goes out with the current pair. Only a decoded success replaces it, and
// since copies share the store, their later requests use the new organisation's tokens too.
SwitchOrgResponse SyncAPIClient::switchOrganization(const std::string& organizationId, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("organizationId", organizationId);
    const auto request = makeJSONRequest("POST", "api/auth/native/switch-org", JSONValue(std::move(body)));
    auto reply = getSecret<SwitchOrgResponse>(request, true, stop);
    tokenStore_->save(pairOf(reply.accessToken, reply.refreshToken, reply.expiresIn));
    return reply;
}

// Goes through send, so a 403, 404, 409 or 422 carries the server's explanation as a conflict. A
// reply with revoked false is a normal return, not an error.
bool SyncAPIClient::revokeAdminSession(SessionWork, const std::string& kind, const std::string& id, std::stop_token stop) const {
    JSONValue::Object body;
    body.emplace("kind", kind);
    body.emplace("id", id);
    const auto request = makeJSONRequest("POST", "api/native/v1/admin/sessions/revoke", JSONValue(std::move(body)));
    return send<RevokeSessionResponse>(request, stop).revoked;
}

}  // namespace brevanto
