#pragma once
// Dutch display texts of amounts (integer cents, never floating point),
// quantities, percentages, IBANs, dates and times, and the reading of the
// server's ISO 8601 moments. Every call builds its own ICU formatters, so all
// of them may run on any thread. Dates and times are shown in Europe/Amsterdam,
// whatever zone the device is in.
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

#include "Support/Clock.hpp"

namespace brevanto::ui::BrevantoFormat {

// "€ 1.234,56" (a no-break space after the sign), "€ -2,50".
QString euro(std::int64_t cents);
// Whole euros, halves away from zero: 250 gives "€ 3", -250 "€ -3".
QString euroCompact(std::int64_t cents);
// Up to two decimals with Dutch separators: 150 gives "1,5", 123400 "1.234".
QString quantity(std::int64_t hundredths);
// At most one decimal: 12.0 gives "12%", 12.34 "12,3%", -0.04 "0%".
QString percentage(double value);
// Spaces (U+0020) removed, upper-cased, in groups of four from the start.
QString iban(QStringView text);

// An ISO 8601 internet date-time, with or without fractional seconds; a plain
// calendar date or anything else gives no moment.
std::optional<TimePoint> parseWireDate(std::string_view text);
// "17 dec. 2026" of a moment or a "yyyy-MM-dd" day; an unreadable text is shown
// as its first ten characters.
QString displayDate(std::string_view text);
// "17 dec. 2026" of a calendar date, read by its first ten characters
// ("yyyy-MM-dd", with or without a time after them); nothing when they are no
// day.
std::optional<QString> calendarDate(std::string_view text);
// "d MMM yyyy" in Dutch.
QString shortDate(TimePoint moment);
// "HH:mm".
QString shortTime(TimePoint moment);
// A moment as Dutch words relative to `now`, in whole units of the largest
// unit the distance fills: "5 minuten geleden", "over 2 dagen", "1 jaar geleden".
QString relativeDateTime(TimePoint moment, TimePoint now);
// A moment in an ICU date pattern, in Dutch.
QString dateText(TimePoint moment, std::string_view pattern);
// In the organisation's date format: "en-us" MM/dd/yyyy, "en-gb" dd/MM/yyyy,
// "iso" yyyy-MM-dd, anything else (or none) dd-MM-yyyy.
QString date(TimePoint moment, std::optional<std::string_view> orgDateFormat);

// Loads what the formats above read on their first use (the Dutch number and
// date data, Amsterdam in both time-zone databases), so that the first screen
// finds it ready. Safe on any thread; a start runs it beside the building of
// the application.
void loadFormattingData();

}  // namespace brevanto::ui::BrevantoFormat
