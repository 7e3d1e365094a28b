#pragma once
// How long the main thread held its event loop since its last beat: the time
// gone by less the time the thread stood ready to run while the machine ran
// others on its processor. What it computes, and what it waits on of its own
// (a lock, a worker, the network), counts in full; a wait for a processor
// does not.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace brevanto::testing::monkey {

class StallGauge {
public:
    // The measured thread's two clocks, in milliseconds: the time gone by
    // (monotonic), and how long that thread has waited for a processor since
    // it started, read from any thread (nothing where the system does not
    // say: then all of the time gone by counts).
    using Elapsed = std::function<std::int64_t()>;
    using Waited = std::function<std::optional<std::int64_t>()>;

    StallGauge(Elapsed elapsed, Waited waited)
        : elapsed_(std::move(elapsed)), waited_(std::move(waited)), origin_(elapsed_()) {
        beat();
    }

    // On the measured thread, at each turn of its loop.
    void beat() {
        // The wait is read first and the time after it: a wait between the two
        // readings is left out of what the thread held, never added to it.
        const std::int64_t waited = waited_().value_or(0);
        const std::int64_t at = elapsed_() - origin_;
        beat_.store(pack(at, waited));
    }

    // What the thread held its loop for since its last beat; safe from any thread.
    std::int64_t held() const {
        const std::uint64_t beat = beat_.load();
        const std::int64_t gone = elapsed_() - origin_ - static_cast<std::int64_t>(beat >> 32);
        const std::int64_t waitedAtBeat = static_cast<std::int64_t>(beat & 0xffffffffu);
        const std::int64_t waited = std::max<std::int64_t>(0, waited_().value_or(0) - waitedAtBeat);
        return std::max<std::int64_t>(0, gone - waited);
    }

private:
    // One beat's two readings as one value: a reader never takes the time of
    // one beat with the wait of another. Each fits in 32 bits of
    // milliseconds (49 days).
    static std::uint64_t pack(std::int64_t at, std::int64_t waited) {
        return (static_cast<std::uint64_t>(at) << 32) | (static_cast<std::uint64_t>(waited) & 0xffffffffu);
    }

    Elapsed elapsed_;
    Waited waited_;
    std::int64_t origin_ = 0;
    std::atomic<std::uint64_t> beat_{0};
};

}  // namespace brevanto::testing::monkey
