/*
 * Runs a token renewal on a detached thread and lets concurrent callers share it. refresh() joins
 * the Task in the slot, or fills the slot and starts the thread; either way the caller then blocks
 * in Task::wait. The slot and the outcome have separate mutexes, and the renewal thread never
 * holds both at once.
 */
#include "APIClient/TokenRefreshCoordinator.hpp"

#include <condition_variable>
#include <thread>

#include "Support/Cancellation.hpp"

namespace brevanto {

struct TokenRefreshCoordinator::Task {
    std::mutex mutex;
    std::condition_variable_any ended;
    bool done = false;
    std::exception_ptr error;

    void wait(const std::stop_token& stop) {
        std::unique_lock lock(mutex);
        // The predicate is tested under the lock, so a renewal that ended before this call is
        // still seen. With done set, a stop request no longer matters: the outcome wins.
        if (!ended.wait(lock, stop, [this] { return done; })) throw CancellationError();
        if (error) std::rethrow_exception(error);
    }
};

struct TokenRefreshCoordinator::State {
    std::mutex mutex;
    std::shared_ptr<Task> inFlight;
};

TokenRefreshCoordinator::TokenRefreshCoordinator() : state_(std::make_shared<State>()) {}
TokenRefreshCoordinator::~TokenRefreshCoordinator() = default;

void TokenRefreshCoordinator::refresh(Operation operation, std::stop_token stop) {
    std::shared_ptr<Task> task;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->inFlight) {
            task = state_->inFlight;
        } else {
            task = std::make_shared<Task>();
            state_->inFlight = task;
            // The renewal belongs to no caller. It empties the slot itself when
            // it ends, before it wakes the waiters, so that the next 401 after
            // this renewal starts a new one.
            std::thread([state = state_, task, operation = std::move(operation)] {
                std::exception_ptr error;
                try {
                    operation();
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // kept for the waiters.
                    error = std::current_exception();
                }
                {
                    std::lock_guard slot(state->mutex);
                    if (state->inFlight == task) state->inFlight.reset();
                }
                {
                    std::lock_guard lock(task->mutex);
                    task->done = true;
                    task->error = error;
                }
                task->ended.notify_all();
            }).detach();
        }
    }
    // Waiting must happen after state_->mutex is released, since the renewal thread needs that
    // mutex to empty the slot.
    task->wait(stop);
}

bool TokenRefreshCoordinator::isRefreshing() const {
    std::lock_guard lock(state_->mutex);
    return state_->inFlight != nullptr;
}

}  // namespace brevanto
