#pragma once
// The environment's worker threads. Every blocking step (database, network,
// keychain) runs as a job of a group; a job gets a stop_token, and the group
// can cancel all its jobs and wait until they have ended, so that nothing of
// an old session still runs when its database is closed.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace brevanto {

class BackgroundWork {
public:
    class Job {
    public:
        ~Job();
        void cancel() { stop_.request_stop(); }
        bool isCancelled() const { return stop_.stop_requested(); }
        bool isFinished() const { return finished_.load(); }
        // Blocks until the job has ended; never from the job itself.
        void wait() { join(); }

    private:
        friend class BackgroundWork;
        void join();
        std::mutex joinMutex_;
        std::stop_source stop_;
        std::atomic<bool> finished_{false};
        std::thread thread_;
    };
    using JobHandle = std::shared_ptr<Job>;

    BackgroundWork() = default;
    // Cancels every job and waits for them.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs `work` on a new thread.
    JobHandle start(std::function<void(std::stop_token)> work);
    // Asks every job started so far to stop.
    void cancelAll();
    // Waits until every job started so far has ended. Never call it from a job
    // of this group.
    void waitAll();
    std::size_t runningCount() const;

private:
    void pruneFinished();

    mutable std::mutex mutex_;
    std::vector<JobHandle> jobs_;
};

}  // namespace brevanto
