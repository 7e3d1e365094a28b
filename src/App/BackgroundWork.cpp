#include "App/BackgroundWork.hpp"

#include <algorithm>

namespace brevanto {

void BackgroundWork::Job::join() {
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

BackgroundWork::Job::~Job() {
    if (!thread_.joinable()) return;
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the last holder was the job itself; it is ending
    } else {
        thread_.join();
    }
}

BackgroundWork::~BackgroundWork() {
    cancelAll();
    waitAll();
}

BackgroundWork::JobHandle BackgroundWork::start(std::function<void(std::stop_token)> work) {
    pruneFinished();
    auto job = std::make_shared<Job>();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(job);
    }
    std::lock_guard threadLock(job->joinMutex_);
    job->thread_ = std::thread([raw = job.get(), token = job->stop_.get_token(), work = std::move(work)] {
        try {
            work(token);
        } catch (...) {
            // A job reports its own failures; nothing may escape a thread.
        }
        raw->finished_.store(true);
    });
    return job;
}

void BackgroundWork::cancelAll() {
    std::lock_guard lock(mutex_);
    for (const auto& job : jobs_) job->cancel();
}

void BackgroundWork::waitAll() {
    std::vector<JobHandle> jobs;
    {
        std::lock_guard lock(mutex_);
        jobs = jobs_;
    }
    for (const auto& job : jobs) {
        job->join();
    }
    std::lock_guard lock(mutex_);
    std::erase_if(jobs_, [&jobs](const JobHandle& job) {
        return job->isFinished() && std::find(jobs.begin(), jobs.end(), job) != jobs.end();
    });
}

std::size_t BackgroundWork::runningCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& job : jobs_) count += job->isFinished() ? 0 : 1;
    return count;
}

void BackgroundWork::pruneFinished() {
    std::vector<JobHandle> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = jobs_.begin(); it != jobs_.end();) {
            if ((*it)->isFinished()) {
                finished.push_back(std::move(*it));
                it = jobs_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& job : finished) job->join();
}

}  // namespace brevanto
