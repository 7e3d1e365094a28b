/*
 * Compares the clock with the last seen minute, Amsterdam day and part of day, and signals what
 * changed. A single-shot timer runs check and then schedule, which arms it again. A separate event
 * filter uses the tick's clock to refresh screens that were hidden for long.
 */
#include "App/MinuteTick.hpp"

#include <QEvent>
#include <QPointer>
#include <algorithm>

namespace brevanto {

using namespace std::chrono;

MinuteTick::PartOfDay MinuteTick::partOfDay(TimePoint moment) {
    const auto hour = amsterdamTimeOfDay(moment).hours().count();
    if (hour < 6) return PartOfDay::night;
    if (hour < 12) return PartOfDay::morning;
    if (hour < 18) return PartOfDay::afternoon;
    return PartOfDay::evening;
}

// The recheck is at least 50 ms, which keeps the timer from spinning and the upper bound in
// schedule above its lower one. The starting values are stored without a signal.
MinuteTick::MinuteTick(const Clock& clock, milliseconds recheck, QObject* parent)
    : QObject(parent), clock_(clock), recheck_(std::max(recheck, milliseconds(50))) {
    const TimePoint now = clock_.now();
    minute_ = floor<minutes>(now);
    day_ = amsterdamDay(now);
    part_ = partOfDay(now);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        check();
        schedule();
    });
    schedule();
}

void MinuteTick::schedule() {
    // To the next minute boundary of the clock, and never later than the recheck.
    const TimePoint now = clock_.now();
    // The extra 5 ms lands just past the boundary: 10 ms before it the wait is 15 ms. With 50 s
    // left, a recheck of 2 s wins.
    const auto untilNext = duration_cast<milliseconds>(floor<minutes>(now) + minutes(1) - now) + milliseconds(5);
    timer_.start(std::clamp(untilNext, milliseconds(5), recheck_));
}

void MinuteTick::check() {
    const TimePoint now = clock_.now();
    const auto minute = floor<minutes>(now);
    // Any difference counts, so a clock set back is noticed too, and a jump over many minutes
    // gives one signal.
    if (minute == minute_) return;
    minute_ = minute;
    const CalendarDay day = amsterdamDay(now);
    const PartOfDay part = partOfDay(now);
    emit minuteChanged();
    if (part != part_) {
        part_ = part;
        emit partOfDayChanged();
    }
    if (day != day_) {
        day_ = day;
        emit dayChanged();
    }
}

namespace {

// Watches a screen's hide and show; owned by the screen.
class ShownAgainWatch final : public QObject {
public:
    ShownAgainWatch(QObject* screen, const MinuteTick& tick, minutes after, std::function<void()> refresh)
        : QObject(screen), tick_(&tick), after_(after), refresh_(std::move(refresh)) {
        screen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            hiddenAt_ = tick_ ? tick_->now() : TimePoint{};
            hidden_ = true;
        } else if (event->type() == QEvent::Show && hidden_) {
            hidden_ = false;
            // A first show without an earlier hide never gets here; once the tick is gone, nothing
            // is refreshed.
            if (tick_ && tick_->now() - hiddenAt_ >= after_ && refresh_) refresh_();
        }
        return false;
    }

private:
    QPointer<const MinuteTick> tick_;
    minutes after_;
    std::function<void()> refresh_;
    TimePoint hiddenAt_{};
    bool hidden_ = false;
};

}  // namespace

void refreshWhenShownAgain(QObject* screen, const MinuteTick& tick, minutes after, std::function<void()> refresh) {
    // The screen is the parent and deletes the watch.
    new ShownAgainWatch(screen, tick, after, std::move(refresh));
}

}  // namespace brevanto
