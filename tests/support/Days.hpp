#pragma once
// Instants of Amsterdam calendar days, for tests that pin a day, and the day
// the suite's clients live on.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

// 00:00 on that day in Amsterdam.
inline TimePoint amsterdamMidnight(int y, unsigned m, unsigned d) {
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}});
}

namespace testing {

// The moment the suite's clients live from: noon in Amsterdam on 16
// December 2026, the day the stand-in's organisations are laid out around.
// Every test that starts a client gives it (and the stand-in) a clock from
// this moment, so what a test sees does not depend on the day the suite
// runs. BREVANTO_TEST_DAY moves it to another day ("yyyy-MM-dd", noon in
// Amsterdam) or moment (ISO 8601): the suite passes on any of them.
inline TimePoint seedMoment() {
    static const TimePoint moment = [] {
        const TimePoint standard =
            startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::December, std::chrono::day{16}}) +
            std::chrono::hours(12);
        const char* text = std::getenv("BREVANTO_TEST_DAY");
        if (text == nullptr || *text == '\0') return standard;
        if (const auto day = parseDay(text)) return startOfAmsterdamDay(*day) + std::chrono::hours(12);
        if (const auto given = parseMoment(text)) return *given;
        std::fprintf(stderr, "BREVANTO_TEST_DAY \"%s\" is neither a day nor a moment\n", text);
        std::abort();
    }();
    return moment;
}

// The Amsterdam day of that moment.
inline CalendarDay seedDay() { return amsterdamDay(seedMoment()); }

// From the seed's moment on with the steady clock: time passes as it does
// for the test (timers, a sync's "Gesynchroniseerd om", the lock's minutes),
// but from a fixed moment.
class SeedDayClock final : public Clock {
public:
    explicit SeedDayClock(TimePoint start = seedMoment()) : start_(start), began_(std::chrono::steady_clock::now()) {}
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
