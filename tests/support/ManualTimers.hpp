#pragma once
// Timers a test fires by hand: a TimerFactory whose timers only run when the
// test says so, so debounces and watchdogs are tested without waiting.
#include <algorithm>
#include <iterator>
#include <chrono>
#include <memory>
#include <vector>

#include "App/SingleShotTimer.hpp"

namespace brevanto::test {

class ManualTimers {
public:
    class Timer final : public SingleShotTimer {
    public:
        explicit Timer(ManualTimers* owner) : owner_(owner) {}
        ~Timer() override {
            auto& list = owner_->timers_;
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;

        void start(std::chrono::milliseconds delay) override {
            interval_ = delay;
            active_ = true;
            ++starts;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }
        std::chrono::milliseconds interval() const override { return interval_; }

        // Runs the timeout when armed; returns whether it ran.
        bool fire() {
            if (!active_) return false;
            active_ = false;
            if (onTimeout) onTimeout();
            return true;
        }

        int starts = 0;

    private:
        ManualTimers* owner_;
        bool active_ = false;
        std::chrono::milliseconds interval_{0};
    };

    TimerFactory factory() {
        return [this](QObject*) {
            auto timer = std::make_unique<Timer>(this);
            timers_.push_back(timer.get());
            return timer;
        };
    }

    // The live timers, in the order they were made (a timer leaves with its model).
    const std::vector<Timer*>& timers() const { return timers_; }

    // Fires every armed timer once (those armed by a timeout wait for the next
    // call); returns how many ran.
    int fireAll() {
        std::vector<Timer*> armed;
        std::copy_if(timers_.begin(), timers_.end(), std::back_inserter(armed),
                     [](Timer* t) { return t->isActive(); });
        int ran = 0;
        for (Timer* t : armed) ran += t->fire() ? 1 : 0;
        return ran;
    }

    // Fires the armed timers whose interval is `delay`.
    int fire(std::chrono::milliseconds delay) {
        std::vector<Timer*> armed;
        std::copy_if(timers_.begin(), timers_.end(), std::back_inserter(armed),
                     [delay](Timer* t) { return t->isActive() && t->interval() == delay; });
        int ran = 0;
        for (Timer* t : armed) ran += t->fire() ? 1 : 0;
        return ran;
    }

private:
    std::vector<Timer*> timers_;
};

}  // namespace brevanto::test
