/*
 * Wraps a QTimer behind the SingleShotTimer interface and supplies the factories that make such
 * wrappers. The QTimer is a child of the owner while the wrapper belongs to whoever holds the
 * unique_ptr, so either may be destroyed first. A QPointer tells the wrapper which happened: once
 * the owner is gone, start and stop do nothing, isActive is false and interval is zero.
 */
#include "App/SingleShotTimer.hpp"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace brevanto {

namespace {

class QtSingleShotTimer final : public SingleShotTimer {
public:
    explicit QtSingleShotTimer(QObject* owner) : timer_(new QTimer(owner)) {
        timer_->setSingleShot(true);
        // onTimeout is looked up when the timer fires, so it may be set after construction.
        QObject::connect(timer_, &QTimer::timeout, [this] {
            if (onTimeout) onTimeout();
        });
    }
    ~QtSingleShotTimer() override {
        // The owner may already have deleted the QTimer (a parent goes first).
        if (timer_) {
            timer_->disconnect();
            delete timer_.data();
        }
    }

    void start(std::chrono::milliseconds delay) override {
        if (timer_) timer_->start(delay);
    }
    void stop() override {
        if (timer_) timer_->stop();
    }
    bool isActive() const override { return timer_ && timer_->isActive(); }
    std::chrono::milliseconds interval() const override {
        return timer_ ? timer_->intervalAsDuration() : std::chrono::milliseconds{0};
    }

private:
    QPointer<QTimer> timer_;
};

}  // namespace

std::unique_ptr<SingleShotTimer> makeQtTimer(QObject* owner) {
    return std::make_unique<QtSingleShotTimer>(owner);
}

TimerFactory qtTimerFactory() {
    return [](QObject* owner) { return makeQtTimer(owner); };
}

void startHeldTimer(std::vector<std::unique_ptr<SingleShotTimer>>& held, const TimerFactory& timers, QObject* owner,
                    std::chrono::milliseconds delay, std::function<void()> fire) {
    auto timer = timers(owner);
    timer->onTimeout = std::move(fire);
    timer->start(delay);
    // Fired timers stay in the vector until the caller clears it.
    held.push_back(std::move(timer));
}

}  // namespace brevanto
