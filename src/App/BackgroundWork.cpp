#include "App/BackgroundWork.hpp"
#include "App/BackgroundWorkCount.hpp"

#include <QThreadPool>

#include <algorithm>
#include <atomic>

namespace brevanto {

namespace {

// Jobs are mostly waits on the network or the database, so the bound is set by
// what may wait at once (a session's streams, a burst of screen loads), not by
// the number of cores.
constexpr int kWorkPoolThreads = 24;

QThreadPool& workPool() {
    // Never destroyed: the synchronizer has ended every job before the program
    // returns from main, and a pool torn down at exit would wait on nothing.
    static QThreadPool* const pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(kWorkPoolThreads);
        created->setExpiryTimeout(30'000);
        return created;
    }();
    return *pool;
}

thread_local const BackgroundWork::Job* currentJob = nullptr;

std::atomic<std::size_t> unfinishedJobs{0};
std::atomic<std::size_t> jobsWaitingOnJobs{0};

}  // namespace

struct BackgroundWork::Jobs {
    std::mutex mutex;
    std::vector<JobHandle> list;

    void pruneLocked() {
        std::erase_if(list, [](const JobHandle& job) { return job->isFinished(); });
    }
    std::vector<JobHandle> snapshot() {
        std::lock_guard lock(mutex);
        pruneLocked();
        return list;
    }
};

void BackgroundWork::Job::wait() {
    if (currentJob == this) return;
    const bool fromJob = currentJob != nullptr;
    if (fromJob) jobsWaitingOnJobs.fetch_add(1);
    {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return finished_.load(); });
    }
    if (fromJob) jobsWaitingOnJobs.fetch_sub(1);
}

void BackgroundWork::Job::run(std::function<void(std::stop_token)>& work) {
    currentJob = this;
    try {
        work(stop_.get_token());
    } catch (...) {
        // A job reports its own failures; nothing may escape a worker.
    }
    try {
        work = nullptr;  // what the work captured goes before anyone hears the job ended
    } catch (...) {
    }
    currentJob = nullptr;
    {
        std::lock_guard lock(mutex_);
        finished_.store(true);
    }
    ended_.notify_all();
}

BackgroundWork::BackgroundWork() : jobs_(std::make_shared<Jobs>()) {}

BackgroundWork::~BackgroundWork() { handOff(); }

void BackgroundWork::handOff() {
    cancelAll();
    auto left = jobs_->snapshot();
    if (!left.empty()) WorkSynchronizer::process().adopt(std::move(left));
}

BackgroundWork::JobHandle BackgroundWork::start(std::function<void(std::stop_token)> work) {
    auto job = std::make_shared<Job>();
    {
        std::lock_guard lock(jobs_->mutex);
        jobs_->pruneLocked();
        jobs_->list.push_back(job);
    }
    // The queued step owns its job and its work; the group may be gone by the
    // time it runs.
    unfinishedJobs.fetch_add(1);
    workPool().start([job, work = std::move(work)]() mutable {
        job->run(work);
        unfinishedJobs.fetch_sub(1);
    });
    return job;
}

void BackgroundWork::cancelAll() {
    std::lock_guard lock(jobs_->mutex);
    for (const auto& job : jobs_->list) job->cancel();
}

void BackgroundWork::waitAll() {
    for (const auto& job : jobs_->snapshot()) job->wait();
    std::lock_guard lock(jobs_->mutex);
    jobs_->pruneLocked();
}

std::size_t BackgroundWork::runningCount() const {
    std::lock_guard lock(jobs_->mutex);
    return static_cast<std::size_t>(
        std::count_if(jobs_->list.begin(), jobs_->list.end(), [](const JobHandle& job) { return !job->isFinished(); }));
}

std::size_t BackgroundWork::runningChangeCount() const {
    std::lock_guard lock(jobs_->mutex);
    return static_cast<std::size_t>(std::count_if(jobs_->list.begin(), jobs_->list.end(), [](const JobHandle& job) {
        return job->isChange() && !job->isFinished();
    }));
}

int BackgroundWork::poolSize() { return workPool().maxThreadCount(); }

std::size_t busyBackgroundJobCount() {
    const std::size_t waiting = jobsWaitingOnJobs.load();
    const std::size_t unfinished = unfinishedJobs.load();
    return unfinished - std::min(unfinished, waiting);
}

// MARK: The synchronizer

WorkSynchronizer& WorkSynchronizer::process() {
    static WorkSynchronizer* const synchronizer = new WorkSynchronizer;
    return *synchronizer;
}

void WorkSynchronizer::adopt(std::vector<BackgroundWork::JobHandle> jobs) {
    std::lock_guard lock(mutex_);
    std::erase_if(jobs_, [](const BackgroundWork::JobHandle& job) { return job->isFinished(); });
    for (auto& job : jobs) {
        if (!job->isFinished()) jobs_.push_back(std::move(job));
    }
}

void WorkSynchronizer::waitAll() {
    std::vector<BackgroundWork::JobHandle> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs = jobs_;
    }
    for (const auto& job : jobs) job->cancel();
    for (const auto& job : jobs) job->wait();
    prune();
}

std::size_t WorkSynchronizer::pendingCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(jobs_.begin(), jobs_.end(), [](const BackgroundWork::JobHandle& job) {
        return !job->isFinished();
    }));
}

void WorkSynchronizer::prune() {
    std::lock_guard lock(mutex_);
    std::erase_if(jobs_, [](const BackgroundWork::JobHandle& job) { return job->isFinished(); });
}

}  // namespace brevanto
