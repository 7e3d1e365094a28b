#pragma once
// Instants of Amsterdam calendar days, for tests that pin a day, and the day
// the suite's clients live on.
#include <chrono>

#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

// 00:00 on that day in Amsterdam.
inline TimePoint amsterdamMidnight(int y, unsigned m, unsigned d) {
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}});
}

namespace testing {

// The day the stand-in's organisations are laid out around in tests. Every
// test that starts a client gives it (and the stand-in) a clock on this day,
// so what a test sees does not depend on the day the suite runs.
inline constexpr CalendarDay kSeedDay{std::chrono::year{2026}, std::chrono::December, std::chrono::day{16}};

// Noon in Amsterdam on the seed's day when it is made, then on with the
// steady clock: time passes as it does for the test (timers, a sync's
// "Gesynchroniseerd om", the lock's minutes), but from a fixed moment.
class SeedDayClock final : public Clock {
public:
    explicit SeedDayClock(TimePoint start = startOfAmsterdamDay(kSeedDay) + std::chrono::hours(12))
        : start_(start), began_(std::chrono::steady_clock::now()) {}
    TimePoint now() const override {
        return start_ + std::chrono::duration_cast<TimePoint::duration>(std::chrono::steady_clock::now() - began_);
    }

private:
    TimePoint start_;
    std::chrono::steady_clock::time_point began_;
};

// The one such clock of a test process: clients and stand-ins that meet in
// a test read the same time.
inline SeedDayClock& seedDayClock() {
    static SeedDayClock clock;
    return clock;
}

}  // namespace testing
}  // namespace brevanto
