/*
 * Decides when a sync pass starts and leaves the pass itself to the environment. Four sources lead
 * there: path reports, the periodic timer, the background timer and the retry timer, and each
 * checks for a signed-in environment before it calls out. The environment reports back through
 * passEnded(), which arms or resets the retries. stop() drops the environment as well, so it must
 * be set again before the sources can have effect.
 */
#include "App/SyncScheduler.hpp"

#include <QPointer>
#include <QTimer>

#include "Support/Log.hpp"

namespace brevanto {

std::vector<std::chrono::milliseconds> SyncScheduler::defaultRetryDelays() {
    using namespace std::chrono_literals;
    return {5s, 15s, 60s};
}

SyncScheduler::SyncScheduler(NetworkPathMonitorFactory makeMonitor, QObject* parent,
                             std::chrono::milliseconds periodicInterval, std::chrono::milliseconds backgroundInterval,
                             std::vector<std::chrono::milliseconds> retryDelays)
    : QObject(parent),
      makeMonitor_(std::move(makeMonitor)),
      periodicInterval_(periodicInterval),
      backgroundInterval_(backgroundInterval),
      retryDelays_(std::move(retryDelays)) {
    // Unlike the other two timers, this one lives as long as the scheduler, so passEnded() and
    // stop() use it without a null check.
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    connect(retryTimer_, &QTimer::timeout, this, &SyncScheduler::retryTimerFired);
}

SyncScheduler::~SyncScheduler() { stop(); }

void SyncScheduler::startNetworkMonitor() {
    if (monitor_) monitor_->cancel();
    monitor_ = makeMonitor_ ? makeMonitor_() : nullptr;
    if (!monitor_) return;
    QPointer<SyncScheduler> self(this);
    NetworkPathMonitor* monitor = monitor_.get();
    // The monitor is stored before it starts, so a report made during start() already passes the
    // comparison. The captured raw pointer is only compared, never dereferenced, and the QPointer
    // covers a report that comes after the scheduler is gone.
    monitor_->start([self, monitor](bool satisfied) {
        // A report of a monitor that has since been replaced is dropped.
        if (self && self->monitor_.get() == monitor) self->handlePathUpdate(satisfied);
    });
}

void SyncScheduler::startPeriodicTimer() {
    // A repeated start replaces the timer, so the interval begins anew and two never run side by
    // side.
    delete periodicTimer_;
    periodicTimer_ = new QTimer(this);
    periodicTimer_->setInterval(periodicInterval_);
    connect(periodicTimer_, &QTimer::timeout, this, &SyncScheduler::periodicTimerFired);
    periodicTimer_->start();
}

void SyncScheduler::startBackgroundActivity() {
    delete backgroundActivity_;
    backgroundActivity_ = new QTimer(this);
    backgroundActivity_->setInterval(backgroundInterval_);
    connect(backgroundActivity_, &QTimer::timeout, this, &SyncScheduler::backgroundActivityFired);
    backgroundActivity_->start();
}

// May be called repeatedly, also when nothing was started. activityRunning_ is left as it is, so
// an activity still under way blocks a new one until its callback runs.
void SyncScheduler::stop() {
    if (monitor_) monitor_->cancel();
    monitor_.reset();
    lastPathSatisfied_.reset();
    delete periodicTimer_;
    periodicTimer_ = nullptr;
    delete backgroundActivity_;
    backgroundActivity_ = nullptr;
    retryTimer_->stop();
    retryStep_ = 0;
    environment_ = nullptr;
}

void SyncScheduler::passEnded(bool retrySoon) {
    if (!retrySoon) {
        retryTimer_->stop();
        retryStep_ = 0;
        return;
    }
    // A retry already armed keeps its moment; a pass another trigger ran in
    // the meantime does not arm a second one.
    if (retryTimer_->isActive() || retryStep_ >= retryDelays_.size() || environment_ == nullptr) return;
    // With the default delays, the first failure waits 5 s, a failure after that retry 15 s, the
    // next 60 s. Then retryStep_ is 3 and nothing more is armed until a pass ends with retrySoon
    // false or stop() resets the step.
    retryTimer_->start(retryDelays_[retryStep_]);
    ++retryStep_;
    Log::info(LogCategory::sync, "Sync mislukt terwijl wijzigingen wachten; nieuwe poging over " +
                                     std::to_string(retryDelays_[retryStep_ - 1].count() / 1000) + " s.");
}

bool SyncScheduler::isRetryPending() const { return retryTimer_->isActive(); }

void SyncScheduler::retryTimerFired() {
    if (environment_ != nullptr && environment_->isSignedIn()) environment_->runRetrySync();
}

bool SyncScheduler::isPeriodicTimerActive() const { return periodicTimer_ != nullptr && periodicTimer_->isActive(); }

bool SyncScheduler::isBackgroundActivityActive() const {
    return backgroundActivity_ != nullptr && backgroundActivity_->isActive();
}

void SyncScheduler::handlePathUpdate(bool satisfied) {
    const std::optional<bool> previous = lastPathSatisfied_;
    lastPathSatisfied_ = satisfied;
    // With no earlier report there is no transition to judge, so starting up on a working network
    // causes no reconnect sync.
    if (!previous) return;
    if (satisfied && !*previous && environment_ != nullptr && environment_->isSignedIn()) {
        environment_->runReconnectSync();
    }
}

void SyncScheduler::periodicTimerFired() {
    if (environment_ != nullptr && environment_->isSignedIn()) environment_->runPeriodicSync();
}

void SyncScheduler::backgroundActivityFired() {
    // One activity at a time, as the system would schedule it.
    if (activityRunning_ || environment_ == nullptr || !environment_->isSignedIn()) return;
    // Set before the call, so that a callback run at once inside it still leaves the flag cleared.
    activityRunning_ = true;
    QPointer<SyncScheduler> self(this);
    environment_->runBackgroundActivity([self] {
        if (self) self->activityRunning_ = false;
        Log::debug(LogCategory::sync, "background activity finished");
    });
}

}  // namespace brevanto
