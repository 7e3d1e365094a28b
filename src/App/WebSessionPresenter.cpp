/*
 * Vets and opens signed-in web pages. openWebSession obtains an address from the server and hands
 * it to a callback; WebBridgePresenter::open drops quick repeats, checks the address against the
 * service's base address and starts the browser. The time of the last successful opening is the
 * only state that changes, and it has no lock of its own.
 */
#include "App/WebSessionPresenter.hpp"

#include "APIClient/HTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "Support/Cancellation.hpp"
#include "Support/Log.hpp"

namespace brevanto {

namespace {
bool isLoopback(const std::string& host) { return host == "127.0.0.1" || host == "localhost" || host == "[::1]"; }
}  // namespace

WebBridgePresenter::WebBridgePresenter(std::string serviceBaseURL, OpenURL openURL, Clock& clock)
    : serviceBaseURL_(std::move(serviceBaseURL)), openURL_(std::move(openURL)), clock_(clock) {}

bool WebBridgePresenter::isAllowed(const std::string& url) const {
    const auto page = URLs::parse(url);
    const auto service = URLs::parse(serviceBaseURL_);
    if (!page || !service || page->host.empty() || page->host != service->host) return false;
    if (page->effectivePort() != service->effectivePort()) return false;
    if (page->scheme == "https") return true;
    // A service on this machine (development, the stand-in server) speaks plain http.
    return page->scheme == "http" && service->scheme == "http" && isLoopback(service->host);
}

bool WebBridgePresenter::hasActiveSession() const {
    // With a window of 2 seconds, a page opened at 10.0 blocks a request at 11.9 but not one at
    // 12.0.
    return lastOpenedAt_ && clock_.now() - *lastOpenedAt_ < kRepeatWindow;
}

bool WebBridgePresenter::open(const std::string& url) {
    if (hasActiveSession()) return false;
    if (!isAllowed(url)) {
        Log::notice(LogCategory::app, "[WebBridge] a web-session address outside the service was not opened");
        return false;
    }
    // The time is recorded only after a successful start, so a failed attempt can be repeated at
    // once.
    if (!openURL_ || !openURL_(url)) return false;
    lastOpenedAt_ = clock_.now();
    return true;
}

namespace WebSessions {

bool openWebSession(const SyncAPIClient& client, const std::string& path,
                    const std::function<void(const std::string& url)>& open, std::stop_token stop) {
    std::string url;
    try {
        url = client.createWebSession(path, stop);
    } catch (const CancellationError&) {
        return false;
    } catch (const std::exception&) {
        return false;  // the calling screen decides what to show
    }
    if (open) open(url);
    return true;
}

}  // namespace WebSessions

}  // namespace brevanto
