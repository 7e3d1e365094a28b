/*
 * Plays the server's side of syncing: push() and pull() note the request, pick a step and hand
 * back what the step returns, or let its exception through. Recording and picking happen together
 * under one mutex, while the step itself runs after the lock is released. The ready-made steps are
 * closures that own their data, so the same step can be scripted, where it is used once, or set as
 * the fallback, which stays in place.
 */
#pragma once
// A SyncTransport that answers from a script, for tests. Each push or pull
// takes the next scripted step (a function that returns the answer or throws);
// when the script is empty the fallback answers (by default: accept every pushed
// change; one empty last page). Every request is recorded.
//
//   transport->scriptPush(ScriptedSyncTransport::rateLimited(std::nullopt));
//   transport->scriptPull(ScriptedSyncTransport::page("c1", false));
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Sync/SyncErrors.hpp"
#include "Sync/SyncTransport.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto::testing {

class ScriptedSyncTransport final : public SyncTransport {
public:
    // The arguments of one pull, copied so that the record outlives the call; the step gets the
    // same values.
    struct PullCall {
        std::optional<std::string> cursor;
        std::vector<SyncEntityType> entityTypes;
        std::int64_t limit = 0;
    };

    using PushStep = std::function<PushResponse(const PushRequest&, const std::stop_token&)>;
    using PullStep = std::function<PullResponse(const PullCall&, const std::stop_token&)>;

    ScriptedSyncTransport() : pushFallback_(acceptAll()), pullFallback_(page("cursor-end", false)) {}

    // --- script ---

    void scriptPush(PushStep step) {
        std::lock_guard lock(mutex_);
        pushSteps_.push_back(std::move(step));
    }
    void scriptPull(PullStep step) {
        std::lock_guard lock(mutex_);
        pullSteps_.push_back(std::move(step));
    }
    // Counts from the next push that finds the script empty; steps already scripted still go
    // first.
    void setPushFallback(PushStep step) {
        std::lock_guard lock(mutex_);
        pushFallback_ = std::move(step);
    }
    void setPullFallback(PullStep step) {
        std::lock_guard lock(mutex_);
        pullFallback_ = std::move(step);
    }

    // --- ready-made steps ---

    // Accepts every change of the request with server revision 2.
    static PushStep acceptAll() {
        return [](const PushRequest& request, const std::stop_token&) {
            PushResponse response{};
            // One entry per change, in the order of the request, so a push without changes gets an
            // empty answer.
            for (const auto& c : request.changes) response.accepted.push_back({c.entityType, c.entityId, 2});
            return response;
        };
    }
    static PushStep answer(PushResponse response) {
        // Returns a copy of the captured response, so the step gives the same answer however often
        // it runs.
        return [response = std::move(response)](const PushRequest&, const std::stop_token&) { return response; };
    }
    static PullStep page(std::string nextCursor, bool hasMore, std::vector<PullChange> changes = {}) {
        return [nextCursor = std::move(nextCursor), hasMore, changes = std::move(changes)](const PullCall&,
                                                                                           const std::stop_token&) {
            PullResponse response{};
            response.nextCursor = nextCursor;
            response.serverTime = "2026-12-16T09:00:00.000Z";
            response.hasMore = hasMore;
            response.changes = changes;
            return response;
        };
    }
    // A step that throws `error` (push and pull alike).
    template <typename Error>
    static auto failing(Error error) {
        // The generic first parameter takes a PushRequest or a PullCall, and Answer converts to
        // either response, so one closure fits both step types. The captured error is copied when
        // thrown and can be thrown again.
        return [error = std::move(error)](const auto&, const std::stop_token&) -> Answer {
            throw error;
        };
    }
    static auto rateLimited(std::optional<std::int64_t> retryAfterSeconds) {
        return failing(SyncRateLimitedError(retryAfterSeconds));
    }
    static auto offline(SyncOfflineError::Reason reason = SyncOfflineError::Reason::notConnectedToInternet) {
        return failing(SyncOfflineError(reason));
    }

    // --- records ---

    std::vector<PushRequest> pushRequests() const {
        // Hands out a copy made under the lock, so a test can read it while another thread goes on
        // syncing.
        std::lock_guard lock(mutex_);
        return pushes_;
    }
    std::vector<PullCall> pullCalls() const {
        std::lock_guard lock(mutex_);
        return pulls_;
    }

    // --- SyncTransport ---

    PushResponse push(const PushRequest& request, const std::stop_token& stop) override {
        PushStep step;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the step runs, so a push whose step throws is in the records too.
            pushes_.push_back(request);
            step = next(pushSteps_, pushFallback_);
        }
        // Outside the lock: a step may block, or script further steps, without deadlocking on
        // mutex_.
        return step(request, stop);
    }

    PullResponse pull(const std::optional<std::string>& cursor, const std::vector<SyncEntityType>& entityTypes,
                      std::int64_t limit, const std::stop_token& stop) override {
        PullCall call{cursor, entityTypes, limit};
        PullStep step;
        {
            std::lock_guard lock(mutex_);
            pulls_.push_back(call);
            step = next(pullSteps_, pullFallback_);
        }
        return step(call, stop);
    }

private:
    // Lets one failing step stand in for a push step and a pull step alike.
    struct Answer {
        // Needed for the conversion to compile; a failing step throws before there is an Answer to
        // convert.
        operator PushResponse() const { throw std::logic_error("unreachable"); }
        operator PullResponse() const { throw std::logic_error("unreachable"); }
    };

    // The caller must hold mutex_. A scripted step is moved out and gone; the fallback is copied
    // and remains.
    template <typename Step>
    static Step next(std::deque<Step>& steps, const Step& fallback) {
        if (steps.empty()) return fallback;
        Step step = std::move(steps.front());
        steps.pop_front();
        return step;
    }

    // Mutable because the const record readers lock it as well.
    mutable std::mutex mutex_;
    std::deque<PushStep> pushSteps_;
    std::deque<PullStep> pullSteps_;
    PushStep pushFallback_;
    PullStep pullFallback_;
    std::vector<PushRequest> pushes_;
    std::vector<PullCall> pulls_;
};

}  // namespace brevanto::testing
