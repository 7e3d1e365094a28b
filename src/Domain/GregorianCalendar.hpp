#pragma once
// The Gregorian calendar in one time zone, for calendar-day arithmetic on
// moments (adding days keeps the wall-clock time across daylight-saving changes).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace date {
class time_zone;
}

namespace brevanto {

class GregorianCalendar {
public:
    // "Europe/Amsterdam", or the device's zone when the time-zone database
    // does not know that identifier.
    static GregorianCalendar amsterdam();
    // The calendar of a named IANA zone, or none for an unknown identifier.
    static std::optional<GregorianCalendar> inZone(std::string_view identifier);

    std::string zoneName() const;

    // The moment `days` calendar days after `moment` at the same local time
    // of day. A local time that the clock skips is moved forward by the
    // skipped span; one that occurs twice takes the first occurrence. None
    // when the result lies outside the representable range.
    std::optional<TimePoint> addingDays(TimePoint moment, std::int64_t days) const;

    // The calendar day of a moment in this zone.
    CalendarDay day(TimePoint moment) const;

private:
    explicit GregorianCalendar(const date::time_zone* zone) : zone_(zone) {}
    const date::time_zone* zone_;
};

}  // namespace brevanto
