/*
 * Converts between moments, calendar days and their text forms. Functions that need a wall clock
 * get their zone from businessZone, the one piece of shared state; day arithmetic and text
 * conversion use no zone at all. The zone rules come from the date library while callers see
 * std::chrono types, so day counts are carried from one to the other by number. Both parsers build
 * on digits and answer nullopt for input they reject.
 */
#include "Support/Calendar.hpp"

#include <date/tz.h>

#include <cstdio>

namespace brevanto {

namespace {

const date::time_zone* businessZone() {
    // Looked up once, on the first call, and kept for the rest of the process, including when the
    // fallback was taken.
    static const date::time_zone* zone = [] {
        try {
            return date::locate_zone(std::string(kBusinessTimeZone));
        } catch (const std::exception&) {
            return date::current_zone();
        }
    }();
    return zone;
}

// Leaves out untouched on failure and checks the bounds itself, so callers may pass a position
// near or past the end. Signs and spaces are refused.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

std::chrono::sys_days toSysDays(const CalendarDay& day) { return std::chrono::sys_days(day); }

}  // namespace

std::optional<CalendarDay> parseDay(std::string_view text) {
    int y = 0, m = 0, d = 0;
    // The length test must come first, since it makes the fixed indexes valid.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (!digits(text, 0, 4, y) || !digits(text, 5, 2, m) || !digits(text, 8, 2, d)) return std::nullopt;
    CalendarDay day{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                    std::chrono::day(static_cast<unsigned>(d))};
    // Digits alone would let 2026-02-30 through; ok() refuses it.
    if (!day.ok()) return std::nullopt;
    return day;
}

std::string formatDay(const CalendarDay& day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buf;
}

CalendarDay amsterdamDay(TimePoint moment) {
    auto local = businessZone()->to_local(std::chrono::time_point_cast<std::chrono::seconds>(moment));
    // The day is cut off in local time: 2026-03-28T23:30Z is 00:30 in Amsterdam and so gives
    // 2026-03-29.
    auto days = std::chrono::floor<date::days>(local);
    return CalendarDay(std::chrono::sys_days(std::chrono::days(days.time_since_epoch().count())));
}

std::string amsterdamDayString(TimePoint moment) { return formatDay(amsterdamDay(moment)); }

// Days are not always 24 hours long: 2026-03-29 starts at 23:00Z the evening before and 2026-03-30
// at 22:00Z, 23 hours later. Step with addDays and convert afterwards. Passing choose::earliest
// keeps to_sys from throwing when a fallback zone skips or repeats midnight.
TimePoint startOfAmsterdamDay(const CalendarDay& day) {
    auto sys = toSysDays(day);
    date::local_days local{date::days(sys.time_since_epoch().count())};
    // Midnight exists in Amsterdam every day (the clock changes at 02:00/03:00).
    auto zoned = businessZone()->to_sys(date::local_seconds(local), date::choose::earliest);
    return std::chrono::time_point_cast<TimePoint::duration>(
        TimePoint(std::chrono::seconds(zoned.time_since_epoch().count())));
}

std::chrono::hh_mm_ss<std::chrono::seconds> amsterdamTimeOfDay(TimePoint moment) {
    auto local = businessZone()->to_local(std::chrono::time_point_cast<std::chrono::seconds>(moment));
    // This is the clock reading, not the time elapsed since midnight: 2026-03-29T01:30Z gives
    // 03:30, though only two and a half hours have passed.
    auto since = local - std::chrono::floor<date::days>(local);
    return std::chrono::hh_mm_ss<std::chrono::seconds>(std::chrono::seconds(since.count()));
}

CalendarDay addDays(const CalendarDay& day, int days) {
    return CalendarDay(toSysDays(day) + std::chrono::days(days));
}

CalendarDay addMonthsClamped(const CalendarDay& day, int months) {
    // Adding to a year_month carries into the year, also for negative months. 2026-01-31 plus one
    // month gives 2026-02-28; another month from there gives 2026-03-28, so count repeated steps
    // from the original day.
    auto ym = std::chrono::year_month(day.year(), day.month()) + std::chrono::months(months);
    auto last = std::chrono::year_month_day_last(ym.year(), std::chrono::month_day_last(ym.month()));
    auto d = day.day() > last.day() ? last.day() : day.day();
    return CalendarDay(ym.year(), ym.month(), d);
}

int daysBetween(const CalendarDay& from, const CalendarDay& to) {
    return static_cast<int>((toSysDays(to) - toSysDays(from)).count());
}

std::string formatMoment(TimePoint moment) {
    // Rounding down keeps the time parts non-negative before 1970: one millisecond before the
    // epoch prints as 1969-12-31T23:59:59.999Z.
    auto ms = std::chrono::floor<std::chrono::milliseconds>(moment);
    auto day = std::chrono::floor<std::chrono::days>(ms);
    CalendarDay ymd(day);
    std::chrono::hh_mm_ss<std::chrono::milliseconds> t(ms - day);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(t.hours().count()), static_cast<int>(t.minutes().count()),
                  static_cast<int>(t.seconds().count()), static_cast<int>(t.subseconds().count()));
    return buf;
}

std::optional<TimePoint> parseMoment(std::string_view s) {
    // Nineteen characters of date and time plus at least one for the zone; the indexes below rely
    // on it.
    if (s.size() < 20) return std::nullopt;
    auto day = parseDay(s.substr(0, 10));
    if (!day || (s[10] != 'T' && s[10] != 't')) return std::nullopt;
    int hh = 0, mm = 0, ss = 0;
    if (!digits(s, 11, 2, hh) || s[13] != ':' || !digits(s, 14, 2, mm) || s[16] != ':' || !digits(s, 17, 2, ss))
        return std::nullopt;
    // Second 60 is accepted as a leap second, and the sum below rolls it into the next minute.
    if (hh > 23 || mm > 59 || ss > 60) return std::nullopt;
    std::size_t pos = 19;
    std::chrono::nanoseconds fraction{0};
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        long long value = 0;
        int scale = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the ninth are read but ignored, which also keeps value from
            // overflowing. ".25" gives 25 with scale 2 and is padded to 250000000 nanoseconds.
            if (scale < 9) {
                value = value * 10 + (s[pos] - '0');
                ++scale;
            }
            ++pos;
        }
        if (pos == start) return std::nullopt;
        while (scale < 9) {
            value *= 10;
            ++scale;
        }
        fraction = std::chrono::nanoseconds(value);
    }
    if (pos >= s.size()) return std::nullopt;
    std::chrono::seconds offset{0};
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh = 0, om = 0;
        int sign = s[pos] == '-' ? -1 : 1;
        if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
        std::size_t p = pos + 3;
        // The colon is optional, so "+0200" reads like "+02:00"; the minutes are not.
        if (p < s.size() && s[p] == ':') ++p;
        if (!digits(s, p, 2, om)) return std::nullopt;
        pos = p + 2;
        offset = std::chrono::seconds(sign * (oh * 3600 + om * 60));
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // The offset is subtracted to reach UTC: 03:05:09+02:00 becomes 01:05:09Z.
    auto base = std::chrono::sys_days(*day) + std::chrono::hours(hh) + std::chrono::minutes(mm) +
                std::chrono::seconds(ss) - offset;
    return std::chrono::time_point_cast<TimePoint::duration>(base + fraction);
}

}  // namespace brevanto
