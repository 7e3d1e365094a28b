#include "Sync/SyncEngine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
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

// Which of one entity's changes of a batch (in batch order) the server
// applied, given the revision it stood at after them. The server takes them
// in order: an applied change based on revision b made b + 1, and of several
// changes on the same base only the first can apply (it moves the revision
// on, so the others are stale). Going back from the last revision, each step
// is the first change based on the revision before it; a change without a
// base (a create) ends the chain, with the changes before it applied.
std::vector<bool> appliedChanges(const std::vector<const PushChange*>& changes, std::int64_t serverRevision) {
    std::vector<bool> applied(changes.size(), false);
    std::int64_t made = serverRevision;
    std::size_t end = changes.size();
    while (end > 0) {
        std::optional<std::size_t> step;
        for (std::size_t i = 0; i < end && !step; ++i) {
            const auto& base = changes[i]->baseServerRevision;
            if (base && *base == made - 1) step = i;
        }
        if (!step) {
            // The last change without a base before `end`, if any.
            for (std::size_t i = end; i-- > 0;) {
                if (!changes[i]->baseServerRevision) {
                    for (std::size_t j = 0; j <= i; ++j) applied[j] = true;
                    break;
                }
            }
            break;
        }
        applied[*step] = true;
        made = *changes[*step]->baseServerRevision;
        end = *step;
    }
    return applied;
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

void SyncEngine::deliverStatusTo(StatusSink sink) {
    std::lock_guard lock(mutex_);
    statusSink_ = std::move(sink);
    statusContinuation_.reset();
    if (statusSink_) statusSink_(status_);
}

SyncEngine::StatusStream SyncEngine::statusUpdates() {
    auto stream = std::make_shared<Channel<SyncEngineStatus>>();
    std::lock_guard lock(mutex_);
    statusSink_ = [weak = std::weak_ptr<Channel<SyncEngineStatus>>(stream)](const SyncEngineStatus& status) {
        // A stream whose subscriber let go simply drops it.
        if (auto stream = weak.lock()) stream->send(status);
    };
    statusContinuation_ = stream;
    statusSink_(status_);
    return stream;
}

void SyncEngine::setStatus(SyncEngineStatus status) {
    std::lock_guard lock(mutex_);
    setStatusLocked(std::move(status));
}

void SyncEngine::setStatusLocked(SyncEngineStatus status) {
    status_ = std::move(status);
    // Handing it on under the lock keeps the order equal to the order of publication.
    if (statusSink_) statusSink_(status_);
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
    return std::string(kUnknownFailureSentence) + "\n\n" + error.what();
}

std::string SyncEngine::failureMessage(const std::exception& error) const {
    std::optional<std::string> sentence;
    try {
        sentence = store_->userSentence(error);
        if (!sentence) sentence = transport_->userSentence(error);
    } catch (...) {
        sentence.reset();
    }
    if (!sentence) return userMessage(error);
    return *sentence + "\n\n" + error.what();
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
    bool transient = false;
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
        failure = failureMessage(error);
        try {
            transient = transport_->isTransientFailure(error);
        } catch (...) {
        }
    } catch (...) {
        failure = kUnknownFailureSentence;
    }

    Log::error(LogCategory::sync, "Sync mislukt (trigger=" + std::string(raw(trigger)) + "): " + failure);
    finishPass(SyncEngineStatus::failed(std::move(failure), clock_.now(), transient));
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

// The pages of a pass, fetched one after the other on a thread of its own
// while the applying thread works through them. The fetching runs on without
// waiting for the apply, at most `ahead` fetched pages ahead of the ones being
// applied (with one ahead, three pages are held at most: the one applied, the
// one ready and the one coming in), and fetches no more than the page limit. A failed fetch
// is handed over in the place of its page. The fetching stops with the pass,
// or when the fetcher is let go of (a failed apply does not wait for pages it
// will not use).
class PageFetcher {
public:
    using Fetch = std::function<PullResponse(const std::optional<std::string>&, const std::stop_token&)>;

    PageFetcher(const std::stop_token& pass, std::optional<std::string> cursor, std::int64_t pageLimit,
                std::size_t ahead, Fetch fetch)
        : ahead_(std::max<std::size_t>(ahead, 1)),
          source_(),
          link_(pass, Stopper{source_}),
          thread_([this, cursor = std::move(cursor), pageLimit, fetch = std::move(fetch)]() mutable {
              run(std::move(cursor), pageLimit, fetch);
          }) {}
    ~PageFetcher() {
        source_.request_stop();
        thread_.join();
    }
    PageFetcher(const PageFetcher&) = delete;
    PageFetcher& operator=(const PageFetcher&) = delete;

    // The next page in order; rethrows what stopped its fetch.
    PullResponse take() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
        if (ready_.empty()) std::rethrow_exception(failure_);
        PullResponse page = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return page;
    }

    // The next page in order when it has been fetched already; nothing when it
    // is still coming in (or its fetch failed: the next take() tells).
    std::optional<PullResponse> takeIfReady() {
        std::unique_lock lock(mutex_);
        if (ready_.empty()) return std::nullopt;
        std::optional<PullResponse> page(std::move(ready_.front()));
        ready_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return page;
    }

private:
    void run(std::optional<std::string> cursor, std::int64_t pageLimit, const Fetch& fetch) {
        const std::stop_token stop = source_.get_token();
        for (std::int64_t fetched = 0; fetched < pageLimit; ++fetched) {
            PullResponse page;
            try {
                page = fetch(cursor, stop);
            } catch (...) {
                std::lock_guard lock(mutex_);
                failure_ = std::current_exception();
                changed_.notify_all();
                return;
            }
            const bool more = page.hasMore;
            cursor = page.nextCursor;
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait(lock, stop, [this] { return ready_.size() < ahead_; })) {
                    // Stopped with a page still waiting: it is taken first, and
                    // the take after it learns of the stop.
                    failure_ = std::make_exception_ptr(CancellationError());
                    return;
                }
                ready_.push_back(std::move(page));
            }
            changed_.notify_all();
            if (!more) return;
        }
    }

    struct Stopper {
        std::stop_source source;
        void operator()() const noexcept { source.request_stop(); }
    };
    const std::size_t ahead_;
    std::stop_source source_;
    std::stop_callback<Stopper> link_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<PullResponse> ready_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace

bool SyncEngine::runPassUntilPageLimit(const std::stop_token& stop) {
    store_->ensureCursorCoverage(entityTypes_);
    pushPendingChanges(stop);

    std::int64_t pageCount = 0;
    // Cursors handed out in this pass: one that comes back means the server's
    // position did not move.
    std::set<std::string> seenCursors;
    bool advanced = true;
    // Pages are applied in order while the pages after them are fetched; the
    // stored cursor moves only with the pages it covers. A store that takes
    // several pages in one write gets the pages fetched while the write before
    // ran (up to its bound) in one call, so that a slow apply costs one commit
    // for several pages rather than one each; a fast one still gets them one
    // by one, as they come in.
    const std::size_t perWrite = std::max<std::size_t>(store_->pulledPagesPerWrite(), 1);
    PageFetcher pages(stop, store_->currentCursor(), pullPageLimit, perWrite,
                      [this](const std::optional<std::string>& cursor, const std::stop_token& token) {
                          return pullWithRetry(cursor, token);
                      });
    std::vector<PullResponse> batch;
    while (true) {
        batch.clear();
        batch.push_back(pages.take());
        while (batch.size() < perWrite && batch.back().hasMore) {
            std::optional<PullResponse> next = pages.takeIfReady();
            if (!next) break;
            batch.push_back(std::move(*next));
        }
        // A stopped pass applies no page after the stop, fetched or not.
        throwIfCancelled(stop);
        if (batch.size() == 1) {
            store_->applyPulledChanges(batch.front().changes, batch.front().nextCursor);
        } else {
            store_->applyPulledPages(batch);
        }
        // The fetch stops at the page limit and after the last page, so a
        // batch ends at the latest with the page that ends the pass.
        for (const PullResponse& page : batch) {
            if (!page.hasMore) return true;
            ++pageCount;
            // A page that says there is more but brings nothing, or hands back
            // a cursor seen before, did not move the server's position.
            if (page.changes.empty() || !seenCursors.insert(page.nextCursor).second) advanced = false;
            if (pageCount == pullPageLimit) {
                if (!advanced) throw PullPageLimitExceededError(pullPageLimit);
                return false;
            }
        }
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

        auto sameEntity = [](SyncEntityType type, const std::string& id) {
            return [type, &id](const PushChange& c) { return c.entityType == type && c.entityId == id; };
        };

        // The whole reply lands in the store in one step: an entity never
        // stays behind without its outbox entry and without the server's
        // revision, whatever stops the client in between.
        PushOutcome outcome;
        // Two changes of one entity in a batch carry the same base revision:
        // the server takes the first and refuses the later ones as stale, and
        // names in the refusal the very revision its acceptance gave. Those
        // later ones (the batch's entries of the entity after as many as were
        // accepted) are no conflict: they stay queued on the new revision.
        // Which of them the server applied follows from the revisions, not
        // from the number of accepted items: a server may answer several
        // changes of one entity with one item.
        std::set<std::string> rebased;
        std::vector<PushConflictItem> conflicts;
        for (const auto& item : response.conflicts) {
            bool own = false;
            for (const auto& accepted : response.accepted) {
                if (accepted.entityType != item.entityType || accepted.entityId != item.entityId) continue;
                own = own || accepted.serverRevision == item.serverRevision;
            }
            if (!own) {
                conflicts.push_back(item);
                continue;
            }
            std::vector<const PushChange*> ofEntity;
            for (const auto& change : pushed) {
                if (change.entityType == item.entityType && change.entityId == item.entityId) ofEntity.push_back(&change);
            }
            const std::vector<bool> applied = appliedChanges(ofEntity, item.serverRevision);
            for (std::size_t i = 0; i < ofEntity.size(); ++i) {
                if (!applied[i] && rebased.insert(ofEntity[i]->idempotencyKey).second)
                    outcome.rebasedKeys.emplace_back(ofEntity[i]->idempotencyKey, item.serverRevision);
            }
        }
        auto notRebased = [&](auto matches) {
            return [&rebased, matches](const PushChange& c) { return matches(c) && !rebased.contains(c.idempotencyKey); };
        };
        // An accepted item takes every entry of its entity out of the batch,
        // also when the same answer refuses one of them as a conflict: the
        // conflict below still marks the row.
        std::set<std::string> acceptedSeen;
        for (const auto& item : response.accepted) {
            collectKeys(pushed, notRebased(sameEntity(item.entityType, item.entityId)), outcome.acceptedKeys,
                        acceptedSeen);
        }
        outcome.accepted = response.accepted;
        std::set<std::string> conflictSeen;
        for (const auto& item : conflicts) {
            collectKeys(pushed, sameEntity(item.entityType, item.entityId), outcome.conflictKeys, conflictSeen);
        }
        outcome.conflicts = std::move(conflicts);
        if (!response.errors.empty()) {
            std::set<std::string> errorIds;
            for (const auto& item : response.errors) errorIds.insert(item.entityId);
            std::set<std::string> failedSeen;
            collectKeys(
                pushed, [&](const PushChange& c) { return errorIds.contains(c.entityId); }, outcome.failedKeys,
                failedSeen);
            outcome.failure = response.errors.front().error;
        }
        const std::size_t removed = outcome.acceptedKeys.size() + outcome.conflictKeys.size();
        if (!outcome.empty()) store_->applyPushOutcome(outcome);

        if (!response.errors.empty()) return;  // failed changes wait for the next pass

        // A batch that removed nothing would come back unchanged, so pushing it
        // again cannot make progress.
        if (removed == 0) return;
        // A full batch has more behind it. After a short one the outbox can
        // still hold work for this pass: an edit made while the push was in
        // flight, now based on the revision the push gave its row, and a
        // change rebased under a new key. Those go now, not with the next
        // trigger; what this push left queued unanswered waits.
        if (!fullBatch && !holdsChangesNotIn(pushed)) return;
    }
}

bool SyncEngine::holdsChangesNotIn(const std::vector<PushChange>& pushed) {
    std::set<std::string> sent;
    for (const auto& change : pushed) sent.insert(change.idempotencyKey);
    for (const auto& change : store_->pendingChanges(pushBatchSize)) {
        if (!sent.contains(change.idempotencyKey)) return true;
    }
    return false;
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
