#pragma once
// A live query: runs a fetch at once, then again after every committed write
// that changed a table the last fetch read, and delivers each result, in order
// and unbounded, to one consumer. A rolled-back write delivers nothing. A fetch
// error ends the sequence with that error; stop() (or destroying the
// observation) ends it as well. Results equal to the one before are delivered too.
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
#include <thread>
#include <utility>

#include "Persistence/DatabaseWriter.hpp"
#include "Support/Channel.hpp"

namespace brevanto {

template <typename T>
class DatabaseObservation {
public:
    using Fetch = std::function<T(DatabaseConnection&)>;
    using Refresh = std::function<std::optional<T>(DatabaseConnection&, const ChangedRows&)>;

    DatabaseObservation(std::shared_ptr<DatabaseWriter> writer, Fetch fetch, Refresh refresh = {})
        : state_(std::make_shared<State>(std::move(writer), std::move(fetch), std::move(refresh))) {
        state_->writer->addObserver(state_);
        worker_ = std::jthread([state = state_](std::stop_token stop) { state->run(stop); });
    }

    DatabaseObservation(DatabaseObservation&&) noexcept = default;
    DatabaseObservation& operator=(DatabaseObservation&& other) noexcept {
        if (this != &other) {
            stop();
            state_ = std::move(other.state_);
            worker_ = std::move(other.worker_);
        }
        return *this;
    }
    ~DatabaseObservation() { stop(); }

    // The next result; blocks until one arrives. Rethrows the error of a failed
    // fetch (which ends the sequence). Absent once the sequence has ended or
    // when `token` asks to stop waiting.
    std::optional<T> next(const std::stop_token& token = {}) { return unwrap(state_->channel.receive(token)); }

    // As next(), waiting at most `timeout`.
    template <typename Rep, typename Period>
    std::optional<T> nextFor(std::chrono::duration<Rep, Period> timeout, const std::stop_token& token = {}) {
        return unwrap(state_->channel.receiveFor(timeout, token));
    }

    // A result that has already arrived, without waiting.
    std::optional<T> tryNext() { return unwrap(state_->channel.tryReceive()); }

    // Ends the sequence: no further fetch runs; results not yet taken are dropped.
    void stop() {
        if (!state_) return;
        worker_.request_stop();
        if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
        state_->channel.close();
    }

private:
    struct Event {
        std::optional<T> value;
        std::exception_ptr error;
    };

    struct State : ObservationCore {
        State(std::shared_ptr<DatabaseWriter> w, Fetch f, Refresh r)
            : writer(std::move(w)), fetch(std::move(f)), refresh(std::move(r)) {}

        void run(const std::stop_token& stop) {
            bool delivered = false;
            while (true) {
                ChangedRows changed;
                {
                    std::unique_lock lock(mutex_);
                    if (!wake_.wait(lock, stop, [&] { return dirty_; })) return;
                    dirty_ = false;
                    fetching_ = true;
                    changed = std::exchange(pendingRows_, {});
                }
                std::set<std::string> tables;
                std::optional<T> value;
                const bool refreshing = delivered && refresh && changed.complete;
                try {
                    writer->readTrackingTables(
                        [&](DatabaseConnection& db) {
                            if (refreshing) value = refresh(db, changed);
                            if (!value) value.emplace(fetch(db));
                        },
                        tables);
                } catch (...) {
                    channel.send(Event{std::nullopt, std::current_exception()});
                    channel.close();
                    return;
                }
                {
                    std::lock_guard lock(mutex_);
                    readTables_ = std::move(tables);
                    tablesKnown_ = true;
                    fetching_ = false;
                }
                if (stop.stop_requested()) return;
                delivered = true;
                channel.send(Event{std::move(value), nullptr});
            }
        }

        std::shared_ptr<DatabaseWriter> writer;
        Fetch fetch;
        Refresh refresh;
        Channel<Event> channel;
    };

    static std::optional<T> unwrap(std::optional<Event> event) {
        if (!event) return std::nullopt;
        if (event->error) std::rethrow_exception(event->error);
        return std::move(event->value);
    }

    std::shared_ptr<State> state_;
    std::jthread worker_;
};

// Starts a live query on `writer`.
template <typename T>
DatabaseObservation<T> observe(std::shared_ptr<DatabaseWriter> writer, std::function<T(DatabaseConnection&)> fetch,
                               typename DatabaseObservation<T>::Refresh refresh = {}) {
    return DatabaseObservation<T>(std::move(writer), std::move(fetch), std::move(refresh));
}

}  // namespace brevanto
