/*
 * Runs a browser sign-in as one blocking call: authenticate() has runWebSession() show the page
 * and wait for a callback address, checks that address with parseCallback() and redeems the code
 * in it. The wait rests on a shared outcome, filled by the session's completion on whichever
 * thread ends the session. BrowserSession and SystemBrowserPresenter share a registry with room
 * for one pending attempt, which deliverCallback() finishes. Apart from that, a process-wide slot
 * holds the session that cancelActiveSession() ends. Registry and slot each have their own mutex,
 * and sessions are finished or cancelled only after it is released.
 */
#include "APIClient/HandoffAuthenticator.hpp"

#include <atomic>
#include <condition_variable>
#include <map>

#include "APIClient/HTTPTransport.hpp"
#include "Support/Cancellation.hpp"

namespace brevanto {

// MARK: System browser presenter

namespace {

class BrowserSession;

}  // namespace

// The registry owns the pending session, while a session refers back through a weak_ptr. That
// avoids an ownership cycle, and a session that outlives its presenter simply finds the registry
// gone.
struct SystemBrowserPresenter::Registry {
    std::mutex mutex;
    std::shared_ptr<BrowserSession> pending;
};

namespace {

class BrowserSession final : public WebAuthenticationSession, public std::enable_shared_from_this<BrowserSession> {
public:
    BrowserSession(std::string pageURL, std::string scheme, WebAuthenticationCompletion completion,
                   SystemBrowserPresenter::OpenURL openURL, std::weak_ptr<SystemBrowserPresenter::Registry> registry)
        : pageURL_(std::move(pageURL)),
          scheme_(std::move(scheme)),
          completion_(std::move(completion)),
          openURL_(std::move(openURL)),
          registry_(std::move(registry)) {}

    bool start() override {
        std::shared_ptr<BrowserSession> older;
        if (auto registry = registry_.lock()) {
            std::lock_guard lock(registry->mutex);
            // Registering comes before opening the page, so a callback that arrives while openURL_
            // still runs finds this attempt. shared_from_this() requires that a shared_ptr owns
            // the session, as makeSession() arranges.
            older = std::exchange(registry->pending, shared_from_this());
        }
        // Finished outside the registry lock: the completion is the caller's code and may call
        // back into the presenter, and a std::mutex cannot be locked twice by one thread.
        if (older) older->finish(std::nullopt, std::make_exception_ptr(WebAuthenticationCancelled()));
        bool opened = false;
        try {
            // An empty openURL_ counts as a page that did not open; the check keeps the empty
            // std::function from being called.
            opened = openURL_ && openURL_(pageURL_);
        } catch (const std::exception&) {
            opened = false;
        }
        // A failed start does not run the completion; the false result is the report, and
        // runWebSession() turns it into presentationFailed.
        if (!opened) unregister();
        return opened;
    }

    void cancel() override {
        unregister();
        finish(std::nullopt, std::make_exception_ptr(WebAuthenticationCancelled()));
    }

    const std::string& scheme() const { return scheme_; }

    // Completes the session once; later calls do nothing.
    bool finish(std::optional<std::string> url, std::exception_ptr error) {
        // The atomic exchange picks one winner when, for example, cancel() and deliverCallback()
        // race: the first caller reads false and reports, the second reads true and leaves.
        if (completed_.exchange(true)) return false;
        if (completion_) completion_(std::move(url), std::move(error));
        return true;
    }

private:
    void unregister() {
        if (auto registry = registry_.lock()) {
            std::lock_guard lock(registry->mutex);
            // If attempt B has replaced attempt A, cancelling A must leave B registered, hence the
            // identity check.
            if (registry->pending.get() == this) registry->pending.reset();
        }
    }

    std::string pageURL_;
    std::string scheme_;
    WebAuthenticationCompletion completion_;
    SystemBrowserPresenter::OpenURL openURL_;
    std::weak_ptr<SystemBrowserPresenter::Registry> registry_;
    std::atomic<bool> completed_{false};
};

}  // namespace

SystemBrowserPresenter::SystemBrowserPresenter(OpenURL openURL)
    : openURL_(std::move(openURL)), registry_(std::make_shared<Registry>()) {}

SystemBrowserPresenter::~SystemBrowserPresenter() {
    std::shared_ptr<BrowserSession> pending;
    {
        std::lock_guard lock(registry_->mutex);
        // Taking the session out under the lock and finishing it afterwards ends a thread still
        // blocked on this attempt as cancelled, instead of leaving it waiting for a callback.
        pending = std::move(registry_->pending);
    }
    if (pending) pending->finish(std::nullopt, std::make_exception_ptr(WebAuthenticationCancelled()));
}

std::shared_ptr<WebAuthenticationSession> SystemBrowserPresenter::makeSession(const std::string& pageURL,
                                                                              const std::string& callbackScheme,
                                                                              WebAuthenticationCompletion completion) {
    return std::make_shared<BrowserSession>(pageURL, callbackScheme, std::move(completion), openURL_, registry_);
}

bool SystemBrowserPresenter::deliverCallback(const std::string& url) {
    const auto parts = URLs::parse(url);
    std::shared_ptr<BrowserSession> session;
    {
        std::lock_guard lock(registry_->mutex);
        // A refused address leaves the pending attempt in place, so a stray or malformed link does
        // not end a sign-in in progress.
        if (!registry_->pending || !parts || parts->scheme != registry_->pending->scheme()) return false;
        session = std::move(registry_->pending);
    }
    // Still false when the attempt was cancelled between leaving the registry and this call.
    return session->finish(url, nullptr);
}

bool SystemBrowserPresenter::isWaiting() const {
    std::lock_guard lock(registry_->mutex);
    return registry_->pending != nullptr;
}

// MARK: Errors

HandoffAuthenticator::HandoffError::HandoffError(Case errorCase, std::string callbackURL)
    : case_(errorCase), callbackURL_(std::move(callbackURL)) {}

const char* HandoffAuthenticator::HandoffError::what() const noexcept {
    switch (case_) {
        case Case::onboarding: return "HandoffError.onboarding";
        case Case::invalidCallback: return "HandoffError.invalidCallback";
        case Case::deviceMismatch: return "HandoffError.deviceMismatch";
        case Case::cancelled: return "HandoffError.cancelled";
        case Case::presentationFailed: return "HandoffError.presentationFailed";
    }
    return "HandoffError";
}

// MARK: The process-wide slot of the waiting session

namespace {

struct ActiveSlot {
    std::mutex mutex;
    std::shared_ptr<WebAuthenticationSession> session;
};

ActiveSlot& activeSlot() {
    static ActiveSlot slot;
    return slot;
}

void putActive(const std::shared_ptr<WebAuthenticationSession>& session) {
    std::lock_guard lock(activeSlot().mutex);
    activeSlot().session = session;
}

// Empties the slot only while it still holds `session`: an older session
// that ends must not forget a newer one.
void clearActive(const WebAuthenticationSession* session) {
    std::lock_guard lock(activeSlot().mutex);
    if (activeSlot().session.get() == session) activeSlot().session.reset();
}

}  // namespace

void HandoffAuthenticator::cancelActiveSession() {
    std::shared_ptr<WebAuthenticationSession> session;
    {
        std::lock_guard lock(activeSlot().mutex);
        // Moving the pointer out empties the slot, so the clearActive() that follows in
        // runWebSession() finds nothing to clear, or a newer session that it leaves alone.
        session = std::move(activeSlot().session);
    }
    if (session) session->cancel();
}

bool HandoffAuthenticator::hasActiveSession() {
    std::lock_guard lock(activeSlot().mutex);
    return activeSlot().session != nullptr;
}

// MARK: The round trip

HandoffAuthenticator::HandoffAuthenticator(Configuration configuration, SyncAPIClient client,
                                           std::shared_ptr<WebAuthenticationPresenter> presenter)
    : configuration_(std::move(configuration)), client_(std::move(client)), presenter_(std::move(presenter)) {}

std::string HandoffAuthenticator::handoffPageURL() const {
    std::vector<URLs::QueryItem> query{
        {"device_id", configuration_.deviceId},
        {"platform", configuration_.platform},
        {"app_version", configuration_.appVersion},
    };
    if (configuration_.deviceName) query.push_back({"device_name", *configuration_.deviceName});
    return URLs::withQuery(URLs::appendingPath(configuration_.baseURL, "native/handoff"), query);
}

std::string HandoffAuthenticator::runWebSession(std::stop_token stop) {
    // Shared with the completion, so a report that comes after runWebSession() has thrown still
    // writes to live memory.
    struct Outcome {
        std::mutex mutex;
        std::condition_variable_any arrived;
        bool done = false;
        std::optional<std::string> url;
        std::exception_ptr error;
    };
    auto outcome = std::make_shared<Outcome>();
    auto completion = [outcome](std::optional<std::string> url, std::exception_ptr error) {
        {
            std::lock_guard lock(outcome->mutex);
            if (outcome->done) return;
            outcome->done = true;
            outcome->url = std::move(url);
            outcome->error = std::move(error);
        }
        outcome->arrived.notify_all();
    };

    if (!presenter_) throw HandoffError(HandoffError::Case::presentationFailed);
    std::shared_ptr<WebAuthenticationSession> session;
    try {
        session = presenter_->makeSession(handoffPageURL(), kCallbackScheme, completion);
    } catch (const std::exception&) {
        session.reset();
    }
    if (!session) throw HandoffError(HandoffError::Case::presentationFailed);
    // Filled before start(), so the session can already be cancelled from another thread while the
    // page is being opened.
    putActive(session);
    bool started = false;
    try {
        started = session->start();
    } catch (const std::exception&) {
        started = false;
    }
    if (!started) {
        clearActive(session.get());
        throw HandoffError(HandoffError::Case::presentationFailed);
    }

    {
        // A stop request closes the window; its cancelled report then ends the wait.
        std::stop_callback closeOnStop(stop, [session] { session->cancel(); });
        // Locked only after the stop callback exists: if stop was already requested, cancel() runs
        // inside that constructor and the completion needs this same mutex. Being declared later,
        // the lock is also released first, before the callback's destructor waits for a cancel()
        // still running elsewhere.
        std::unique_lock lock(outcome->mutex);
        // The predicate covers a completion that ran before the wait began, as well as spurious
        // wake-ups.
        outcome->arrived.wait(lock, [&] { return outcome->done; });
    }
    clearActive(session.get());

    // An address takes precedence over an error. Errors other than WebAuthenticationCancelled
    // leave the try block unchanged, and a report with neither becomes invalidCallback.
    if (outcome->url) return *outcome->url;
    if (outcome->error) {
        try {
            std::rethrow_exception(outcome->error);
        } catch (const WebAuthenticationCancelled&) {
            throw HandoffError(HandoffError::Case::cancelled);
        }
    }
    throw HandoffError(HandoffError::Case::invalidCallback);
}

TokenPair HandoffAuthenticator::authenticate(std::stop_token stop) {
    const std::string callback = runWebSession(stop);
    // Tested before parseCallback(), which would reject an onboarding address without a code as
    // invalidCallback and lose the address the caller needs.
    if (const auto parts = URLs::parse(callback); parts && parts->host == "onboarding") {
        throw HandoffError::onboarding(callback);
    }
    const std::string code = parseCallback(callback, configuration_.deviceId);
    return client_.redeemHandoffCode(configuration_.deviceId, code, stop);
}

std::string HandoffAuthenticator::parseCallback(std::string_view callbackURL, std::string_view expectedDeviceId) {
    std::map<std::string, std::string, std::less<>> values;
    if (const auto parts = URLs::parse(callbackURL)) {
        if (parts->fragment) {
            const std::string fragment = URLs::percentDecode(*parts->fragment);
            std::size_t start = 0;
            // For "code=A&device_id=D1" (19 characters) the pieces are 0 to 6 and 7 to 19; start
            // then becomes 20 and the loop ends. An empty fragment gives one empty piece, which is
            // skipped.
            while (start <= fragment.size()) {
                std::size_t end = fragment.find('&', start);
                if (end == std::string::npos) end = fragment.size();
                const std::string_view piece = std::string_view(fragment).substr(start, end - start);
                const std::size_t eq = piece.find('=');
                // Pieces without a name or a value are dropped, so "code=" in the fragment does
                // not block a code in the query. A repeated name keeps its last value here.
                if (eq != std::string_view::npos && eq > 0 && eq + 1 < piece.size()) {
                    values.insert_or_assign(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
                }
                start = end + 1;
            }
        }
        if (parts->query) {
            for (const auto& item : URLs::queryItems(*parts->query)) {
                // Names already present are kept, so the fragment wins over the query, and within
                // the query the first value wins.
                if (!item.value || values.contains(item.name)) continue;
                values.emplace(item.name, *item.value);
            }
        }
    }
    const auto code = values.find("code");
    // The code is checked before the device, so a callback lacking both reports invalidCallback
    // rather than deviceMismatch.
    if (code == values.end() || code->second.empty()) throw HandoffError(HandoffError::Case::invalidCallback);
    const auto device = values.find("device_id");
    if (device == values.end() || device->second != expectedDeviceId) {
        throw HandoffError(HandoffError::Case::deviceMismatch);
    }
    return code->second;
}

}  // namespace brevanto
