#pragma once
// Holds every thread of the shared pool with jobs of its own, so that a job
// started meanwhile waits in the queue as it does behind a slow connection:
//
//   FullPool pool;
//   pool.fill();                 // every thread busy
//   screen->save();              // its job is queued
//   delete screen;               // the screen goes before the job starts
//   pool.release();              // now it runs
//
// The holding jobs end by themselves after a minute, so that a failed test
// cannot hang the program.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "App/BackgroundWork.hpp"

namespace brevanto::testing {

class FullPool {
public:
    ~FullPool() { release(); }

    // Returns once no thread of the pool is free (false when that took over 30 s).
    bool fill() {
        release();
        open_ = std::make_shared<std::atomic<bool>>(false);
        running_ = std::make_shared<std::atomic<int>>(0);
        const int size = BackgroundWork::poolSize();
        for (int index = 0; index < size; ++index) {
            work_.start([open = open_, running = running_](std::stop_token) {
                ++*running;
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                while (!open->load() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --*running;
            });
        }
        // Full once every holding job runs, or once no more of them start for a
        // while: the threads they wait for hold long-lived jobs of their own
        // (a live query), and whatever starts now queues behind them.
        QElapsedTimer waited;
        waited.start();
        QElapsedTimer unchanged;
        unchanged.start();
        int seen = running_->load();
        while (running_->load() < size && unchanged.elapsed() < 500) {
            if (waited.elapsed() > 30000) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (const int now = running_->load(); now != seen) {
                seen = now;
                unchanged.restart();
            }
        }
        filled_ = true;
        return true;
    }

    bool isFull() const { return filled_; }

    // Lets the holding jobs end; what was queued behind them runs.
    void release() {
        if (open_) open_->store(true);
        filled_ = false;
    }

private:
    BackgroundWork work_;
    std::shared_ptr<std::atomic<bool>> open_;
    std::shared_ptr<std::atomic<int>> running_;
    bool filled_ = false;
};

}  // namespace brevanto::testing
