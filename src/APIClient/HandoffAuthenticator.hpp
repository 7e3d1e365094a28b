#pragma once
// The web sign-in hand-off: the server's page "native/handoff" is opened in a
// browser, the user signs in there, and the page ends by sending the browser
// to "brevanto://...?code=...&device_id=..." (RFC 8252: system browser and a
// private URL scheme). The authenticator checks that callback and redeems the
// one-time code for a token pair.
//
// authenticate() blocks until the web session has ended and the code is
// redeemed: call it from a worker thread, never from the Qt main thread.
//
// How the page is shown is a presentation interface: SystemBrowserPresenter
// opens it in the desktop's browser and takes the callback from the
// application's URL handler; tests use a presenter that fetches the page and
// follows its redirect.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>

#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"

namespace brevanto {

// What a presenter reports when the user closed the sign-in window.
class WebAuthenticationCancelled : public std::runtime_error {
public:
    WebAuthenticationCancelled() : std::runtime_error("Het aanmelden is geannuleerd.") {}
};

// Called once per session: with the callback address, or with an error
// (WebAuthenticationCancelled when the user gave up), or with neither.
using WebAuthenticationCompletion = std::function<void(std::optional<std::string> callbackURL, std::exception_ptr error)>;

class WebAuthenticationSession {
public:
    virtual ~WebAuthenticationSession() = default;
    // Shows the page; false when that is impossible.
    virtual bool start() = 0;
    // Ends the session; its completion then reports a cancelled login.
    virtual void cancel() = 0;
};

class WebAuthenticationPresenter {
public:
    virtual ~WebAuthenticationPresenter() = default;
    virtual std::shared_ptr<WebAuthenticationSession> makeSession(const std::string& pageURL,
                                                                  const std::string& callbackScheme,
                                                                  WebAuthenticationCompletion completion) = 0;
};

// Opens the page in the system browser through `openURL` (the application
// passes xdg-open or QDesktopServices). The callback reaches the application
// through its URL scheme handler, which hands it to deliverCallback. Only one
// attempt waits at a time: starting a new one ends the older one as cancelled,
// because a callback can no longer be told apart between them.
class SystemBrowserPresenter final : public WebAuthenticationPresenter {
public:
    using OpenURL = std::function<bool(const std::string& url)>;
    explicit SystemBrowserPresenter(OpenURL openURL);
    ~SystemBrowserPresenter() override;

    std::shared_ptr<WebAuthenticationSession> makeSession(const std::string& pageURL, const std::string& callbackScheme,
                                                          WebAuthenticationCompletion completion) override;

    // Hands a callback to the waiting attempt. A callback is accepted only
    // while an attempt waits, only on its scheme, and only once; anything else
    // is refused (false) and must be ignored by the caller.
    bool deliverCallback(const std::string& url);
    bool isWaiting() const;

    struct Registry;

private:
    OpenURL openURL_;
    std::shared_ptr<Registry> registry_;
};

class HandoffAuthenticator {
public:
    struct Configuration {
        std::string baseURL;
        std::string deviceId;    // sent to the page and required back in the callback
        std::string platform;    // the application passes "macos", the value the server knows
        std::string appVersion;  // the application's short version
        std::optional<std::string> deviceName;  // sent only when present
    };

    class HandoffError : public std::exception {
    public:
        enum class Case { onboarding, invalidCallback, deviceMismatch, cancelled, presentationFailed };
        explicit HandoffError(Case errorCase, std::string callbackURL = {});
        static HandoffError onboarding(std::string callbackURL) { return HandoffError(Case::onboarding, std::move(callbackURL)); }
        Case errorCase() const { return case_; }
        // onboarding: the callback address, untouched.
        const std::string& callbackURL() const { return callbackURL_; }
        bool operator==(const HandoffError& other) const {
            return case_ == other.case_ && callbackURL_ == other.callbackURL_;
        }
        // The case's name only; never the callback (it may carry a code).
        const char* what() const noexcept override;

    private:
        Case case_;
        std::string callbackURL_;
    };

    static constexpr const char* kCallbackScheme = "brevanto";

    HandoffAuthenticator(Configuration configuration, SyncAPIClient client,
                         std::shared_ptr<WebAuthenticationPresenter> presenter);

    // The whole round trip; returns the pair, already stored by the
    // redemption. Throws HandoffError, the presenter's own errors, and the
    // errors of SyncAPIClient::redeemHandoffCode unchanged. A stop request
    // cancels the web session.
    TokenPair authenticate(std::stop_token stop = {});
    // Shows the page and waits for the callback address.
    std::string runWebSession(std::stop_token stop = {});
    // "<base>/native/handoff?device_id=...&platform=...&app_version=...[&device_name=...]".
    std::string handoffPageURL() const;

    // The "code" of a callback: name=value pairs of the fragment first, then
    // of the query. Throws invalidCallback (no or empty code) or
    // deviceMismatch ("device_id" missing or different).
    static std::string parseCallback(std::string_view callbackURL, std::string_view expectedDeviceId);

    // Cancels the session that waits, if any, and forgets it.
    static void cancelActiveSession();
    static bool hasActiveSession();

    const Configuration& configuration() const { return configuration_; }

private:
    Configuration configuration_;
    SyncAPIClient client_;
    std::shared_ptr<WebAuthenticationPresenter> presenter_;
};

}  // namespace brevanto
