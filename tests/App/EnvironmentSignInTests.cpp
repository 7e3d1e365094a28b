// Signing in: the web hand-off through the system browser and the scheme
// handler, e-mail links, onboarding, and the failures shown on the sign-in screen.
#include <gtest/gtest.h>

#include "EnvironmentFixture.hpp"
#include "Support/Log.hpp"

namespace brevanto {
namespace {

using testing::EnvironmentTest;
using testing::letTimePass;
using testing::waitUntil;
using State = AppEnvironment::SessionState;
using Reason = AppEnvironment::LoginFailure::Reason;

// The callback the hand-off page would send the browser to, for this device.
std::string callbackFromPage(testing::StandInServer& server, const std::string& deviceId) {
    // The request goes out over a transport of the test's own, so the environment has not started
    // anything by it. The redirect must come back unfollowed, because the callback is read from
    // its Location header; without that header the result is an empty string.
    CurlHTTPTransport transport;
    HTTPRequest request;
    request.url = URLs::withQuery(server.baseURL() + "/native/handoff", {{"device_id", deviceId}});
    return transport.send(request).headers.value("Location").value_or("");
}

// Gives the first item with that name. An absent item is nullopt, which a comparison can tell
// apart from one that was sent empty.
std::optional<std::string> queryValue(const testing::RecordedRequest& request, const std::string& name) {
    for (const auto& [key, value] : request.queryItems()) {
        if (key == name) return value;
    }
    return std::nullopt;
}

TEST_F(EnvironmentTest, WebSignInThroughTheSchemeHandlerSignsInAndSyncs) {
    auto& env = make();
    ASSERT_TRUE(await([&](auto done) { env.signIn(done); }));
    EXPECT_TRUE(browser.delivered());
    EXPECT_EQ(env.sessionState(), State::signedIn);
    EXPECT_EQ(env.loginError(), std::nullopt);
    // The end of signIn does not promise a finished sync, so that part is polled for separately.
    EXPECT_TRUE(waitUntil([&] { return signedInAndSynced(); }));

    const auto page = server.requests("GET", "/native/handoff");
    // An ASSERT rather than an EXPECT, because page[0] is read next and indexing an empty vector
    // would be undefined behaviour.
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(queryValue(page[0], "device_id"), env.deviceId());
    EXPECT_EQ(queryValue(page[0], "platform"), "macos");
    EXPECT_EQ(queryValue(page[0], "app_version"), "0.1");
    EXPECT_EQ(queryValue(page[0], "device_name"), "testhost");
    const auto stored = tokenStore->load();
    ASSERT_TRUE(stored);
    // The device id sent to the hand-off page has to return as a claim in the stored access token,
    // which ties the session to this device.
    EXPECT_EQ(AppEnvironment::deviceIdClaim(stored->accessToken), env.deviceId());
    EXPECT_TRUE(env.hasStatusTask());
    EXPECT_TRUE(env.syncScheduler().isMonitoring());
    EXPECT_EQ(AppEnvironment::pushEnvironment(), &env);
}

TEST_F(EnvironmentTest, ClosingTheSignInWindowReturnsQuietlyToSignedOut) {
    browser.mode = testing::ScriptedBrowser::Mode::userCloses;
    auto& env = make();
    ScopedLogCapture log;
    bool finished = false;
    env.signIn([&] { finished = true; });
    // Both conditions must hold before going on: cancelling below needs an attempt that is already
    // waiting, and the count of opened browsers must have reached 1 so that a second opening would
    // show.
    ASSERT_TRUE(waitUntil([&] { return env.webAuthenticationPresenter()->isWaiting() && browser.openedCount() == 1; }));
    EXPECT_EQ(env.sessionState(), State::signingIn);
    // A second attempt while one runs does nothing.
    bool second = false;
    env.signIn([&] { second = true; });
    // Checked without any waiting, so a refused second attempt has to call its completion before
    // signIn returns. A caller waiting on it would otherwise hang until the first attempt ended.
    EXPECT_TRUE(second);
    EXPECT_EQ(browser.openedCount(), 1);

    HandoffAuthenticator::cancelActiveSession();
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(env.loginError(), std::nullopt);
    // Closing the window counts as a choice and not as a failure, so it leaves neither a login
    // error nor a line in the auth log.
    EXPECT_TRUE(log.messages(LogCategory::auth).empty());
}

TEST_F(EnvironmentTest, CallbackThatNobodyAskedForIsIgnored) {
    auto& env = make();
    // The code comes from the server and carries this device's own id, so a device check could not
    // reject it. What makes the callback unwanted is that neither signIn nor sendMagicLink ran
    // before it.
    const std::string planted = callbackFromPage(server, env.deviceId());
    ASSERT_TRUE(planted.starts_with("brevanto://callback?code="));
    ASSERT_TRUE(await([&](auto done) { env.handleOpenURL(planted, done); }));
    // The completion also runs for an ignored link. The extra time lets a redemption that was
    // started by mistake reach the server before the count is taken.
    letTimePass();
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 0u);
}

TEST_F(EnvironmentTest, EmailLinkSignsInWhenItsCallbackArrives) {
    auto& env = make();
    bool accepted = false;
    ASSERT_TRUE(await([&](auto done) { env.sendMagicLink("anna@example.nl", [&, done](bool ok) { accepted = ok; done(); }); }));
    ASSERT_TRUE(accepted);
    const auto sent = server.requests("POST", "/api/auth/sign-in/magic-link");
    ASSERT_EQ(sent.size(), 1u);
    // The callback is a path relative to the server and names the device that asked, so the page
    // can address its answer to that device. Unlike the web sign-in, it carries no device_name.
    const std::string expected = "/native/handoff?device_id=" + env.deviceId() + "&platform=macos&app_version=0.1";
    EXPECT_EQ(env.handoffCallbackURL(), expected);
    EXPECT_EQ(sent[0].json()["callbackURL"], expected);
    EXPECT_EQ(sent[0].json()["newUserCallbackURL"], expected);
    EXPECT_EQ(sent[0].json()["email"], "anna@example.nl");

    // A callback for another device is dropped without a word.
    const std::string foreign = callbackFromPage(server, "another-device");
    // By now an e-mail link has been requested, so the device id is the one thing that sets this
    // callback apart from the accepted one further down. Dropping it must also leave the request
    // open, or the real callback would fail.
    ASSERT_TRUE(await([&](auto done) { env.handleOpenURL(foreign, done); }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 0u);

    // The e-mail link opened in the browser comes back through the scheme handler.
    const std::string callback = callbackFromPage(server, env.deviceId());
    // Forwarding runs on a second thread, as a separate process would, while this thread stays in
    // waitUntil and can handle what arrives on the socket. The path and the callback are captured
    // by value, so the thread shares no locals with the test.
    std::thread browserOpensLink(
        [socket = folder.path() / "run" / "instance", callback] { (void)SingleInstance::forward(socket, {{"open", callback}}); });
    // The result is kept and asserted after the join. A failing ASSERT returns from the test at
    // once, and destroying a std::thread that is still joinable ends the whole program.
    const bool signedIn = waitUntil([&] { return signedInAndSynced(); });
    browserOpensLink.join();
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 1u);
    // A completed sign-in also clears the stored mark of the request, so it does not linger as an
    // open one.
    EXPECT_EQ(preferences->string(PreferenceKeys::magicLinkRequestedAt), std::nullopt);
}

TEST_F(EnvironmentTest, RefusedRedemptionShowsAnExpiredSessionAndLogsIt) {
    auto& env = make();
    // Without this request the callback below would be ignored as one nobody asked for, and no
    // redemption would be tried.
    ASSERT_TRUE(await([&](auto done) { env.sendMagicLink("anna@example.nl", [done](bool) { done(); }); }));
    ScopedLogCapture log;
    // The device id matches, so the callback passes that check and it is the redemption of the
    // code that fails. Here the code sits in the fragment, while the page's own callback has it in
    // the query; both forms are read.
    const std::string used = "brevanto://callback#code=gone&device_id=" + env.deviceId();
    ASSERT_TRUE(await([&](auto done) { env.handleOpenURL(used, done); }));
    EXPECT_EQ(env.sessionState(), State::signedOut);
    ASSERT_TRUE(env.loginError());
    EXPECT_EQ(env.loginError()->reason, Reason::sessionExpired);
    EXPECT_EQ(env.loginError()->message, "Je inlogsessie is verlopen. Probeer opnieuw in te loggen.");
    const auto lines = log.messages(LogCategory::auth);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("Inloggen mislukt (reden=sessionExpired): ")) << lines[0];
    EXPECT_EQ(lines[0].find("gone"), std::string::npos);  // the code never reaches the log
}

TEST_F(EnvironmentTest, OnboardingLinkFromOutsideWaitsForTheUsersYes) {
    auto& env = make();
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::onboardingConfirmationRequested, [&] { ++asked; });
    // Each link breaks one rule: the token is in the query instead of the fragment, the token is
    // empty, or the scheme is not the app's own.
    for (const std::string ignored : {"brevanto://onboarding?token=ot-query", "brevanto://onboarding#token=",
                                      "https://onboarding#token=ot-web"}) {
        env.handleOpenURL(ignored);
    }
    EXPECT_EQ(asked, 0);

    // Scheme and host match regardless of case, and a further fragment item such as x=y does not
    // get in the way.
    env.handleOpenURL("BREVANTO://Onboarding#token=ot-1&x=y");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(env.sessionState(), State::signedOut);
    env.confirmOnboarding(false);
    EXPECT_EQ(env.sessionState(), State::signedOut);
    EXPECT_EQ(env.onboardingToken(), std::nullopt);

    // An earlier no does not block a later link. The token becomes visible through onboardingToken
    // after the yes.
    env.handleOpenURL("brevanto://onboarding#token=ot-2");
    env.confirmOnboarding(true);
    EXPECT_EQ(env.sessionState(), State::onboarding);
    EXPECT_EQ(env.onboardingToken(), "ot-2");
}

TEST_F(EnvironmentTest, AnOnboardingLinkDuringAWebSignInAsksFirst) {
    // The page (or any other page the browser shows meanwhile) sends the
    // browser to the sign-up road while this client's attempt waits.
    server.route("GET", "/native/handoff", [](const testing::RecordedRequest&) {
        return testing::StandInReply::text(302, "").withHeader("Location", "brevanto://onboarding#token=ot-9");
    });
    auto& env = make();
    int asked = 0;
    QObject::connect(&env, &AppEnvironment::onboardingConfirmationRequested, [&] { ++asked; });
    bool finished = false;
    env.signIn([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return asked == 1; }));
    // While the question is open the web attempt keeps its state and the token is held back, so
    // the link alone changes nothing.
    EXPECT_EQ(env.sessionState(), State::signingIn);
    EXPECT_EQ(env.onboardingToken(), std::nullopt);
    EXPECT_TRUE(env.isOnboardingConfirmationPending());

    env.confirmOnboarding(true);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    // The yes also ends the waiting web attempt. This pause gives a late result of that attempt
    // the chance to show up, since it must not overwrite the onboarding state or leave a login
    // error.
    letTimePass();
    EXPECT_EQ(env.sessionState(), State::onboarding);
    EXPECT_EQ(env.onboardingToken(), "ot-9");
    EXPECT_EQ(env.loginError(), std::nullopt);
}

TEST_F(EnvironmentTest, AnOnboardingLinkTurnedDownLeavesTheWebSignInWaiting) {
    browser.mode = testing::ScriptedBrowser::Mode::stayOpen;
    auto& env = make();
    bool finished = false;
    env.signIn([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return env.webAuthenticationPresenter()->isWaiting(); }));
    env.handleOpenURL("brevanto://onboarding#token=ot-planted");
    EXPECT_TRUE(env.isOnboardingConfirmationPending());
    // The no discards the offered token and nothing else: the attempt is still waiting and its
    // completion has not run, so the real callback could still arrive.
    env.confirmOnboarding(false);
    letTimePass();
    EXPECT_EQ(env.sessionState(), State::signingIn);
    EXPECT_TRUE(env.webAuthenticationPresenter()->isWaiting());
    EXPECT_FALSE(finished);
    EXPECT_EQ(env.onboardingToken(), std::nullopt);
}

TEST_F(EnvironmentTest, CreatingTheOrganisation) {
    auto& env = make();
    auto create = [&](std::optional<std::string> vat) {
        // Success is reported as nullopt, so the text starts at another value; a completion that
        // did not run cannot pass for success.
        std::optional<std::string> text = "pending";
        EXPECT_TRUE(await([&](auto done) {
            env.createOrganization("Studio Zuid", "", "", "12345678", vat, std::nullopt, "1234 AB", "", [&, done](auto t) {
                text = t;
                done();
            });
        }));
        return text;
    };
    // With no onboarding token the call is refused locally, which the request count of zero
    // confirms.
    EXPECT_EQ(create(std::nullopt), "Geen onboarding-sessie actief. Sluit af en maak opnieuw een account aan.");
    EXPECT_EQ(server.count("POST", "/api/native/onboarding/create-org"), 0u);

    env.handleOpenURL("brevanto://onboarding#token=" + server.issueOnboardingToken());
    env.confirmOnboarding(true);
    // One queued reply makes the first attempt fail with 429. The token survives that, so the same
    // call can succeed right after it.
    server.enqueue("POST", "/api/native/onboarding/create-org",
                   testing::StandInReply::json(429, {{"error", "rustig"}}).withHeader("Retry-After", "5"));
    EXPECT_EQ(create(""), "Te veel pogingen. Wacht even en probeer het opnieuw.");
    EXPECT_TRUE(env.onboardingToken());

    // Success uses up the token but leaves the state at onboarding.
    EXPECT_EQ(create(""), std::nullopt);
    EXPECT_EQ(env.onboardingToken(), std::nullopt);
    EXPECT_EQ(env.sessionState(), State::onboarding);
    const auto body = server.requests("POST", "/api/native/onboarding/create-org").back().json();
    EXPECT_EQ(body["companyName"], "Studio Zuid");
    EXPECT_EQ(body["firstName"], "");
    EXPECT_EQ(body["lastName"], "");
    EXPECT_EQ(body["acceptedTerms"], true);
    EXPECT_EQ(body["platform"], "macos");
    EXPECT_EQ(body["appVersion"], "0.1");
    EXPECT_EQ(body["kvkNumber"], "12345678");
    EXPECT_EQ(body["addressPostal"], "1234 AB");
    EXPECT_EQ(body["deviceName"], "testhost");
    // Empty and missing optional values are both left out of the body: vatNumber and addressCity
    // were passed as "", addressStreet as nullopt. The names are different and are sent even when
    // empty.
    for (const char* absent : {"vatNumber", "addressStreet", "addressCity"}) EXPECT_FALSE(body.contains(absent)) << absent;
    EXPECT_TRUE(tokenStore->load());

    env.handleOpenURL("brevanto://onboarding#token=ot-expired");
    env.confirmOnboarding(true);
    EXPECT_EQ(create(std::nullopt), "Je onboarding-sessie is verlopen. Sluit af en maak opnieuw een account aan.");
    // An expired token is dropped, unlike after the 429, because trying again with it could not
    // succeed.
    EXPECT_EQ(env.onboardingToken(), std::nullopt);
}

TEST_F(EnvironmentTest, OnboardingStepAndMagicLinkFailures) {
    auto& env = make();
    ScopedLogCapture log;
    server.enqueue("POST", "/api/native/onboarding/step", testing::StandInReply::json(500, {{"error", "kapot"}}));
    // Starts at true, so the false below has to come from the completion.
    bool saved = true;
    ASSERT_TRUE(await([&](auto done) { env.markOnboardingStep(3, [&, done](bool ok) { saved = ok; done(); }); }));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(log.contains("[AppEnvironment] markOnboardingStep(3) mislukt: "));

    server.stop();
    bool accepted = true;
    ASSERT_TRUE(await([&](auto done) { env.sendMagicLink("anna@example.nl", [&, done](bool ok) { accepted = ok; done(); }); }));
    EXPECT_FALSE(accepted);
    ASSERT_TRUE(env.loginError());
    EXPECT_EQ(env.loginError()->reason, Reason::network);
    // The reason is network, as for a failed sign-in, but the text is about sending the e-mail and
    // not the general one about the connection.
    EXPECT_EQ(env.loginError()->message, "Versturen van de e-mail is niet gelukt. Probeer het opnieuw.");
    EXPECT_EQ(env.sessionState(), State::signedOut);
}

TEST(LoginFailure, MapsEachKindOfFailure) {
    using Handoff = HandoffAuthenticator::HandoffError;
    using API = SyncAPIClient::APIError;
    const std::string network = "Geen verbinding. Controleer je internet en probeer het opnieuw.";
    const std::string tryAgain = "Inloggen is niet gelukt. Probeer het opnieuw.";
    struct Case {
        // An exception_ptr lets unrelated exception types share one table, and it is also the form
        // loginFailure accepts.
        std::exception_ptr failure;
        Reason reason;
        std::string message;
    };
    const std::vector<Case> cases{
        {std::make_exception_ptr(TransportError(TransportError::Kind::timedOut, "28")), Reason::network, network},
        {std::make_exception_ptr(Handoff(Handoff::Case::invalidCallback)), Reason::sessionExpired,
         "De inlogcode is ongeldig of verlopen. Probeer opnieuw in te loggen."},
        {std::make_exception_ptr(Handoff(Handoff::Case::deviceMismatch)), Reason::server, tryAgain},
        {std::make_exception_ptr(Handoff(Handoff::Case::presentationFailed)), Reason::server, tryAgain},
        {std::make_exception_ptr(API::unauthorized()), Reason::sessionExpired,
         "Je inlogsessie is verlopen. Probeer opnieuw in te loggen."},
        {std::make_exception_ptr(API::httpError(500)), Reason::server, tryAgain},
        {std::make_exception_ptr(std::runtime_error("decoding")), Reason::server, tryAgain},
    };
    for (const auto& c : cases) {
        const auto failure = AppEnvironment::loginFailure(c.failure);
        EXPECT_EQ(failure.reason, c.reason) << failure.technicalDetail;
        // The reason alone does not fix the text: invalidCallback and unauthorized both give
        // sessionExpired, yet one speaks of the code and the other of the session.
        EXPECT_EQ(failure.message, c.message);
        EXPECT_FALSE(failure.technicalDetail.empty());
    }
}

}  // namespace
}  // namespace brevanto
