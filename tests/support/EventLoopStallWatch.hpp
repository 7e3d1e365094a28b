#pragma once
// Fails a test when the main thread stops turning its event loop: a screen
// closed with work in flight must never make the main thread wait for that
// work (a destructor that joins a worker, a reply awaited on the GUI thread).
//
//   EventLoopStallWatch watch;
//   watch.step([&] { window.reset(); });           // the close itself
//   ASSERT_TRUE(watch.waitUntil([&] { ... }));      // the loop keeps turning
//   EXPECT_LT(watch.longestStallMs(), EventLoopStallWatch::kLimitMs);
//
// Header only: used by the Qt test programs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>

namespace brevanto::testing {

class EventLoopStallWatch {
public:
    // The closes it watches happen while the shared pool is full, so a wait on
    // a worker would last until the test frees the pool: seconds, not this.
    // The bound leaves room for a sanitizer build on two busy cores, where
    // tearing down a window alone can take a few hundred milliseconds.
    static constexpr qint64 kLimitMs = 750;

    EventLoopStallWatch() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        sinceTick_.start();
        timer_.start();
    }

    // Runs `step` on the main thread and counts how long it held the loop.
    void step(const std::function<void()>& work) {
        QElapsedTimer held;
        held.start();
        work();
        note(held.elapsed());
        sinceTick_.restart();
    }

    // Turns the event loop until `condition` holds (false after `timeout`),
    // counting every gap between two turns of the watch's timer.
    bool waitUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
        QElapsedTimer total;
        total.start();
        sinceTick_.restart();
        watching_ = true;
        bool met = condition();
        while (!met && total.elapsed() < timeout.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            met = condition();
        }
        watching_ = false;
        return met;
    }

    // Turns the loop for `span` (to see that nothing more arrives).
    void turnFor(std::chrono::milliseconds span) {
        QElapsedTimer total;
        total.start();
        (void)waitUntil([&] { return total.elapsed() >= span.count(); }, span + std::chrono::seconds(1));
    }

    qint64 longestStallMs() const { return longest_; }

private:
    void tick() {
        if (watching_) note(sinceTick_.elapsed());
        sinceTick_.restart();
    }
    void note(qint64 gap) { longest_ = std::max(longest_, gap); }

    QTimer timer_;
    QElapsedTimer sinceTick_;
    bool watching_ = false;
    qint64 longest_ = 0;
};

}  // namespace brevanto::testing
