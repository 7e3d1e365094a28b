#pragma once
// The waits of screen models (debounces, watchdogs, "cleared after 3 s",
// polling) behind one small seam: the real timer is a QTimer on the thread
// that made it; tests make ManualTimers and fire them when they choose.
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace brevanto {

// A restartable single-shot timer. `start` (re)arms it; `onTimeout` runs once
// per arming, on the owner's thread, unless `stop` or a new `start` came first.
class SingleShotTimer {
public:
    virtual ~SingleShotTimer() = default;
    virtual void start(std::chrono::milliseconds delay) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    [[nodiscard]] virtual std::chrono::milliseconds interval() const = 0;

    std::function<void()> onTimeout;
};

// Makes the timers of one model; the default makes QTimers parented to `owner`.
using TimerFactory = std::function<std::unique_ptr<SingleShotTimer>(QObject* owner)>;

[[nodiscard]] std::unique_ptr<SingleShotTimer> makeQtTimer(QObject* owner);
[[nodiscard]] TimerFactory qtTimerFactory();

// Makes a new timer of `owner` from `timers`, arms it to run `fire` after
// `delay` and keeps it in `held`: each call has its own timer, so the first to
// end fires first (a confirmation that clears whatever shows).
void startHeldTimer(std::vector<std::unique_ptr<SingleShotTimer>>& held, const TimerFactory& timers, QObject* owner,
                    std::chrono::milliseconds delay, std::function<void()> fire);

}  // namespace brevanto
