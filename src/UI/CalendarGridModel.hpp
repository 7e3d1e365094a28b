#pragma once
// The days, title and weekday row of a month grid: six Monday-first weeks of
// the Amsterdam calendar, every day at its 00:00 in Amsterdam, whatever zone
// the computer is in.
#include <array>
#include <vector>

#include <QLocale>
#include <QString>
#include <QStringList>

#include "Support/Clock.hpp"

namespace brevanto::ui {

class CalendarGridModel {
public:
    using Week = std::array<TimePoint, 7>;

    // The 42 days on show for the month that holds `displayedMonth`, in rows of
    // seven: the Monday on or before the 1st, then every following day.
    static std::vector<Week> weeks(TimePoint displayedMonth);

    // The same instant of day `months` months later (earlier when negative),
    // the day of the month clamped to the target month.
    static TimePoint shiftMonth(TimePoint displayedMonth, int months);

    static bool sameDay(TimePoint a, TimePoint b);
    static bool sameMonth(TimePoint a, TimePoint b);

    // "Maart 2026": the stand-alone month name and the four-digit year, each
    // word starting with a capital in the given locale.
    static QString monthTitle(TimePoint displayedMonth, const QLocale& locale);

    // The very short stand-alone weekday names, Monday first.
    static QStringList weekdaySymbols(const QLocale& locale);
};

}  // namespace brevanto::ui
