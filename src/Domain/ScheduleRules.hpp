#pragma once
// The date and text rules of recurring invoice schedules: when a schedule
// invoices next, the preview line of an hourly schedule, the sample values of
// the description variables, the grouping of days off, the day texts the
// server receives, and the decimal texts of the schedule forms.
//
// Every calendar day here is a day in Europe/Amsterdam, whatever the zone of
// the machine: computing, keying, expanding, formatting and writing a day all
// read the same calendar. The current moment is always an argument.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

// MARK: Next invoice date and preview

// Days of a month (1 to 12); 28 for a month that does not exist.
int scheduleDaysInMonth(int year, int month);
// Whether the day is a billing day: the billing day of the month (0, and a
// day past the month's end, mean its last day) in a billing month (counted
// from January by the frequency's month step).
bool scheduleDateMatches(const CalendarDay& day, std::string_view frequency, std::int64_t billingDay);
// The first billing day from today on, within the current month and the 24
// after it; none when no month qualifies (a negative billing day).
std::optional<CalendarDay> nextScheduleInvoiceDate(TimePoint now, std::string_view frequency, std::int64_t billingDay);
// "Maandelijks", "Per kwartaal", ...; an unknown code as it stands.
std::string scheduleFrequencyLabel(std::string_view frequency);
// "5 maart".
std::string scheduleDayMonthText(const CalendarDay& day);
// "Volgende facturen: 16 maart, 23 maart om 09:00" without a start date,
// "Eerste factuur: 16 maart (periode 5 maart – 16 maart) om 09:00" with one.
std::string schedulePreviewText(const std::optional<CalendarDay>& startDate, TimePoint now,
                                std::string_view frequency, std::int64_t billingDay, std::string_view billingTime);

// MARK: Text variables

namespace ScheduleForm {
// The sample values of the description variables, in substitution order.
struct TemplateVars {
    std::string jaar;
    std::string kwartaal;
    std::string maand;
    std::string maandnaam;
    std::string weeknummer;
    std::string periode;
    std::string klantnaam;
    std::string factuurnummer;
    bool operator==(const TemplateVars&) const = default;
};
}  // namespace ScheduleForm

// The ISO 8601 week of a day (1 to 53).
int isoWeekNumber(const CalendarDay& day);
ScheduleForm::TemplateVars sampleScheduleTemplateVars(TimePoint now, const std::string& customerName,
                                                      std::string_view frequency, bool withWeek);
// Replaces "{jaar}", "{kwartaal}", ... in that order, each over the result so far.
std::string substituteScheduleVariables(std::string_view text, const ScheduleForm::TemplateVars& vars);

// MARK: Days off

struct DayOffItem {
    std::string id;
    TimePoint date;
    std::string type;
    bool operator==(const DayOffItem&) const = default;
};

struct DayOffGroup {
    std::vector<std::string> ids;
    TimePoint from;
    TimePoint to;
    std::string type;
    std::optional<std::string> holidayName;
    bool operator==(const DayOffGroup&) const = default;
    // The first id; a new UUID for a group without ids.
    std::string identity() const;
};

// Runs of one type over consecutive working days (a weekend does not break a
// run); a public holiday (by day key) is a group of its own with its name.
std::vector<DayOffGroup> groupDaysOff(std::vector<DayOffItem> items,
                                      const std::map<std::string, std::string>& holidayNames);
// An internet date-time with or without fraction, else the first ten
// characters as "yyyy-MM-dd" (00:00 UTC); none otherwise.
std::optional<TimePoint> parseScheduleDate(std::string_view text);
// "yyyy-MM-dd" of the moment's day.
std::string scheduleDateKey(TimePoint moment);
// The days from the start's day to the end's day; weekends are left out when
// the range spans more than one day. An end before the start gives nothing.
std::vector<CalendarDay> expandDayOffRange(TimePoint start, const std::optional<TimePoint>& end);
// What the server receives for a day: "2026-03-05T00:00:00Z".
std::string scheduleStartDateText(const CalendarDay& day);
std::string scheduleStartDateText(TimePoint moment);

// MARK: Decimal texts of the forms

// By the one typed-number rule within the bounds of an amount: "95,5" and
// "95.5" give 9550, "1.250" 125000; anything refused ("1e30", a value past the
// bound, no number) gives 0.
std::int64_t parseScheduleHundredths(std::string_view text);
// 9500 "95", 9550 "95.5", 905 "9.05", -50 "-0.5".
std::string scheduleHundredthsText(std::int64_t hundredths);
// The rate text after switching the billing mode: an hourly rate becomes a
// day rate of eight hours ("days_per_week", rates above 0 and below 500), a day
// rate an hourly one (other modes, rates of 100 or more); otherwise unchanged.
std::string scheduleRateTextForBillingMode(std::string_view rateText, std::string_view mode);

}  // namespace brevanto
