#include "Domain/GregorianCalendar.hpp"

#include <date/tz.h>

#include <limits>

#include "Support/Checked.hpp"

namespace brevanto {

namespace {

using Tick = TimePoint::duration;
using LocalTicks = date::local_time<Tick>;

// Days well inside the range of TimePoint (about 292 years either side of 1970).
constexpr std::int64_t kMaxDayShift = 100'000;

}  // namespace

GregorianCalendar GregorianCalendar::amsterdam() {
    static const GregorianCalendar calendar = [] {
        if (auto named = inZone(kBusinessTimeZone)) return *named;
        return GregorianCalendar(date::current_zone());
    }();
    return calendar;
}

std::optional<GregorianCalendar> GregorianCalendar::inZone(std::string_view identifier) {
    try {
        return GregorianCalendar(date::locate_zone(std::string(identifier)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string GregorianCalendar::zoneName() const { return std::string(zone_->name()); }

std::optional<TimePoint> GregorianCalendar::addingDays(TimePoint moment, std::int64_t days) const {
    if (days > kMaxDayShift || days < -kMaxDayShift) return std::nullopt;
    try {
        const date::sys_info before = zone_->get_info(moment);
        const std::int64_t shiftTicks = checkedMul(days, Tick(std::chrono::days(1)).count());
        const std::int64_t localTicks =
            checkedAdd(checkedAdd(moment.time_since_epoch().count(), Tick(before.offset).count()), shiftTicks);
        const LocalTicks local{Tick(localTicks)};

        // For a skipped local time `first` is the period before the gap (moving
        // the time forward by the gap); for a repeated one it is the earlier.
        const date::local_info info = zone_->get_info(local);
        const std::chrono::seconds offset = info.first.offset;
        const std::int64_t sysTicks = checkedSub(localTicks, Tick(offset).count());
        return TimePoint(Tick(sysTicks));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

CalendarDay GregorianCalendar::day(TimePoint moment) const {
    const auto local = zone_->to_local(moment);
    return CalendarDay(std::chrono::sys_days(
        std::chrono::days(std::chrono::floor<date::days>(local).time_since_epoch().count())));
}

}  // namespace brevanto
