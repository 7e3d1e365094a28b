#pragma once
// Calendar days belong to Europe/Amsterdam, whatever zone the device is in.
// Days travel as "yyyy-MM-dd"; moments as UTC ISO 8601 with milliseconds and "Z".
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "Support/Clock.hpp"

namespace brevanto {

using CalendarDay = std::chrono::year_month_day;

// Name of the zone every calendar day is read in.
inline constexpr std::string_view kBusinessTimeZone = "Europe/Amsterdam";

// Strict "yyyy-MM-dd": four-digit year, two-digit month and day, a real date.
std::optional<CalendarDay> parseDay(std::string_view text);
std::string formatDay(const CalendarDay& day);

// The Amsterdam calendar day of a moment (falls back to the device zone when
// the time-zone database lacks Amsterdam).
CalendarDay amsterdamDay(TimePoint moment);
// "yyyy-MM-dd" of amsterdamDay.
std::string amsterdamDayString(TimePoint moment);
// Midnight at the start of an Amsterdam day, as a moment.
TimePoint startOfAmsterdamDay(const CalendarDay& day);
// Local wall-clock hour and minute of a moment in Amsterdam.
std::chrono::hh_mm_ss<std::chrono::seconds> amsterdamTimeOfDay(TimePoint moment);

CalendarDay addDays(const CalendarDay& day, int days);
// Adds months; a day past the end of the target month is clamped to its last day.
CalendarDay addMonthsClamped(const CalendarDay& day, int months);
// Whole days from `from` to `to` (negative when `to` is earlier).
int daysBetween(const CalendarDay& from, const CalendarDay& to);

// "2026-03-29T01:05:09.250Z"
std::string formatMoment(TimePoint moment);
// ISO 8601 moment: "yyyy-MM-ddTHH:mm:ss", optional fraction, then "Z" or "+hh:mm"/"-hh:mm".
std::optional<TimePoint> parseMoment(std::string_view text);

}  // namespace brevanto
