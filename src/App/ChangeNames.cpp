/*
 * Keeps a process-wide list that pairs a weak reference to each named job with its text. Naming a
 * job first drops entries whose job ended or is gone; reading filters the same way, both under one
 * mutex.
 */
#include "App/ChangeNames.hpp"

#include <algorithm>

namespace brevanto {

ChangeNames& ChangeNames::process() {
    static ChangeNames names;
    return names;
}

void ChangeNames::name(const BackgroundWork::JobHandle& job, QString text) {
    if (!job || text.isEmpty()) return;
    std::lock_guard lock(mutex_);
    std::erase_if(names_, [](const auto& entry) {
        const auto held = entry.first.lock();
        return !held || held->isFinished();
    });
    names_.emplace_back(job, std::move(text));
}

std::vector<QString> ChangeNames::running() const {
    std::lock_guard lock(mutex_);
    std::vector<QString> found;
    for (const auto& [job, text] : names_) {
        const auto held = job.lock();
        if (held && !held->isFinished()) found.push_back(text);
    }
    return found;
}

}  // namespace brevanto
