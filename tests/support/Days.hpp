#pragma once
// Instants of Amsterdam calendar days, for tests that pin a day.
#include <chrono>

#include "Support/Calendar.hpp"

namespace brevanto {

// 00:00 on that day in Amsterdam.
inline TimePoint amsterdamMidnight(int y, unsigned m, unsigned d) {
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}});
}

}  // namespace brevanto
