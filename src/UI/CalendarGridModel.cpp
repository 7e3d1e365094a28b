/*
 * Computes the dates and texts of a month grid without holding any state. Incoming instants are
 * first turned into an Amsterdam calendar day, the arithmetic is done on days, and the results go
 * back to instants through that day's midnight. That keeps the grid, the comparisons and the title
 * in agreement about which day or month an instant belongs to.
 */
#include "UI/CalendarGridModel.hpp"

#include "Support/Calendar.hpp"

namespace brevanto::ui {

using namespace std::chrono;

std::vector<CalendarGridModel::Week> CalendarGridModel::weeks(TimePoint displayedMonth) {
    const CalendarDay shown = amsterdamDay(displayedMonth);
    const CalendarDay first{shown.year(), shown.month(), day(1)};
    // Monday is 0: the days of the previous month before the 1st.
    const unsigned lead = (weekday(sys_days(first)).c_encoding() + 6) % 7;
    // A 1st on Wednesday (encoded 3) gives a lead of 2, one on Sunday (0) a lead of 6, and one on
    // Monday 0, so the grid then starts on the 1st itself.
    const CalendarDay start = addDays(first, -static_cast<int>(lead));

    std::vector<Week> rows(6);
    // Midnight is looked up for each day, since adding 24 hours would drift where a clock change
    // makes a day 23 or 25 hours long.
    for (int i = 0; i < 42; ++i) rows[i / 7][i % 7] = startOfAmsterdamDay(addDays(start, i));
    return rows;
}

TimePoint CalendarGridModel::shiftMonth(TimePoint displayedMonth, int months) {
    const CalendarDay from = amsterdamDay(displayedMonth);
    const auto timeOfDay = displayedMonth - startOfAmsterdamDay(from);
    return startOfAmsterdamDay(addMonthsClamped(from, months)) + timeOfDay;
}

// In winter 23:30 UTC on the 1st and 10:00 UTC on the 2nd are the same day here.
bool CalendarGridModel::sameDay(TimePoint a, TimePoint b) { return amsterdamDay(a) == amsterdamDay(b); }

bool CalendarGridModel::sameMonth(TimePoint a, TimePoint b) {
    const CalendarDay da = amsterdamDay(a), db = amsterdamDay(b);
    return da.year() == db.year() && da.month() == db.month();
}

QString CalendarGridModel::monthTitle(TimePoint displayedMonth, const QLocale& locale) {
    // The title follows the grid's Amsterdam calendar, so a moment near a
    // month boundary names the month the grid shows.
    const CalendarDay shown = amsterdamDay(displayedMonth);
    const QString title = locale.standaloneMonthName(static_cast<int>(static_cast<unsigned>(shown.month())),
                                                     QLocale::LongFormat) +
                          QLatin1Char(' ') +
                          QStringLiteral("%1").arg(static_cast<int>(shown.year()), 4, 10, QLatin1Char('0'));
    QString out;
    out.reserve(title.size());
    // Only the first letter after a space, or at the start, is raised; digits pass through
    // unchanged.
    bool wordStart = true;
    for (qsizetype i = 0; i < title.size(); ++i) {
        const QChar c = title.at(i);
        if (wordStart && c.isLetter()) {
            // A surrogate pair is upper-cased as one character.
            const qsizetype len = (c.isHighSurrogate() && i + 1 < title.size()) ? 2 : 1;
            out += locale.toUpper(title.mid(i, len));
            i += len - 1;
            wordStart = false;
            continue;
        }
        out += c;
        wordStart = c.isSpace();
    }
    return out;
}

QStringList CalendarGridModel::weekdaySymbols(const QLocale& locale) {
    QStringList symbols;
    // Qt numbers days from 1 for Monday to 7 for Sunday, matching the grid's columns whatever
    // first weekday the locale prefers.
    for (int day = 1; day <= 7; ++day) symbols << locale.standaloneDayName(day, QLocale::NarrowFormat);
    return symbols;
}

}  // namespace brevanto::ui
