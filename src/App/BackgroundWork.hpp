#pragma once
// The process's one way to run a blocking step (database, network, keychain)
// off the main thread. Every job runs on one bounded pool shared by the whole
// process; a group hands out its jobs, each with a stop_token, and can cancel
// them all or wait until they have ended.
//
// A group never waits when it goes: its destructor cancels what is left and
// hands those jobs to the `WorkSynchronizer`, which joins them at sign-out and
// at quit. A job must therefore own what it touches (shared state, copies,
// `QPointer` guards), never the raw object that started it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <variant>
#include <vector>

namespace brevanto {

class BackgroundWork {
public:
    class Job {
    public:
        void cancel() { stop_.request_stop(); }
        bool isCancelled() const { return stop_.stop_requested(); }
        bool isFinished() const { return finished_.load(); }
        // A change the user asked for (a save, a payment, a send), as opposed
        // to the session's long-lived tasks: what quit gives a while to land.
        void markAsChange() { change_.store(true); }
        bool isChange() const { return change_.load(); }
        // Blocks until the job has ended (a job still queued runs first). From
        // the job itself it returns at once.
        void wait();

    private:
        friend class BackgroundWork;
        void run(std::function<void(std::stop_token)>& work);

        std::stop_source stop_;
        std::mutex mutex_;
        std::condition_variable ended_;
        std::atomic<bool> finished_{false};
        std::atomic<bool> change_{false};
    };
    using JobHandle = std::shared_ptr<Job>;

    BackgroundWork();
    // Cancels every job and leaves the unfinished ones to the synchronizer;
    // never waits.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Queues `work` on the pool.
    JobHandle start(std::function<void(std::stop_token)> work);
    // Asks every job started so far to stop.
    void cancelAll();
    // Asks every job to stop and leaves those still running to the
    // synchronizer, as the destructor does, for a group that lives on.
    void handOff();
    // Waits until every job started so far has ended: for the synchronizer,
    // for a job of another group and for tests. Never from the main thread of
    // a screen.
    void waitAll();
    // Jobs started and not yet ended (queued ones included).
    std::size_t runningCount() const;
    // The same, of the jobs marked as changes.
    std::size_t runningChangeCount() const;

    // How many jobs the pool runs at once, for the whole process.
    static int poolSize();

private:
    struct Jobs;
    std::shared_ptr<Jobs> jobs_;
};

// Joins the jobs whose group has gone. The environment calls `waitAll()` when
// a session stops and when the program quits, so that nothing of an old
// session still runs once its database is closed.
class WorkSynchronizer {
public:
    static WorkSynchronizer& process();

    void adopt(std::vector<BackgroundWork::JobHandle> jobs);
    // Cancels and waits for every adopted job (the calling job excepted).
    void waitAll();
    std::size_t pendingCount() const;

private:
    void prune();

    mutable std::mutex mutex_;
    std::vector<BackgroundWork::JobHandle> jobs_;
};

// Runs `work(stop)` on the calling thread (a job's) and keeps its value
// (std::monostate for a void step) or the failure it threw.
template <typename Work>
auto captureStep(Work& work, std::stop_token stop) {
    using R = std::invoke_result_t<Work&, std::stop_token>;
    using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    struct Result {
        std::optional<Value> value;
        std::exception_ptr error;
    } result;
    try {
        if constexpr (std::is_void_v<R>) {
            work(stop);
            result.value = std::monostate{};
        } else {
            result.value = work(stop);
        }
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

}  // namespace brevanto
