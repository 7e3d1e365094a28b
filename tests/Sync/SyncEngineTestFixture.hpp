#pragma once
// Shared set-up of the sync engine tests: an in-memory store, a scripted
// transport, a clock that stands still, and a sleep that returns at once,
// records what it was asked and moves the clock on by that much.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Support/Cancellation.hpp"
#include "Support/Clock.hpp"
#include "Support/Log.hpp"
#include "Sync/SyncEngine.hpp"
#include "support/InMemorySyncStore.hpp"
#include "support/ScriptedSyncTransport.hpp"

namespace brevanto::testing {

class SyncEngineTest : public ::testing::Test {
protected:
    static TimePoint start() { return TimePoint{std::chrono::seconds(1'797'411'600)}; }  // 2026-12-16 09:00 UTC

    SyncEngineTest() {
        engine = std::make_unique<SyncEngine>(
            "device-1", store, transport, entityTypes, clock,
            [this](std::chrono::steady_clock::duration d, const std::stop_token& stop) {
                {
                    std::lock_guard lock(sleepMutex);
                    sleeps.push_back(std::chrono::duration_cast<std::chrono::seconds>(d));
                }
                clock.advance(std::chrono::duration_cast<std::chrono::system_clock::duration>(d));
                if (onSleep) onSleep(stop);
                throwIfCancelled(stop);
            });
    }

    std::vector<std::chrono::seconds> recordedSleeps() {
        std::lock_guard lock(sleepMutex);
        return sleeps;
    }

    // Queues `count` changes of distinct customers, keys "k000", "k001", ...
    void queueCustomers(int count) {
        for (int i = 0; i < count; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "k%03d", i);
            store->enqueue(makePushChange(SyncEntityType::customer, "c" + std::to_string(i), key));
        }
    }

    // Everything the stream holds right now.
    static std::vector<SyncEngineStatus> drain(const SyncEngine::StatusStream& stream) {
        std::vector<SyncEngineStatus> out;
        while (auto s = stream->tryReceive()) out.push_back(*s);
        return out;
    }

    const std::vector<SyncEntityType> entityTypes{SyncEntityType::draftInvoice, SyncEntityType::customer,
                                                  SyncEntityType::contact};
    std::shared_ptr<InMemorySyncStore> store = std::make_shared<InMemorySyncStore>();
    std::shared_ptr<ScriptedSyncTransport> transport = std::make_shared<ScriptedSyncTransport>();
    ManualClock clock{start()};
    std::mutex sleepMutex;
    std::vector<std::chrono::seconds> sleeps;
    std::function<void(const std::stop_token&)> onSleep;
    ScopedLogCapture log;
    std::unique_ptr<SyncEngine> engine;
};

}  // namespace brevanto::testing
