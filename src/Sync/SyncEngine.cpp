#include "Sync/SyncEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "Support/Log.hpp"
#include "Sync/SyncErrors.hpp"

namespace brevanto {

namespace {

// The wait before retry n (1-based) when the server named none: 2^n s, capped.
std::int64_t backoffSeconds(int n) {
    return std::min<std::int64_t>(std::int64_t{1} << n, SyncEngine::maxBackoffSeconds);
}

// `now + seconds`, held at the last representable moment rather than overflowing
// (a Retry-After is the server's to choose).
TimePoint addSaturating(TimePoint now, std::int64_t seconds) {
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::max() - now).count();
    if (seconds >= room) return TimePoint::max();
    return now + std::chrono::seconds(seconds);
}

// The sleep adds the wait to the monotonic clock's reading, so a wait is held
// below a century to keep that sum representable.
std::chrono::steady_clock::duration sleepDuration(std::int64_t seconds) {
    constexpr std::int64_t longest = std::int64_t{100} * 365 * 24 * 60 * 60;
    return std::chrono::seconds(std::min(seconds, longest));
}

std::string retryLine(int attempt, std::int64_t delaySeconds) {
    char delay[64];
    std::snprintf(delay, sizeof delay, "%f", static_cast<double>(delaySeconds));
    return "429 ontvangen (poging " + std::to_string(attempt) + "/" +
           std::to_string(SyncEngine::maxRateLimitRetries) + ") — wacht " + delay + "s en probeert opnieuw.";
}

// Appends the idempotency keys of the batch's changes that `matches` selects,
// in batch order, skipping keys collected already.
template <typename Pred>
void collectKeys(const std::vector<PushChange>& batch, Pred matches, std::vector<std::string>& keys,
                 std::set<std::string>& seen) {
    for (const auto& change : batch) {
        if (matches(change) && seen.insert(change.idempotencyKey).second) keys.push_back(change.idempotencyKey);
    }
}

}  // namespace

SyncEngine::SyncEngine(std::string deviceId, std::shared_ptr<SyncStore> store, std::shared_ptr<SyncTransport> transport,
                       std::vector<SyncEntityType> entityTypes, Clock& clock, SleepFunction sleep)
    : deviceId_(std::move(deviceId)),
      store_(std::move(store)),
      transport_(std::move(transport)),
      entityTypes_(std::move(entityTypes)),
      clock_(clock),
      sleep_(sleep ? std::move(sleep) : SleepFunction(sleepFor)) {}

SyncEngine::~SyncEngine() {
    std::lock_guard lock(mutex_);
    if (auto stream = statusContinuation_.lock()) stream->close();
}

SyncEngineStatus SyncEngine::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool SyncEngine::isSyncing() const {
    std::lock_guard lock(mutex_);
    return isSyncing_;
}

std::optional<TimePoint> SyncEngine::lastSyncedAt() const {
    std::lock_guard lock(mutex_);
    return lastSyncedAt_;
}

SyncEngine::StatusStream SyncEngine::statusUpdates() {
    auto stream = std::make_shared<Channel<SyncEngineStatus>>();
    std::lock_guard lock(mutex_);
    stream->send(status_);
    statusContinuation_ = stream;
    return stream;
}

void SyncEngine::setStatus(SyncEngineStatus status) {
    std::lock_guard lock(mutex_);
    setStatusLocked(std::move(status));
}

void SyncEngine::setStatusLocked(SyncEngineStatus status) {
    status_ = std::move(status);
    // Sending under the lock keeps every stream's order equal to the order of
    // publication; a stream whose subscriber let go simply drops it.
    if (auto stream = statusContinuation_.lock()) stream->send(status_);
}

void SyncEngine::finishPass(SyncEngineStatus status) {
    std::lock_guard lock(mutex_);
    setStatusLocked(std::move(status));
    isSyncing_ = false;
}

std::string SyncEngine::userMessage(const std::exception& error) {
    if (const auto* limit = dynamic_cast<const PullPageLimitExceededError*>(&error)) {
        return std::string("De server bleef pagina's sturen. Dit is een fout aan onze kant; probeer het later "
                           "opnieuw.\n\n") +
               limit->what();
    }
    if (const auto* limited = dynamic_cast<const SyncRateLimitedError*>(&error)) {
        return std::string("De server vroeg herhaaldelijk om te wachten en dat hield ook na een paar pogingen aan. "
                           "Probeer het over een paar minuten opnieuw.\n\n") +
               limited->what();
    }
    return error.what();
}

std::int64_t SyncEngine::pendingChangeCountOrZero() noexcept {
    try {
        return store_->pendingChangeCount();
    } catch (...) {
        return 0;
    }
}

void SyncEngine::sync(SyncTrigger trigger, std::stop_token stop) noexcept {
    SyncEngineStatus before;
    {
        std::lock_guard lock(mutex_);
        if (isSyncing_) return;
        isSyncing_ = true;
        before = status_;
        setStatusLocked(SyncEngineStatus::syncing());
    }

    std::string failure;
    try {
        runPass(stop);
        return;
    } catch (const CancellationError&) {
        // A cancelled pass says nothing new: the status from before it returns.
        finishPass(std::move(before));
        return;
    } catch (const SyncOfflineError&) {
        finishPass(SyncEngineStatus::offline(pendingChangeCountOrZero()));
        return;
    } catch (const std::exception& error) {
        failure = userMessage(error);
    } catch (...) {
        failure = "Onbekende fout.";
    }

    Log::error(LogCategory::sync, "Sync mislukt (trigger=" + std::string(raw(trigger)) + "): " + failure);
    finishPass(SyncEngineStatus::failed(std::move(failure), clock_.now()));
}

void SyncEngine::runPass(const std::stop_token& stop) {
    // A pass that reached the page limit while the cursor moved on every page
    // ends there, and the next pass starts at once, until the server has no
    // more; the status stays syncing throughout.
    while (!runPassUntilPageLimit(stop)) {
    }

    const TimePoint syncedAt = clock_.now();
    {
        std::lock_guard lock(mutex_);
        lastSyncedAt_ = syncedAt;
    }
    const std::int64_t conflicts = store_->conflictCount();
    finishPass(conflicts >= 1 ? SyncEngineStatus::conflictsNeedAttention(conflicts)
                              : SyncEngineStatus::idle(syncedAt));
}

namespace {

// The pull of the next page, running on a thread of its own while the page
// before it is applied. The same thread then lets go of the page applied last:
// freeing a page of several thousand values on the applying thread, beside the
// next fetch, slowed that fetch down, and once the next page is handed over
// this thread has nothing else to do. It stops with the pass, or when asked to
// (a failed apply does not wait for a page it will not use).
class PageFetchAhead {
public:
    template <typename Fetch>
    PageFetchAhead(const std::stop_token& pass, Fetch fetch, PullResponse retired)
        : source_(),
          link_(pass, Stopper{source_}),
          promise_(),
          result_(promise_.get_future()),
          thread_([this, fetch = std::move(fetch), retired = std::move(retired)]() mutable {
              try {
                  promise_.set_value(fetch(source_.get_token()));
              } catch (...) {
                  promise_.set_exception(std::current_exception());
              }
              retired = PullResponse{};
          }) {}
    ~PageFetchAhead() {
        source_.request_stop();
        thread_.join();
    }
    PageFetchAhead(const PageFetchAhead&) = delete;
    PageFetchAhead& operator=(const PageFetchAhead&) = delete;

    PullResponse take() { return result_.get(); }

private:
    struct Stopper {
        std::stop_source source;
        void operator()() const noexcept { source.request_stop(); }
    };
    std::stop_source source_;
    std::stop_callback<Stopper> link_;
    std::promise<PullResponse> promise_;
    std::future<PullResponse> result_;
    std::thread thread_;
};

}  // namespace

bool SyncEngine::runPassUntilPageLimit(const std::stop_token& stop) {
    store_->ensureCursorCoverage(entityTypes_);
    pushPendingChanges(stop);

    std::optional<std::string> cursor = store_->currentCursor();
    std::int64_t pageCount = 0;
    // Cursors handed out in this pass: one that comes back means the server's
    // position did not move.
    std::set<std::string> seenCursors;
    bool advanced = true;
    PullResponse page = pullWithRetry(cursor, stop);
    // The page applied last goes with the next fetch, whose thread frees it
    // once that fetch is handed over; the fetch before it is joined after the
    // apply, by when it has long finished.
    PullResponse applied;
    std::unique_ptr<PageFetchAhead> finished;
    while (true) {
        // The next page is fetched while this one is applied: its cursor is
        // known already. Pages are still applied one after the other, in
        // order, and the stored cursor moves only with the page it belongs
        // to. No page is fetched past the page limit.
        std::unique_ptr<PageFetchAhead> next;
        if (page.hasMore && pageCount + 1 < pullPageLimit) {
            next = std::make_unique<PageFetchAhead>(
                stop,
                [this, nextCursor = std::optional<std::string>(page.nextCursor)](const std::stop_token& token) {
                    return pullWithRetry(nextCursor, token);
                },
                std::move(applied));
        }
        store_->applyPulledChanges(page.changes, page.nextCursor);
        finished.reset();
        if (!page.hasMore) return true;
        ++pageCount;
        // A page that says there is more but brings nothing, or hands back a
        // cursor seen before, did not move the server's position.
        if (page.changes.empty() || !seenCursors.insert(page.nextCursor).second) advanced = false;
        cursor = std::move(page.nextCursor);
        if (pageCount == pullPageLimit) {
            if (!advanced) throw PullPageLimitExceededError(pullPageLimit);
            return false;
        }
        applied = std::exchange(page, next->take());
        finished = std::move(next);
    }
}

void SyncEngine::pushPendingChanges(const std::stop_token& stop) {
    while (true) {
        std::vector<PushChange> batch = store_->pendingChanges(pushBatchSize);
        if (batch.empty()) return;
        const bool fullBatch = static_cast<std::int64_t>(batch.size()) >= pushBatchSize;

        PushRequest request{deviceId_, store_->currentCursor(), std::move(batch)};
        const PushResponse response = pushWithRetry(request, stop);
        const std::vector<PushChange>& pushed = request.changes;

        std::size_t removed = 0;
        auto sameEntity = [](SyncEntityType type, const std::string& id) {
            return [type, &id](const PushChange& c) { return c.entityType == type && c.entityId == id; };
        };

        // An accepted item takes every entry of its entity out of the batch,
        // also when the same answer refuses one of them as a conflict: the
        // conflict below still marks the row.
        std::vector<std::string> acceptedKeys;
        std::set<std::string> acceptedSeen;
        for (const auto& item : response.accepted) {
            collectKeys(pushed, sameEntity(item.entityType, item.entityId), acceptedKeys, acceptedSeen);
        }
        if (!acceptedKeys.empty()) {
            store_->removeOutboxChange(acceptedKeys);
            removed += acceptedKeys.size();
        }
        for (const auto& item : response.accepted) {
            store_->markAccepted(item.entityType, item.entityId, item.serverRevision);
        }

        std::vector<std::string> conflictKeys;
        std::set<std::string> conflictSeen;
        for (const auto& item : response.conflicts) {
            collectKeys(pushed, sameEntity(item.entityType, item.entityId), conflictKeys, conflictSeen);
            store_->markConflict(item.entityType, item.entityId, item.serverRevision, item.message);
        }
        if (!conflictKeys.empty()) {
            store_->removeOutboxChange(conflictKeys);
            removed += conflictKeys.size();
        }

        if (!response.errors.empty()) {
            std::set<std::string> errorIds;
            for (const auto& item : response.errors) errorIds.insert(item.entityId);
            std::vector<std::string> failedKeys;
            std::set<std::string> failedSeen;
            collectKeys(
                pushed, [&](const PushChange& c) { return errorIds.contains(c.entityId); }, failedKeys, failedSeen);
            store_->recordOutboxFailure(failedKeys, response.errors.front().error);
            return;  // failed changes wait for the next pass
        }

        // A short batch was the last; a batch that removed nothing would come
        // back unchanged, so pushing it again cannot make progress.
        if (!fullBatch || removed == 0) return;
    }
}

template <typename Call>
auto SyncEngine::withRateLimitRetry(const Call& call, const std::stop_token& stop) -> decltype(call()) {
    int attempts = 0;
    while (true) {
        throwIfCancelled(stop);
        std::optional<std::int64_t> retryAfter;
        try {
            return call();
        } catch (const SyncRateLimitedError& limited) {
            retryAfter = limited.retryAfterSeconds();
        }

        if (attempts == maxRateLimitRetries) {
            SyncRateLimitedError exhausted(retryAfter);
            Log::error(LogCategory::sync, "Rate-limit-herpogingen uitgeput (" + std::to_string(maxRateLimitRetries) +
                                              " pogingen): " + exhausted.what());
            throw exhausted;
        }

        const int n = attempts + 1;
        // The server's own wait is kept as given, however long; a negative value
        // is no wait at all.
        const std::int64_t delay = retryAfter ? std::max<std::int64_t>(*retryAfter, 0) : backoffSeconds(n);
        Log::info(LogCategory::sync, retryLine(n, delay));
        setStatus(SyncEngineStatus::waitingForServer(addSaturating(clock_.now(), delay)));
        sleep_(sleepDuration(delay), stop);
        throwIfCancelled(stop);
        setStatus(SyncEngineStatus::syncing());
        attempts = n;
    }
}

PushResponse SyncEngine::pushWithRetry(const PushRequest& request, const std::stop_token& stop) {
    return withRateLimitRetry([&] { return transport_->push(request, stop); }, stop);
}

PullResponse SyncEngine::pullWithRetry(const std::optional<std::string>& cursor, const std::stop_token& stop) {
    return withRateLimitRetry([&] { return transport_->pull(cursor, entityTypes_, pullPageSize, stop); }, stop);
}

}  // namespace brevanto
