#pragma once
// Signed-in pages of the web application. The server hands out a one-time
// address for a page; it opens in the system browser, and only when it is an
// https address on the service's own host (plain http only when the service
// itself runs on this machine, as in development). The address carries a
// session: it is never written to a log.
//
// A browser gives no word when its tab is closed, so "one window at a time"
// becomes: a request arriving within kRepeatWindow of the last opened page is
// dropped (two quick clicks open one page).
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "Support/Clock.hpp"

namespace brevanto {

class SyncAPIClient;

class WebBridgePresenter {
public:
    using OpenURL = std::function<bool(const std::string& url)>;
    static constexpr std::chrono::seconds kRepeatWindow{2};

    // `serviceBaseURL`: the server's base address, whose host pages must be on.
    WebBridgePresenter(std::string serviceBaseURL, OpenURL openURL, Clock& clock = SystemClock::shared());

    // Opens the page; false when it was refused (another host or scheme), the
    // browser could not be started, or it was dropped as a repeat.
    bool open(const std::string& url);
    // Whether `url` may be opened: https on the service's host (and port).
    bool isAllowed(const std::string& url) const;
    bool hasActiveSession() const;

private:
    std::string serviceBaseURL_;
    OpenURL openURL_;
    Clock& clock_;
    std::optional<TimePoint> lastOpenedAt_;
};

namespace WebSessions {
// Asks the server for the page's one-time address and opens it: true when the
// server gave an address (shown, refused or dropped), false when the request
// failed. Blocking for the request; `open` is called on the calling thread.
bool openWebSession(const SyncAPIClient& client, const std::string& path,
                    const std::function<void(const std::string& url)>& open, std::stop_token stop = {});
}  // namespace WebSessions

}  // namespace brevanto
