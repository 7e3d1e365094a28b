#pragma once
// A live query: runs a fetch, then again after every committed write that
// changed a table the last fetch read, and hands each result, in order, to one
// consumer. A rolled-back write causes no fetch. A fetch error ends the
// sequence with that error; stop() (or destroying the observation) ends it as
// well. Results equal to the one before are handed over too.
//
// The observation owns no thread. It is taken in one of two ways:
// - pulled: next() runs the due fetch on the calling thread (a job's), waiting
//   first, when none is due, for a write that makes one due;
// - pushed: deliverTo(sink, run) hands each fetch to `run` as a job (the
//   process's pool) once it is due, one at a time, and each result to `sink`
//   on that job's thread. Stopping only cancels: a fetch that runs finishes
//   on its job, and nothing more reaches the sink.
//
// A query over a long list may also give a refresh: after a write it is handed
// the rows (by rowid) changed since the last result and returns the new result
// from those alone, or nothing when it cannot (then the full fetch runs). Its
// result must equal what the fetch would give at that moment.
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "Persistence/DatabaseWriter.hpp"

namespace brevanto {

template <typename T>
class DatabaseObservation {
public:
    using Fetch = std::function<T(DatabaseConnection&)>;
    using Refresh = std::function<std::optional<T>(DatabaseConnection&, const ChangedRows&)>;
    // Receives each result, or the error that ended the sequence.
    using Sink = std::function<void(std::optional<T> value, std::exception_ptr error)>;
    // Runs a job off the calling thread.
    using Run = std::function<void(std::function<void()> job)>;

    DatabaseObservation(std::shared_ptr<DatabaseWriter> writer, Fetch fetch, Refresh refresh = {})
        : state_(std::make_shared<State>(std::move(writer), std::move(fetch), std::move(refresh))) {
        state_->writer->addObserver(state_);
    }

    DatabaseObservation(DatabaseObservation&&) noexcept = default;
    DatabaseObservation& operator=(DatabaseObservation&& other) noexcept {
        if (this != &other) {
            stop();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~DatabaseObservation() { stop(); }

    // The next result; blocks until a fetch is due and has run. Rethrows the
    // error of a failed fetch (which ends the sequence). Absent once the
    // sequence has ended or when `token` asks to stop waiting.
    std::optional<T> next(const std::stop_token& token = {}) {
        return state_->pull(token, std::chrono::steady_clock::time_point::max());
    }

    // As next(), waiting at most `timeout` for a fetch to become due.
    template <typename Rep, typename Period>
    std::optional<T> nextFor(std::chrono::duration<Rep, Period> timeout, const std::stop_token& token = {}) {
        return state_->pull(token, std::chrono::steady_clock::now() +
                                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout));
    }

    // The result of a fetch that is due now, without waiting for a write.
    std::optional<T> tryNext() { return state_->pull({}, std::chrono::steady_clock::time_point::min()); }

    // Hands every result from now on to `sink`, each fetch run by `run`.
    void deliverTo(Sink sink, Run run) { state_->push(std::move(sink), std::move(run)); }

    // Ends the sequence: no further fetch starts and nothing more is handed over.
    void stop() {
        if (state_) state_->stop();
    }

private:
    struct State final : ObservationCore, std::enable_shared_from_this<State> {
        State(std::shared_ptr<DatabaseWriter> w, Fetch f, Refresh r)
            : writer(std::move(w)), fetch(std::move(f)), refresh(std::move(r)) {}

        std::optional<T> pull(const std::stop_token& token, std::chrono::steady_clock::time_point deadline) {
            ChangedRows changed;
            {
                std::unique_lock lock(mutex_);
                const auto due = [&] { return dirty_ || ended_; };
                if (deadline == std::chrono::steady_clock::time_point::max()) {
                    if (!wake_.wait(lock, token, due)) return std::nullopt;
                } else if (!wake_.wait_until(lock, token, deadline, due)) {
                    return std::nullopt;
                }
                if (ended_) return std::nullopt;
                changed = begin();
            }
            auto [value, error] = run(changed);
            if (error) std::rethrow_exception(error);
            return value;
        }

        void push(Sink s, Run r) {
            {
                std::lock_guard lock(mutex_);
                sink = std::move(s);
                runJob = std::move(r);
            }
            becameDirty();
        }

        void stop() {
            {
                std::lock_guard lock(mutex_);
                ended_ = true;
                sink = nullptr;
            }
            wake_.notify_all();
        }

        void becameDirty() override {
            wake_.notify_all();
            Run run;
            {
                std::lock_guard lock(mutex_);
                if (!sink || scheduled_ || ended_ || !dirty_) return;
                scheduled_ = true;
                run = runJob;
            }
            run([self = this->shared_from_this()] { self->runPushed(); });
        }

    private:
        // Under the lock: takes what made the fetch due.
        ChangedRows begin() {
            dirty_ = false;
            fetching_ = true;
            return std::exchange(pendingRows_, {});
        }

        struct Outcome {
            std::optional<T> value;
            std::exception_ptr error;
        };

        Outcome run(const ChangedRows& changed) {
            Outcome outcome;
            std::set<std::string> tables;
            const bool refreshing = delivered_ && refresh && changed.complete;
            try {
                writer->readTrackingTables(
                    [&](DatabaseConnection& db) {
                        if (refreshing) outcome.value = refresh(db, changed);
                        if (!outcome.value) outcome.value.emplace(fetch(db));
                    },
                    tables);
            } catch (...) {
                outcome.value.reset();
                outcome.error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            fetching_ = false;
            if (outcome.error) {
                ended_ = true;
            } else {
                readTables_ = std::move(tables);
                tablesKnown_ = true;
                delivered_ = true;
            }
            return outcome;
        }

        // One job at a time: fetches while writes keep it due, then lets go.
        void runPushed() {
            while (true) {
                ChangedRows changed;
                {
                    std::lock_guard lock(mutex_);
                    if (ended_ || !dirty_ || !sink) {
                        scheduled_ = false;
                        return;
                    }
                    changed = begin();
                }
                Outcome outcome = run(changed);
                Sink receiver;
                {
                    std::lock_guard lock(mutex_);
                    receiver = sink;
                    if (!receiver) {
                        scheduled_ = false;
                        return;
                    }
                    if (outcome.error) {
                        sink = nullptr;
                        scheduled_ = false;
                    }
                }
                receiver(std::move(outcome.value), outcome.error);
                if (outcome.error) return;
            }
        }

    public:
        std::shared_ptr<DatabaseWriter> writer;
        Fetch fetch;
        Refresh refresh;

    private:
        Sink sink;
        Run runJob;
        bool scheduled_ = false;  // a pushed job is queued or runs
        bool ended_ = false;
        bool delivered_ = false;  // a fetch has run, so a refresh may stand in for the next
    };

    std::shared_ptr<State> state_;
};

// Starts a live query on `writer`.
template <typename T>
DatabaseObservation<T> observe(std::shared_ptr<DatabaseWriter> writer, std::function<T(DatabaseConnection&)> fetch,
                               typename DatabaseObservation<T>::Refresh refresh = {}) {
    return DatabaseObservation<T>(std::move(writer), std::move(fetch), std::move(refresh));
}

}  // namespace brevanto
