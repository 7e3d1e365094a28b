// The web sign-in hand-off: a browser stand-in fetches the hand-off page from
// the stand-in server and follows its redirect to the "brevanto" callback.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "APIClient/HandoffAuthenticator.hpp"
#include "ClientFixture.hpp"

namespace brevanto::testing {
namespace {

using HandoffError = HandoffAuthenticator::HandoffError;

// Fetches the page like a browser and reports where its redirect leads, when
// that is the callback scheme.
class StandInBrowser final : public WebAuthenticationPresenter {
public:
    explicit StandInBrowser(std::shared_ptr<HTTPTransport> transport) : transport_(std::move(transport)) {}

    std::vector<std::string> visited;

    // Only prepares the session; nothing is fetched before start(). The session gets its own
    // copies of all it needs, because its thread goes on after this call has returned.
    std::shared_ptr<WebAuthenticationSession> makeSession(const std::string& pageURL, const std::string& scheme,
                                                          WebAuthenticationCompletion completion) override {
        visited.push_back(pageURL);
        struct Session final : WebAuthenticationSession {
            std::shared_ptr<HTTPTransport> transport;
            std::string url, scheme;
            WebAuthenticationCompletion completion;
            std::thread worker;
            // A std::thread destroyed while joinable ends the process, so the destructor waits for
            // the fetch. That also keeps the members alive for the worker, which holds a bare
            // this. The last reference must not be dropped on the worker itself, since a thread
            // cannot join itself.
            ~Session() override {
                if (worker.joinable()) worker.join();
            }
            bool start() override {
                worker = std::thread([this] {
                    HTTPRequest page;
                    page.url = url;
                    try {
                        const auto reply = transport->send(page);
                        // The transport does not follow a redirect to the callback scheme, so the
                        // target is still there to read in the reply's Location header.
                        const auto location = reply.headers.value("Location");
                        // The colon belongs to the comparison: "brevanto:" matches the callback,
                        // while a longer scheme that merely begins with the same letters does not.
                        if (location && location->starts_with(scheme + ":")) {
                            completion(*location, nullptr);
                        } else {
                            // Neither an address nor an error: the page led nowhere useful. The
                            // authenticator reports this pair of empty values as invalidCallback.
                            completion(std::nullopt, nullptr);
                        }
                    } catch (...) {
                        // An exception that left the thread function would end the process, so it
                        // travels to the waiting side as an exception_ptr.
                        completion(std::nullopt, std::current_exception());
                    }
                });
                // Means only that the fetch is under way; the outcome arrives later through
                // completion, on the worker thread.
                return true;
            }
            void cancel() override {}
        };
        auto session = std::make_shared<Session>();
        session->transport = transport_;
        session->url = pageURL;
        session->scheme = scheme;
        session->completion = std::move(completion);
        return session;
    }

private:
    std::shared_ptr<HTTPTransport> transport_;
};

// Sessions that wait until the test finishes them.
class ManualPresenter final : public WebAuthenticationPresenter {
public:
    struct Session final : WebAuthenticationSession {
        // Public so that a test can call it directly and choose the outcome: an address, an error,
        // or neither.
        WebAuthenticationCompletion completion;
        bool startable = true;
        bool cancelled = false;
        bool start() override { return startable; }
        // Completes on the calling thread, as a user closing the window would. The flag is set
        // first, so a thread woken by the completion already finds it true.
        void cancel() override {
            cancelled = true;
            completion(std::nullopt, std::make_exception_ptr(WebAuthenticationCancelled()));
        }
    };
    std::vector<std::shared_ptr<Session>> sessions;
    bool startable = true;
    // Guards sessions: the attempts add to it from their own threads while the test thread looks
    // for them.
    std::mutex mutex;

    std::shared_ptr<WebAuthenticationSession> makeSession(const std::string&, const std::string&,
                                                          WebAuthenticationCompletion completion) override {
        auto session = std::make_shared<Session>();
        session->completion = std::move(completion);
        // Copied at creation, so changing the presenter's flag affects only sessions made later.
        session->startable = startable;
        std::lock_guard lock(mutex);
        sessions.push_back(session);
        return session;
    }
    // Waits for the session with this index, counted from 0 in order of creation. It polls 500
    // times with 2 ms between, so after about a second it gives up and returns null.
    std::shared_ptr<Session> waitForSession(std::size_t index) {
        for (int i = 0; i < 500; ++i) {
            {
                // The lock ends with this inner block, before the sleep; holding it longer would
                // keep makeSession from adding the session that is awaited.
                std::lock_guard lock(mutex);
                if (sessions.size() > index) return sessions[index];
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return nullptr;
    }
};

class HandoffTest : public ClientTest {
protected:
    // Without a device name the page address has no device_name item at all; an empty name gives
    // an item with an empty value.
    HandoffAuthenticator::Configuration configuration(std::optional<std::string> deviceName = std::nullopt) {
        return {server.baseURL(), kDeviceId, "macos", "0.1", std::move(deviceName)};
    }
    // The slot for the active session is static and outlives a single authenticator, so a session
    // left behind by one test would otherwise still be there in the next.
    void TearDown() override { HandoffAuthenticator::cancelActiveSession(); }
};

// Returns the case of the HandoffError that body throws, or nullopt when it throws nothing. Other
// exceptions pass through and fail the test by themselves.
template <typename Body>
std::optional<HandoffError::Case> handoffErrorOf(Body&& body) {
    try {
        body();
    } catch (const HandoffError& error) {
        return error.errorCase();
    }
    return std::nullopt;
}

TEST_F(HandoffTest, ARunEndsWithAStoredTokenPair) {
    auto browser = std::make_shared<StandInBrowser>(transport);
    HandoffAuthenticator authenticator(configuration("Sanne's laptop"), client(), browser);
    const auto pair = authenticator.authenticate();

    // The pair is in the store by the time authenticate returns, and it is the same pair the
    // caller gets.
    EXPECT_EQ(store->load(), pair);
    EXPECT_EQ(pair.organizationId(), "org-1");
    EXPECT_FALSE(HandoffAuthenticator::hasActiveSession());
    // at(0) throws when the page was never fetched, where [0] on an empty list would be undefined.
    // The items are compared as a list, so their order counts too.
    const auto page = server.requests("GET", "/native/handoff").at(0);
    EXPECT_EQ(page.queryItems(), (std::vector<std::pair<std::string, std::string>>{
                                     {"device_id", kDeviceId}, {"platform", "macos"}, {"app_version", "0.1"},
                                     {"device_name", "Sanne's laptop"}}));
    // The code is redeemed for the same device id that the page was opened with.
    EXPECT_EQ(server.requests("POST", "/api/auth/native/redeem").at(0).json()["deviceId"], kDeviceId);
}

// Building the address needs no presenter, so null will do here.
TEST_F(HandoffTest, PageAddressCarriesItsItemsInOrder) {
    const std::string base = server.baseURL() + "/native/handoff?device_id=" + kDeviceId;
    EXPECT_EQ(HandoffAuthenticator(configuration(), client(), nullptr).handoffPageURL(),
              base + "&platform=macos&app_version=0.1");
    EXPECT_EQ(HandoffAuthenticator(configuration(""), client(), nullptr).handoffPageURL(),
              base + "&platform=macos&app_version=0.1&device_name=");
    // Spaces become %20 and "&" becomes %26; a bare "&" would end the value after "Mac van Sanne "
    // and start another item.
    EXPECT_EQ(HandoffAuthenticator(configuration("Mac van Sanne & co"), client(), nullptr).handoffPageURL(),
              base + "&platform=macos&app_version=0.1&device_name=Mac%20van%20Sanne%20%26%20co");
}

TEST_F(HandoffTest, TheSignUpRoadStopsWithTheCallbackUntouched) {
    server.setHandoffToOnboarding(true);
    HandoffAuthenticator authenticator(configuration(), client(), std::make_shared<StandInBrowser>(transport));
    try {
        (void)authenticator.authenticate();
        FAIL() << "expected onboarding";
    } catch (const HandoffError& error) {
        EXPECT_EQ(error.errorCase(), HandoffError::Case::onboarding);
        // The callback is handed on whole, token included, because the caller needs it to continue
        // the sign-up. The message leaves it out, so printing or logging the error does not reveal
        // the token.
        EXPECT_TRUE(error.callbackURL().starts_with("brevanto://onboarding#token="));
        EXPECT_EQ(std::string(error.what()).find("token"), std::string::npos) << "the callback stays out of the text";
    }
    // This road ends before anything is exchanged: no code is redeemed and the store stays empty.
    EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 0u);
    EXPECT_FALSE(store->load());
}

// The fragment is read before the query. In the query the first item with a value wins (first,
// second gives "first"), in the fragment the last one (one, two gives "two"). An item without "="
// does not count, so a bare "#code" falls back to the query. Each item splits at its first "=",
// which keeps "x==" whole, and percent escapes are decoded afterwards: "a%3Db" gives "a=b".
TEST(HandoffCallbackTest, CodeAndDeviceAreReadFragmentFirst) {
    const std::string d = "dev-1";
    struct Case {
        std::string url;
        std::optional<std::string> code;  // none: the error below
        // Applies only when code is empty. The code is checked before the device: an empty code
        // with a wrong device gives invalidCallback, and only a usable code with a missing or
        // different device gives deviceMismatch. Device ids are compared by case.
        HandoffError::Case error = HandoffError::Case::invalidCallback;
    };
    const std::vector<Case> cases{
        {"brevanto://callback?code=abc&device_id=dev-1", "abc"},
        {"brevanto://callback#code=abc&device_id=dev-1", "abc"},
        {"brevanto://callback?code=q&device_id=dev-1#code=f", "f"},
        {"brevanto://callback?code=first&code=second&device_id=dev-1", "first"},
        {"brevanto://callback?code&code=real&device_id=dev-1", "real"},
        {"brevanto://callback#code=one&code=two&device_id=dev-1", "two"},
        {"brevanto://callback?code=fromquery&device_id=dev-1#code", "fromquery"},
        {"brevanto://callback#code=a%3Db&device_id=dev-1", "a=b"},
        {"brevanto://callback#&&code=x==&device_id=dev-1&", "x=="},
        {"brevanto://callback?code=a%2Bb&device_id=dev-1", "a+b"},
        {"brevanto://callback?code=abc", std::nullopt, HandoffError::Case::deviceMismatch},
        {"brevanto://callback?code=abc&device_id=DEV-1", std::nullopt, HandoffError::Case::deviceMismatch},
        {"brevanto://callback?code=&device_id=wrong", std::nullopt, HandoffError::Case::invalidCallback},
        {"brevanto://callback#code=&device_id=dev-1", std::nullopt, HandoffError::Case::invalidCallback},
        {"brevanto://callback?device_id=dev-1", std::nullopt, HandoffError::Case::invalidCallback},
        {"geen adres", std::nullopt, HandoffError::Case::invalidCallback},
    };
    for (const auto& c : cases) {
        if (c.code) {
            EXPECT_EQ(HandoffAuthenticator::parseCallback(c.url, d), *c.code) << c.url;
        } else {
            EXPECT_EQ(handoffErrorOf([&] { (void)HandoffAuthenticator::parseCallback(c.url, d); }), c.error) << c.url;
        }
    }
}

TEST_F(HandoffTest, SessionOutcomesMapOntoHandoffErrors) {
    // One presenter serves all the attempts below, so each new attempt has the next index: 0 to 3.
    auto presenter = std::make_shared<ManualPresenter>();
    HandoffAuthenticator authenticator(configuration(), client(), presenter);
    // authenticate blocks until its session completes, so it needs a thread of its own while the
    // test thread plays the user.
    auto run = [&] { return std::async(std::launch::async, [&] { return authenticator.authenticate(); }); };

    auto closed = run();
    presenter->waitForSession(0)->cancel();
    EXPECT_EQ(handoffErrorOf([&] { (void)closed.get(); }), HandoffError::Case::cancelled);
    EXPECT_FALSE(HandoffAuthenticator::hasActiveSession());

    auto empty = run();
    presenter->waitForSession(1)->completion(std::nullopt, nullptr);
    EXPECT_EQ(handoffErrorOf([&] { (void)empty.get(); }), HandoffError::Case::invalidCallback);

    // An error that is not a cancellation passes through unchanged and keeps its own type.
    auto failing = run();
    presenter->waitForSession(2)->completion(std::nullopt, std::make_exception_ptr(std::runtime_error("webview")));
    EXPECT_THROW((void)failing.get(), std::runtime_error);

    // The callback is well formed but names another device, so the attempt ends before its code is
    // redeemed.
    auto stranger = run();
    presenter->waitForSession(3)->completion("brevanto://callback?code=c&device_id=someone-else", nullptr);
    EXPECT_EQ(handoffErrorOf([&] { (void)stranger.get(); }), HandoffError::Case::deviceMismatch);
    EXPECT_EQ(server.count("POST", "/api/auth/native/redeem"), 0u);

    // No attempt is running now, so the flag can change without a lock. A session that does not
    // start has nothing to wait for, so authenticate fails on this thread, and the slot must be
    // empty again afterwards.
    presenter->startable = false;
    EXPECT_EQ(handoffErrorOf([&] { (void)authenticator.authenticate(); }), HandoffError::Case::presentationFailed);
    EXPECT_FALSE(HandoffAuthenticator::hasActiveSession());
    EXPECT_EQ(handoffErrorOf([&] { (void)HandoffAuthenticator(configuration(), client(), nullptr).authenticate(); }),
              HandoffError::Case::presentationFailed);
}

// The newer session takes over the slot while the older one still runs. When the older one ends it
// may clear the slot only if it is still in it; otherwise the newer window could no longer be
// cancelled.
TEST_F(HandoffTest, AnOlderSessionThatEndsLeavesTheNewerInTheSlot) {
    HandoffAuthenticator::cancelActiveSession();  // nothing running: nothing happens
    auto presenter = std::make_shared<ManualPresenter>();
    HandoffAuthenticator first(configuration(), client(), presenter);
    HandoffAuthenticator second(configuration(), client(), presenter);
    auto older = std::async(std::launch::async, [&] { return first.runWebSession(); });
    // Waiting here before the second attempt starts fixes the order, so index 0 belongs to first
    // and index 1 to second.
    const auto olderSession = presenter->waitForSession(0);
    auto newer = std::async(std::launch::async, [&] { return second.runWebSession(); });
    const auto newerSession = presenter->waitForSession(1);
    // The newer one is in the slot once its thread has put it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    olderSession->completion("brevanto://callback?code=a&device_id=x", nullptr);
    // runWebSession returns the callback as it came. The device is checked later, by authenticate,
    // so "x" does not matter here.
    EXPECT_EQ(older.get(), "brevanto://callback?code=a&device_id=x");
    EXPECT_TRUE(HandoffAuthenticator::hasActiveSession());

    HandoffAuthenticator::cancelActiveSession();
    EXPECT_TRUE(newerSession->cancelled);
    EXPECT_EQ(handoffErrorOf([&] { (void)newer.get(); }), HandoffError::Case::cancelled);
    EXPECT_FALSE(HandoffAuthenticator::hasActiveSession());
}

TEST_F(HandoffTest, AStopRequestClosesTheWindow) {
    auto presenter = std::make_shared<ManualPresenter>();
    HandoffAuthenticator authenticator(configuration(), client(), presenter);
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] { return authenticator.authenticate(stop.get_token()); });
    const auto session = presenter->waitForSession(0);
    // The session has been made but may not have started yet. The attempt must end as cancelled
    // either way, with the session itself told to close.
    stop.request_stop();
    EXPECT_EQ(handoffErrorOf([&] { (void)running.get(); }), HandoffError::Case::cancelled);
    EXPECT_TRUE(session->cancelled);
}

TEST_F(HandoffTest, TheSystemBrowserTakesOneCallbackWhileAnAttemptWaits) {
    // Carries the address from the signing-in thread to the test thread. A promise can be set once
    // only, so opening the browser a second time would throw.
    std::promise<std::string> opened;
    auto browser = std::make_shared<SystemBrowserPresenter>([&](const std::string& url) {
        opened.set_value(url);
        return true;
    });
    EXPECT_FALSE(browser->deliverCallback("brevanto://callback?code=x&device_id=" + std::string(kDeviceId)))
        << "no attempt waits yet";

    HandoffAuthenticator authenticator(configuration(), client(), browser);
    auto signingIn = std::async(std::launch::async, [&] { return authenticator.authenticate(); });
    // Blocks until the presenter has called the opener.
    const std::string page = opened.get_future().get();
    // The user signs in in the browser; the page sends it to the callback.
    HTTPRequest visit;
    visit.url = page;
    const std::string callback = transport->send(visit).headers.value("Location").value_or("");

    // An address with another scheme is refused and leaves the attempt waiting, which is why the
    // real callback on the next line is still accepted.
    EXPECT_FALSE(browser->deliverCallback("https://evil.example/?code=x&device_id=" + std::string(kDeviceId)));
    EXPECT_TRUE(browser->deliverCallback(callback));
    EXPECT_FALSE(browser->deliverCallback(callback)) << "a callback is taken once";
    const auto pair = signingIn.get();
    EXPECT_EQ(store->load(), pair);
    // A finished attempt leaves nothing waiting, so a late callback finds no taker.
    EXPECT_FALSE(browser->isWaiting());
}

TEST_F(HandoffTest, TheSystemBrowserEndsAnAbandonedAttemptWhenANewOneStarts) {
    int opens = 0;
    auto browser = std::make_shared<SystemBrowserPresenter>([&](const std::string&) { return ++opens > 0; });
    HandoffAuthenticator first(configuration(), client(), browser);
    HandoffAuthenticator second(configuration(), client(), browser);
    auto abandoned = std::async(std::launch::async, [&] { return first.runWebSession(); });
    // The first attempt waits in the browser before the second starts (the bound only ends a failing test).
    for (int i = 0; i < 10000 && !browser->isWaiting(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto current = std::async(std::launch::async, [&] { return second.runWebSession(); });
    // Nobody cancels the first attempt here; the start of the second ends it. Without that its
    // thread would wait forever, as the presenter hands a callback to one attempt only.
    EXPECT_EQ(handoffErrorOf([&] { (void)abandoned.get(); }), HandoffError::Case::cancelled);
    EXPECT_TRUE(browser->deliverCallback("brevanto://callback?code=c&device_id=d"));
    EXPECT_EQ(current.get(), "brevanto://callback?code=c&device_id=d");

    // An opener that returns false means that no browser came up. The attempt is then withdrawn at
    // once, so no callback can be delivered to it later.
    auto refused = std::make_shared<SystemBrowserPresenter>([](const std::string&) { return false; });
    EXPECT_EQ(handoffErrorOf([&] { (void)HandoffAuthenticator(configuration(), client(), refused).authenticate(); }),
              HandoffError::Case::presentationFailed);
    EXPECT_FALSE(refused->isWaiting());
}

}  // namespace
}  // namespace brevanto::testing
