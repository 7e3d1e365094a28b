#pragma once
// The client's synchronisation with the server. One pass pushes the local
// outbox in batches of 200, then pulls the server's changes in pages of 500
// from the stored cursor, retries 429 answers on a 2/4/8/16/32/60 s ladder (or
// as the server's Retry-After says), and ends by publishing a status.
//
// Threads: sync() runs the pass on the calling (worker) thread and returns when
// it has ended; a sync() while a pass runs returns at once without a pass.
// While a pulled page is applied, the next one is fetched on a thread of its
// own (the transport must take calls from any thread); pages are still applied
// in order, each with its own cursor or, for a store that takes several pages
// in one write (SyncStore::pulledPagesPerWrite), the pages fetched meanwhile
// together with the last one's cursor; a failed apply stops that fetch. The
// engine's state sits under one mutex that is never held across a store or
// transport call or a wait, so status(), statusUpdates() and further sync()
// calls are served while a pass runs. Cancelling the pass's stop_token ends it
// at the next transport call or rate-limit wait; a cancelled pass republishes
// the status from before the pass.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Domain/SyncVocabulary.hpp"
#include "Support/Cancellation.hpp"
#include "Support/Channel.hpp"
#include "Support/Clock.hpp"
#include "Sync/SyncEngineStatus.hpp"
#include "Sync/SyncStore.hpp"
#include "Sync/SyncTransport.hpp"
#include "Sync/SyncTrigger.hpp"
#include "Sync/SyncWire.hpp"

namespace brevanto {

class SyncEngine {
public:
    static constexpr std::int64_t pushBatchSize = static_cast<std::int64_t>(PushRequest::batchSize);
    static constexpr std::int64_t pullPageSize = 500;
    static constexpr std::int64_t pullPageLimit = 200;
    static constexpr int maxRateLimitRetries = 6;
    static constexpr std::int64_t maxBackoffSeconds = 60;

    // The status stream: unbounded, in order. The engine keeps only a weak hold
    // on it, so statuses sent after the subscriber let go are discarded.
    using StatusStream = std::shared_ptr<Channel<SyncEngineStatus>>;

    // `entityTypes`: the kinds this client synchronises, in declaration order
    // (sent with every pull and used for the cursor coverage check). The clock
    // gives every moment the engine publishes; `sleep` waits out a 429.
    SyncEngine(std::string deviceId, std::shared_ptr<SyncStore> store, std::shared_ptr<SyncTransport> transport,
               std::vector<SyncEntityType> entityTypes, Clock& clock = SystemClock::shared(),
               SleepFunction sleep = sleepFor);
    // Closes the current status stream, so that its listener ends.
    ~SyncEngine();
    SyncEngine(const SyncEngine&) = delete;
    SyncEngine& operator=(const SyncEngine&) = delete;

    const std::string& deviceId() const noexcept { return deviceId_; }
    const std::vector<SyncEntityType>& entityTypes() const noexcept { return entityTypes_; }

    // The last published status.
    SyncEngineStatus status() const;
    bool isSyncing() const;
    // When the last pass finished its pull.
    std::optional<TimePoint> lastSyncedAt() const;

    // Hands the current status to `sink` at once and every later one, in the
    // order of publication. It replaces the sink or stream installed before,
    // which receives nothing more; an empty sink ends the deliveries. The sink
    // runs on the publishing thread under the engine's lock: it must only
    // hand the status on (never call back into the engine or wait).
    using StatusSink = std::function<void(const SyncEngineStatus&)>;
    void deliverStatusTo(StatusSink sink);

    // A new stream that receives the current status at once and every later
    // one. It replaces the stream installed before, which receives nothing more.
    StatusStream statusUpdates();

    // Runs one pass (or returns at once when one is running). Never throws: the
    // outcome is the published status.
    void sync(SyncTrigger trigger, std::stop_token stop = {}) noexcept;

    // The user text of an error that ended a pass: a Dutch sentence with what
    // to do, then (after a blank line) the failure's own technical text for
    // the diagnostics. The store and the transport word their own failures;
    // the static form knows only the engine's.
    std::string failureMessage(const std::exception& error) const;
    static std::string userMessage(const std::exception& error);
    static constexpr const char* kUnknownFailureSentence =
        "De synchronisatie is mislukt door een onverwachte fout. Probeer het later opnieuw; blijft het misgaan, "
        "stuur dan een diagnoserapport naar de klantenservice.";

private:
    void setStatus(SyncEngineStatus status);
    void setStatusLocked(SyncEngineStatus status);
    // Publishes the pass's final status and clears isSyncing in one step.
    void finishPass(SyncEngineStatus status);

    void runPass(const std::stop_token& stop);
    // One pass up to its pull: true when the server said it had no more,
    // false when the page limit ended it while the cursor kept moving.
    bool runPassUntilPageLimit(const std::stop_token& stop);
    void pushPendingChanges(const std::stop_token& stop);
    // Whether the outbox holds an entry whose key is not among `pushed`.
    bool holdsChangesNotIn(const std::vector<PushChange>& pushed);
    PushResponse pushWithRetry(const PushRequest& request, const std::stop_token& stop);
    PullResponse pullWithRetry(const std::optional<std::string>& cursor, const std::stop_token& stop);
    template <typename Call>
    auto withRateLimitRetry(const Call& call, const std::stop_token& stop) -> decltype(call());
    std::int64_t pendingChangeCountOrZero() noexcept;

    const std::string deviceId_;
    const std::shared_ptr<SyncStore> store_;
    const std::shared_ptr<SyncTransport> transport_;
    const std::vector<SyncEntityType> entityTypes_;
    Clock& clock_;
    const SleepFunction sleep_;

    mutable std::mutex mutex_;
    bool isSyncing_ = false;
    std::optional<TimePoint> lastSyncedAt_;
    SyncEngineStatus status_ = SyncEngineStatus::idle();
    StatusSink statusSink_;
    // The stream of statusUpdates(), closed when the engine goes.
    std::weak_ptr<Channel<SyncEngineStatus>> statusContinuation_;
};

}  // namespace brevanto
