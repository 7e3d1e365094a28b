// Sign-in, onboarding and organisation calls against the stand-in server.
#include <gtest/gtest.h>

#include "ClientFixture.hpp"

namespace brevanto::testing {
namespace {

using APIError = SyncAPIClient::APIError;

// Adds the browser's half of the sign-in to the client fixture, so that tests can redeem a code
// issued by the server.
class SignInTest : public ClientTest {
protected:
    // Visits the hand-off page as a browser would and returns the one-time code.
    std::string handoffCode() {
        HTTPRequest page;
        page.url = server.baseURL() + "/native/handoff?device_id=" + kDeviceId;
        // Goes through the transport directly, because this is the browser's request and not one
        // of the client's calls. The code is taken from the address in the Location header.
        const auto reply = transport->send(page);
        const auto location = reply.headers.value("Location").value_or("");
        // The 5 is the length of "code=". From "app?code=abc&x=1" this yields "abc"; when no "&"
        // follows, find returns npos and the length runs past the end, so substr takes the rest of
        // the string.
        const auto start = location.find("code=") + 5;
        return location.substr(start, location.find('&', start) - start);
    }
};

// Signing in first puts a pair in the store, so the missing Authorization header shows that the
// client left out a token it did have. The old pair also has to be replaced.
TEST_F(SignInTest, RedeemingSendsNoTokenAndStoresThePair) {
    const auto old = signIn();
    const auto pair = client().redeemHandoffCode(kDeviceId, handoffCode());
    EXPECT_EQ(store->load(), pair);
    EXPECT_NE(pair, old);
    EXPECT_EQ(pair.organizationId(), "org-1");

    const auto redeem = server.requests("POST", "/api/auth/native/redeem").at(0);
    EXPECT_FALSE(redeem.header("Authorization"));
    EXPECT_EQ(redeem.header("Content-Type"), "application/json");
    EXPECT_EQ(redeem.json()["deviceId"], kDeviceId);
    // Fixes the body at two fields, so any extra field sent along fails the test.
    EXPECT_EQ(redeem.json().size(), 2u);
}

// The first redemption leaves a usable pair in the store, so a client that answered every 401 with
// a renewal would be caught by the refresh count. The refusal must also leave that first pair in
// place.
TEST_F(SignInTest, ASpentCodeIsFinalAndStoresNothing) {
    const auto code = handoffCode();
    const auto first = client().redeemHandoffCode(kDeviceId, code);
    EXPECT_EQ(apiErrorOf([&] { (void)client().redeemHandoffCode(kDeviceId, code); }), APIError::unauthorized());
    EXPECT_EQ(server.count("POST", "/api/auth/native/refresh"), 0u) << "no renewal on the plain road";
    EXPECT_EQ(store->load(), first);
}

TEST_F(SignInTest, MagicLinkSendsTheCallbackTwiceWithoutToken) {
    signIn();
    client().requestMagicLink("sanne@example.nl", "/native/handoff?device_id=x");
    const auto body = server.requests("POST", "/api/auth/sign-in/magic-link").at(0);
    // The one callback argument fills both `callbackURL` and `newUserCallbackURL`. Comparing the
    // whole object also rules out further fields.
    EXPECT_EQ(body.json(), (nlohmann::json{{"email", "sanne@example.nl"},
                                           {"callbackURL", "/native/handoff?device_id=x"},
                                           {"newUserCallbackURL", "/native/handoff?device_id=x"}}));
    EXPECT_FALSE(body.header("Authorization"));
    // The server refuses an address without an "@" with 422, and the client passes that status on
    // in its error.
    EXPECT_EQ(apiErrorOf([&] { client().requestMagicLink("geen-adres", "/native/handoff"); }), APIError::httpError(422));
}

// Two tokens are in play here: the pair from `signIn` in the store and the onboarding token passed
// as an argument. The request has to carry the second, and the pair that comes back replaces the
// first.
TEST_F(SignInTest, OnboardingOrganisationCarriesTheOnboardingToken) {
    const auto old = signIn();
    const auto onboarding = server.issueOnboardingToken(kDeviceId);
    const JSONValue::Object form{{"companyName", JSONValue("Atelier Zuid")}, {"kvk", JSONValue("12345678")}};
    const auto organizationId = client().createOnboardingOrganization(onboarding, form);

    const auto sent = server.requests("POST", "/api/native/onboarding/create-org").at(0);
    EXPECT_EQ(sent.header("Authorization"), "Bearer " + onboarding);
    EXPECT_EQ(sent.json(), (nlohmann::json{{"companyName", "Atelier Zuid"}, {"kvk", "12345678"}}));
    const auto stored = store->load();
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->accessToken, old.accessToken);
    // The id is available in two ways, as the return value and from the stored pair, and both must
    // name the same organisation.
    EXPECT_EQ(stored->organizationId(), organizationId);

    // The token is spent now: a second call is refused and saves nothing.
    EXPECT_EQ(apiErrorOf([&] { (void)client().createOnboardingOrganization(onboarding, form); }),
              APIError::unauthorized());
    EXPECT_EQ(store->load(), stored);
}

TEST_F(SignInTest, OnboardingStepAndFirstCustomerBodies) {
    signIn();
    client().saveOnboardingStep(2);
    // An empty contact name and an absent email are both left out of the body, so the first
    // customer is sent with `companyName` alone. The second call fills both and sends three
    // fields.
    client().createFirstCustomer(sessionWork(), "Bakkerij De Korenaar", std::string(), std::nullopt);
    client().createFirstCustomer(sessionWork(), "Bakkerij De Korenaar", std::string("Jan"), std::string("jan@korenaar.nl"));

    EXPECT_EQ(server.requests("POST", "/api/native/onboarding/step").at(0).json(), (nlohmann::json{{"step", 2}}));
    const auto customers = server.requests("POST", "/api/native/onboarding/first-customer");
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(customers[0].json(), (nlohmann::json{{"companyName", "Bakkerij De Korenaar"}}));
    EXPECT_EQ(customers[1].json(), (nlohmann::json{{"companyName", "Bakkerij De Korenaar"},
                                                   {"contactPersonName", "Jan"},
                                                   {"email", "jan@korenaar.nl"}}));
    EXPECT_TRUE(customers[0].header("Authorization"));
}

TEST_F(SignInTest, WebSessionAddressMustBeAnAbsoluteWebAddress) {
    signIn();
    const auto url = client().createWebSession("/settings/billing");
    // rfind with position 0 can only match at the start, so this is a prefix test. The rest of the
    // address is not compared.
    EXPECT_EQ(url.rfind(server.baseURL() + "/web/session/", 0), 0u);
    EXPECT_EQ(server.requests("POST", "/api/native/web-session").at(0).json(), (nlohmann::json{{"next", "/settings/billing"}}));

    // Covers text that is no address, a path without a host, and two schemes that are not web
    // addresses. The reply has status 200 each time, so it is the content of `url` that makes it
    // invalid.
    for (const std::string bad : {"niet een adres", "/settings", "javascript:alert(1)", "file:///etc/passwd"}) {
        // Each turn queues one reply and makes one call, so no queued reply is left over for the
        // next value.
        server.enqueue("POST", "/api/native/web-session", StandInReply::json(200, {{"url", bad}}));
        EXPECT_EQ(apiErrorOf([&] { (void)client().createWebSession("/x"); }), APIError::invalidResponse()) << bad;
    }
}

TEST_F(SignInTest, MembershipsDecodeWithAndWithoutLogo) {
    signIn();
    server.addOrganization({"org-2", "Bakkerij De Korenaar", "member", "https://cdn.example/logo.png"});
    const auto memberships = client().fetchOrgMemberships();
    ASSERT_EQ(memberships.size(), 2u);
    // The fixture's own organisation comes first and is the current one. The one added above
    // follows it with `isCurrent` false.
    EXPECT_EQ(memberships[0], (OrgMembership{"org-1", "Studio Noord", "owner", std::nullopt, true}));
    EXPECT_EQ(memberships[1].logo, "https://cdn.example/logo.png");
    EXPECT_FALSE(memberships[1].isCurrent);

    // A logo that is null in the JSON has to decode as absent and not as an error.
    server.enqueue("GET", "/api/native/v1/org/memberships",
                   StandInReply::json(200, {{"organizations",
                                             {{{"organizationId", "o"}, {"name", "n"}, {"role", "r"}, {"logo", nullptr},
                                               {"isCurrent", false}}}}}));
    EXPECT_FALSE(client().fetchOrgMemberships().at(0).logo);
    // This entry lacks `isCurrent` as well as `logo`, and the client throws instead of assuming a
    // value.
    server.enqueue("GET", "/api/native/v1/org/memberships",
                   StandInReply::json(200, {{"organizations", {{{"organizationId", "o"}, {"name", "n"}, {"role", "r"}}}}}));
    EXPECT_THROW((void)client().fetchOrgMemberships(), DecodingError);
}

TEST_F(SignInTest, SwitchingStoresTheNewPairAndReportsTheWipe) {
    signIn();
    server.addOrganization({"org-2", "Bakkerij De Korenaar", "member", std::nullopt});
    const auto reply = client().switchOrganization("org-2");
    EXPECT_TRUE(reply.requiresLocalWipe);
    EXPECT_EQ(reply.organizationId, "org-2");
    // The stored pair must consist of the very tokens in the reply, so that the next call already
    // acts for org-2.
    EXPECT_EQ(store->load(), (TokenPair{reply.accessToken, reply.refreshToken, reply.expiresIn}));
    EXPECT_EQ(store->load()->organizationId(), "org-2");

    // org-9 was never added, so the server refuses the switch. The comparison shows that the org-2
    // pair survives a failed switch.
    const auto before = store->load();
    EXPECT_EQ(apiErrorOf([&] { (void)client().switchOrganization("org-9"); }), APIError::forbidden());
    EXPECT_EQ(store->load(), before);
}

}  // namespace
}  // namespace brevanto::testing
