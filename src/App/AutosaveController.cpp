/*
 * Turns changed keys into debounced saves and keeps their requests in order. A new key starts the
 * timer, its timeout runs the save job, and the job's outcome comes back through the event queue
 * to update the indicator and to start another save if an edit fell due meanwhile. Each save has a
 * generation number, so a superseded outcome is ignored. Keys count only after a baseline has been
 * set.
 */
#include "App/AutosaveController.hpp"

#include <QMetaObject>
#include <QPointer>

namespace brevanto {

void SaveLine::send(Start start) {
    if (busy_) {
        waiting_ = std::move(start);
        return;
    }
    startNow(std::move(start));
}

void SaveLine::startNow(Start start) {
    busy_ = true;
    auto line = self_.lock();
    // Shared by every copy of the callback. A second call would otherwise mark the line free while
    // the next request is running.
    auto once = std::make_shared<bool>(false);
    start([line, once] {
        if (*once || !line) return;
        *once = true;
        line->busy_ = false;
        if (line->waiting_) {
            // Taken out before it starts, because a start may end at once and look at `waiting_`
            // again. With A running, sending B and then C leaves only C waiting, and A's end
            // starts C.
            Start next = std::move(line->waiting_);
            line->waiting_ = {};
            line->startNow(std::move(next));
        }
    });
}

void sendOnLine(const std::shared_ptr<SaveLine>& line, SaveLine::Start start) {
    if (line) line->send(std::move(start));
    else start([] {});
}

AutosaveController::AutosaveController(std::chrono::milliseconds debounce, TimerFactory timers, QObject* parent)
    : QObject(parent),
      debounce_(debounce),
      debounceTimer_(timers(this)),
      savedTimer_(timers(this)),
      line_(std::make_shared<SaveLine>()) {
    // A weak reference, as a shared one would make the line own itself and never be freed.
    line_->self_ = line_;
    debounceTimer_->onTimeout = [this] { runSave(); };
    savedTimer_->onTimeout = [this] {
        // The timer of an earlier success may fire during a newer save; the spinner then stays.
        if (indicator_ == Indicator::saved) setIndicator(Indicator::none);
    };
}

AutosaveController::~AutosaveController() = default;

std::string AutosaveController::joinKey(std::initializer_list<std::string_view> values) {
    std::string key;
    bool first = true;
    for (std::string_view value : values) {
        // The separator keeps the boundaries: "ab","c" and "a","bc" would otherwise give the same
        // key.
        if (!first) key.push_back('\x01');
        key.append(value);
        first = false;
    }
    return key;
}

void AutosaveController::setBaselineKey(const std::string& key) {
    hasBaseline_ = true;
    lastKey_ = key;
}

void AutosaveController::keyChanged(const std::string& key) {
    if (!hasBaseline_ || key == lastKey_) return;
    lastKey_ = key;
    debounceTimer_->start(debounce_);
}

bool AutosaveController::isPending() const { return debounceTimer_->isActive(); }

void AutosaveController::flush() {
    if (!debounceTimer_->isActive()) return;
    debounceTimer_->stop();
    runSave();
}

void AutosaveController::flushBeforeClose() {
    const bool due = debounceTimer_->isActive() || dueAgain_;
    debounceTimer_->stop();
    dueAgain_ = false;
    if (!due) return;
    // The save in flight still ends on its own; the values taken now wait on
    // the line behind it.
    if (saving_) saving_ = false;
    // With `saving_` cleared, runSave starts at once and takes a new generation, so the older
    // save's outcome no longer counts in finished.
    runSave();
}

void AutosaveController::reset() {
    debounceTimer_->stop();
    hasBaseline_ = false;
    lastKey_.clear();
    dueAgain_ = false;
}

void AutosaveController::clearFailure() { failureTitle_.clear(); }

void AutosaveController::runSave() {
    if (saving_) {
        // One request at a time; the newest values go out when it ends.
        dueAgain_ = true;
        return;
    }
    if (!job_ || (isOnline_ && !isOnline_())) return;
    const std::uint64_t generation = generation_.next();
    QPointer<AutosaveController> self(this);
    saving_ = true;
    failureTitle_.clear();
    setIndicator(Indicator::saving);
    bool started = false;
    try {
        started = job_([self, generation](Outcome outcome) {
            if (!self) return;
            // Even a job that calls finish before it returns is handled after runSave is done, so
            // `started` is settled first.
            QMetaObject::invokeMethod(
                self.data(), [self, generation, outcome] {
                    if (self) self->finished(generation, outcome);
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        started = false;
    }
    if (!started) {
        saving_ = false;
        setIndicator(Indicator::none);
    }
}

void AutosaveController::finished(std::uint64_t generation, const Outcome& outcome) {
    if (!generation_.isNewest(generation)) return;
    saving_ = false;
    if (outcome.kind == Outcome::Kind::saved) {
        setIndicator(Indicator::saved);
        savedTimer_->start(kSavedIndicator);
        if (onSaved_) onSaved_();
    } else {
        setIndicator(Indicator::none);
        failureTitle_ = outcome.message;
        emit failed(failureTitle_);
    }
    // Checked after a failure too: the newer values get their own attempt.
    if (dueAgain_) {
        dueAgain_ = false;
        runSave();
    }
}

void AutosaveController::setIndicator(Indicator indicator) {
    if (indicator_ == indicator) return;
    indicator_ = indicator;
    emit indicatorChanged(indicator_);
}

}  // namespace brevanto
