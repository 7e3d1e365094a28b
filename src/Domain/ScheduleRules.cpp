/*
 * Computes billing days, preview lines, variable texts, day-off groups and form amounts for
 * schedules. Moments are first turned into an Amsterdam calendar day, and the arithmetic then runs
 * on days and month indexes rather than on hours. The billing day has two readings: a day of the
 * month for date matching and the monthly preview, an ISO weekday for the previews that step in
 * weeks. The functions keep no state, so results depend on the arguments, save for the new UUID of
 * a group without ids.
 */
#include "Domain/ScheduleRules.hpp"

#include <date/iso_week.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "Domain/DecimalText.hpp"
#include "Support/UUID.hpp"

namespace brevanto {

using namespace std::chrono;

namespace {

constexpr const char* kMonthNames[] = {"januari", "februari", "maart",     "april",   "mei",      "juni",
                                       "juli",    "augustus", "september", "oktober", "november", "december"};

// Months between billing months. Codes not listed, "monthly" among them, give 1, which lets every
// month qualify.
int monthStep(std::string_view frequency) {
    if (frequency == "quarterly") return 3;
    if (frequency == "half_yearly") return 6;
    if (frequency == "yearly") return 12;
    return 1;
}

int yearOf(const CalendarDay& day) { return static_cast<int>(day.year()); }
int monthOf(const CalendarDay& day) { return static_cast<int>(static_cast<unsigned>(day.month())); }
int dayOf(const CalendarDay& day) { return static_cast<int>(static_cast<unsigned>(day.day())); }

std::optional<CalendarDay> makeDay(int year, int month, int day) {
    const CalendarDay made{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                           std::chrono::day{static_cast<unsigned>(day)}};
    // A day such as 30 February is refused rather than moved into March, so callers clamp to the
    // month's length first.
    if (!made.ok()) return std::nullopt;
    return made;
}

// 1 = Monday ... 7 = Sunday.
unsigned isoWeekday(const CalendarDay& day) { return weekday{sys_days{day}}.iso_encoding(); }

std::string upperFirst(std::string text) {
    // Changes ASCII letters only, which is enough for the month names and does not depend on the
    // locale.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

void replaceAll(std::string& text, std::string_view from, const std::string& to) {
    if (from.empty()) return;
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Continues after the inserted text, so a replacement that itself contains the searched
        // text cannot loop forever.
        at += to.size();
    }
}

}  // namespace

// MARK: Next invoice date and preview

int scheduleDaysInMonth(int year, int month) {
    if (month < 1 || month > 12) return 28;
    const auto last = year_month_day_last{std::chrono::year{year}, month_day_last{std::chrono::month{static_cast<unsigned>(month)}}};
    if (!last.ok()) return 28;
    return static_cast<int>(static_cast<unsigned>(last.day()));
}

bool scheduleDateMatches(const CalendarDay& day, std::string_view frequency, std::int64_t billingDay) {
    const int length = scheduleDaysInMonth(yearOf(day), monthOf(day));
    // Quarterly with billing day 31 matches 30 April: the month has 30 days, so 30 is expected,
    // and (4 - 1) % 3 is 0. A negative billing day stays negative and matches no day.
    const std::int64_t expected = (billingDay != 0 && billingDay <= length) ? billingDay : length;
    return dayOf(day) == expected && (monthOf(day) - 1) % monthStep(frequency) == 0;
}

std::optional<CalendarDay> nextScheduleInvoiceDate(TimePoint now, std::string_view frequency,
                                                   std::int64_t billingDay) {
    const CalendarDay today = amsterdamDay(now);
    // Months counted from year 0, so adding i carries into the next year by itself: December 2026
    // plus 1 gives 2027 and month 1.
    const int monthIndex = yearOf(today) * 12 + (monthOf(today) - 1);
    for (int i = 0; i <= 24; ++i) {
        const int index = monthIndex + i;
        const int year = index / 12;
        const int month = index % 12 + 1;
        const int length = scheduleDaysInMonth(year, month);
        const std::int64_t wanted = billingDay == 0 ? length : std::min<std::int64_t>(billingDay, length);
        if (wanted < 1) continue;
        const auto candidate = makeDay(year, month, static_cast<int>(wanted));
        // Today itself still counts; only earlier days of the current month are passed over.
        // Quarterly on day 10, seen from 15 May: 10 May is past, June is no billing month, 10 July
        // is returned.
        if (!candidate || sys_days{*candidate} < sys_days{today}) continue;
        if (scheduleDateMatches(*candidate, frequency, billingDay)) return candidate;
    }
    return std::nullopt;
}

std::string scheduleFrequencyLabel(std::string_view frequency) {
    if (frequency == "weekly") return "Wekelijks";
    if (frequency == "biweekly") return "2-wekelijks";
    if (frequency == "four_weekly") return "4-wekelijks";
    if (frequency == "monthly") return "Maandelijks";
    if (frequency == "quarterly") return "Per kwartaal";
    if (frequency == "half_yearly") return "Per halfjaar";
    if (frequency == "yearly") return "Per jaar";
    return std::string(frequency);
}

std::string scheduleDayMonthText(const CalendarDay& day) {
    return std::to_string(dayOf(day)) + " " + kMonthNames[monthOf(day) - 1];
}

std::string schedulePreviewText(const std::optional<CalendarDay>& startDate, TimePoint now,
                                std::string_view frequency, std::int64_t billingDay, std::string_view billingTime) {
    const CalendarDay base = startDate ? *startDate : amsterdamDay(now);
    std::vector<CalendarDay> dates;
    if (frequency == "monthly") {
        // The base month itself is never a candidate.
        for (int i = 1; i <= 23 && dates.size() < 2; ++i) {
            const int index = (monthOf(base) - 1) + i;
            const int year = yearOf(base) + index / 12;
            const int month = index % 12 + 1;
            const int length = scheduleDaysInMonth(year, month);
            const std::int64_t wanted = billingDay == 0 ? length : std::min<std::int64_t>(billingDay, length);
            if (wanted < 1) continue;
            if (const auto day = makeDay(year, month, static_cast<int>(wanted))) dates.push_back(*day);
        }
        if (dates.empty()) return {};
    } else {
        // "four_weekly" gets its 28 days from the last branch.
        const int step = frequency == "weekly" ? 7 : frequency == "biweekly" ? 14 : 28;
        const CalendarDay p = addDays(base, step);
        // Here the billing day is a weekday, 1 for Monday to 7 for Sunday. From Thursday 5 March
        // 2026, weekly on day 1: p is Thursday 12 March, the shift 1 - 4 = -3 becomes 4, and the
        // dates are 16 and 23 March. The first date is therefore never less than one full step
        // after the base.
        std::int64_t shift = billingDay - static_cast<std::int64_t>(isoWeekday(p));
        if (shift < 0) shift += 7;
        const CalendarDay first = addDays(p, static_cast<int>(shift));
        dates = {first, addDays(first, step)};
    }
    const std::string time(billingTime);
    if (!startDate) {
        std::string joined;
        for (const auto& day : dates) joined += (joined.empty() ? "" : ", ") + scheduleDayMonthText(day);
        return "Volgende facturen: " + joined + " om " + time;
    }
    // With a start date only the first date is shown, as the end of the period that begins on the
    // start date.
    const std::string first = scheduleDayMonthText(dates.front());
    return "Eerste factuur: " + first + " (periode " + scheduleDayMonthText(*startDate) + " \u2013 " + first +
           ") om " + time;
}

// MARK: Text variables

int isoWeekNumber(const CalendarDay& day) {
    // The date library has its own day type, so the day passes over as a count since the epoch.
    // The week belongs to the ISO year: 1 January 2027, a Friday, still falls in week 53.
    const iso_week::year_weeknum_weekday week{date::sys_days{sys_days{day}.time_since_epoch()}};
    return static_cast<int>(static_cast<unsigned>(week.weeknum()));
}

ScheduleForm::TemplateVars sampleScheduleTemplateVars(TimePoint now, const std::string& customerName,
                                                      std::string_view frequency, bool withWeek) {
    const CalendarDay today = amsterdamDay(now);
    const int month = monthOf(today);
    const std::string year = std::to_string(yearOf(today));
    const std::string monthName = upperFirst(kMonthNames[month - 1]);
    const std::string week = std::to_string(isoWeekNumber(today));
    char twoDigits[8];
    std::snprintf(twoDigits, sizeof twoDigits, "%02d", month);
    ScheduleForm::TemplateVars vars;
    vars.jaar = year;
    // Integer division: March gives 5 / 3 = 1 and April 6 / 3 = 2.
    vars.kwartaal = "Q" + std::to_string((month + 2) / 3);
    vars.maand = twoDigits;
    vars.maandnaam = monthName;
    // Without a week the variable becomes empty text, so its placeholder vanishes from the
    // description instead of staying visible.
    vars.weeknummer = withWeek ? week : std::string();
    vars.periode = withWeek && frequency != "monthly" ? "Week " + week + ", " + year : monthName + " " + year;
    vars.klantnaam = customerName;
    vars.factuurnummer = "BRV-2026-0042";
    return vars;
}

std::string substituteScheduleVariables(std::string_view text, const ScheduleForm::TemplateVars& vars) {
    // The closing brace is part of each search text, so "{maand}" does not match inside
    // "{maandnaam}".
    std::string result(text);
    replaceAll(result, "{jaar}", vars.jaar);
    replaceAll(result, "{kwartaal}", vars.kwartaal);
    replaceAll(result, "{maand}", vars.maand);
    replaceAll(result, "{maandnaam}", vars.maandnaam);
    replaceAll(result, "{weeknummer}", vars.weeknummer);
    replaceAll(result, "{periode}", vars.periode);
    replaceAll(result, "{klantnaam}", vars.klantnaam);
    replaceAll(result, "{factuurnummer}", vars.factuurnummer);
    return result;
}

// MARK: Days off

std::string DayOffGroup::identity() const { return ids.empty() ? makeUUID() : ids.front(); }

std::vector<DayOffGroup> groupDaysOff(std::vector<DayOffItem> items,
                                      const std::map<std::string, std::string>& holidayNames) {
    // The grouping below compares an item only with the last group, so the items must be in date
    // order. The stable sort keeps items of the same moment in the order given.
    std::stable_sort(items.begin(), items.end(),
                     [](const DayOffItem& a, const DayOffItem& b) { return a.date < b.date; });
    std::vector<DayOffGroup> groups;
    auto startGroup = [&](const DayOffItem& item, std::optional<std::string> holiday) {
        groups.push_back(DayOffGroup{{item.id}, item.date, item.date, item.type, std::move(holiday)});
    };
    for (const DayOffItem& item : items) {
        const std::string key = scheduleDateKey(item.date);
        // Looked up before the type is compared, so a holiday stands alone even when its type
        // equals that of its neighbours.
        if (const auto holiday = holidayNames.find(key); holiday != holidayNames.end()) {
            startGroup(item, holiday->second);
            continue;
        }
        // A holiday group is never extended, so a run of days off starts afresh after it.
        if (groups.empty() || groups.back().holidayName || groups.back().type != item.type) {
            startGroup(item, std::nullopt);
            continue;
        }
        // The one day that may extend the run: the day after its end, moved past Saturday and
        // Sunday. After Friday 6 March 2026 that is Monday 9 March. A second item on the same day,
        // or one on the Saturday, starts its own group.
        CalendarDay next = addDays(amsterdamDay(groups.back().to), 1);
        while (isoWeekday(next) >= 6) next = addDays(next, 1);
        if (amsterdamDay(item.date) == next) {
            groups.back().to = item.date;
            groups.back().ids.push_back(item.id);
        } else {
            startGroup(item, std::nullopt);
        }
    }
    return groups;
}

std::optional<TimePoint> parseScheduleDate(std::string_view text) {
    // Internet date-times only ("Z" or an offset), with or without a fraction.
    if (text.size() > 10 && text[10] == 'T') {
        // A text that does not parse as a moment falls through to its first ten characters.
        if (const auto moment = parseMoment(text)) return moment;
    }
    if (const auto day = parseDay(text.substr(0, std::min<std::size_t>(10, text.size())))) {
        // Midnight UTC is 01:00 or 02:00 in Amsterdam, so scheduleDateKey gives the same day back.
        return sys_days{*day};  // 00:00 UTC of that day
    }
    return std::nullopt;
}

std::string scheduleDateKey(TimePoint moment) { return amsterdamDayString(moment); }

std::vector<CalendarDay> expandDayOffRange(TimePoint start, const std::optional<TimePoint>& end) {
    const CalendarDay first = amsterdamDay(start);
    const CalendarDay last = amsterdamDay(end.value_or(start));
    // A single day is kept even on a weekend, as it was picked on purpose by its date; Friday 6 to
    // Monday 9 March 2026 gives only the 6th and the 9th.
    const bool skipWeekends = end && last != first;
    std::vector<CalendarDay> days;
    for (CalendarDay day = first; sys_days{day} <= sys_days{last}; day = addDays(day, 1)) {
        if (skipWeekends && isoWeekday(day) >= 6) continue;
        days.push_back(day);
    }
    return days;
}

// The time part is fixed text, not a conversion. A moment of 23:30 UTC on 4 March 2026 is already
// 5 March in Amsterdam and is written as "2026-03-05T00:00:00Z".
std::string scheduleStartDateText(const CalendarDay& day) { return formatDay(day) + "T00:00:00Z"; }

std::string scheduleStartDateText(TimePoint moment) { return scheduleStartDateText(amsterdamDay(moment)); }

// MARK: Decimal texts of the forms

std::int64_t parseScheduleHundredths(std::string_view text) {
    // Refused text and a typed zero both give 0, so callers cannot tell them apart.
    return readTypedDecimal(text, TypedDecimalBounds::amount()).hundredths.value_or(0);
}

std::string scheduleHundredthsText(std::int64_t hundredths) {
    // The Dutch form every other field shows ("102,5"), read back unchanged.
    return decimalText(hundredths);
}

std::string scheduleRateTextForBillingMode(std::string_view rateText, std::string_view mode) {
    // In whole cents: a bounded rate times eight stays far inside 64 bits.
    const std::int64_t rate = parseScheduleHundredths(rateText);
    if (mode == "days_per_week") {
        // The limits are in hundredths: 500'00 is a rate of 500. An hourly 95 is 9500 and becomes
        // 76000, a day rate of 760; a rate of 500 or more is left alone.
        if (rate > 0 && rate < 500'00) return scheduleHundredthsText(rate * 8);
    } else if (rate >= 100'00) {
        // Integer division drops a remainder below one cent: 76000 returns to 9500, but 10001
        // gives 1250.
        return scheduleHundredthsText(rate / 8);
    }
    // Returns the text exactly as typed, so unreadable input is not replaced by a zero.
    return std::string(rateText);
}

}  // namespace brevanto
