/*
 * Paints a month of days and turns mouse clicks and keys into a picked day. It keeps three
 * separate points in time: the selected day, the day the keyboard is on and the month shown, and
 * each can move without the others. Painting and hit testing share the same rectangle functions
 * and the same weeks(), so a click lands on the day that was drawn there. Mouse and keyboard both
 * end in pick(), which refuses days before the earliest one and otherwise stores the day and then
 * signals it.
 */
#include "UI/BrevantoCalendarGrid.hpp"

#include <QDate>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <chrono>
#include <QPainter>

#include "Support/Calendar.hpp"
#include "UI/BrevantoIcon.hpp"
#include "UI/BrevantoTokens.hpp"
#include "UI/Theme.hpp"

namespace brevanto::ui {

namespace Colors = BrevantoTokens::Colors;
using Style = BrevantoTokens::Typography::Style;

// All three points in time start at `selected`. The clock is kept by reference, so it must outlive
// the grid.
BrevantoCalendarGrid::BrevantoCalendarGrid(TimePoint selected, const QLocale& locale, const Clock& clock,
                                           QWidget* parent)
    : QWidget(parent), selected_(selected), keyboardDay_(selected), displayedMonth_(selected), locale_(locale),
      clock_(clock) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Kalender"));
    describeKeyboardDay();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
}

// Always six weeks high, so the size stays the same from month to month: 264 wide and 56 + 216 +
// 10 = 282 high.
QSize BrevantoCalendarGrid::sizeHint() const { return {kRowWidth, daysTop() + 6 * kCell + 5 * kGap}; }

// Sets the day from outside: no signal is sent and earliest_ is not consulted.
void BrevantoCalendarGrid::setSelected(TimePoint selected) {
    selected_ = selected;
    keyboardDay_ = selected;
    describeKeyboardDay();
    update();
}

// Moves without checking isPickable(), so the keyboard can pass over dimmed days. The month turns
// just when the day falls outside it, which also brings the view back after the chevrons have
// moved it away.
void BrevantoCalendarGrid::moveKeyboardDay(TimePoint day) {
    keyboardDay_ = day;
    if (!CalendarGridModel::sameMonth(day, displayedMonth_)) displayedMonth_ = day;
    describeKeyboardDay();
    update();
}

// Screen readers hear the day the keyboard is on.
void BrevantoCalendarGrid::describeKeyboardDay() {
    const auto day = amsterdamDay(keyboardDay_);
    const QDate date(int(day.year()), int(unsigned(day.month())), int(unsigned(day.day())));
    setAccessibleDescription(locale_.toString(date, QStringLiteral("d MMMM yyyy")));
}

void BrevantoCalendarGrid::keyPressEvent(QKeyEvent* event) {
    using namespace std::chrono;
    // Steps are counted in calendar days and turned back into a time at the end. Adding 24 hours
    // would go wrong when the clocks change, as Amsterdam then has a day of 23 or 25 hours.
    const CalendarDay on = amsterdamDay(keyboardDay_);
    const auto byDays = [&](int count) { return startOfAmsterdamDay(CalendarDay{sys_days(on) + days(count)}); };
    // A month on, on the same day where the month has it, else on its last.
    const auto byMonths = [&](int count) {
        // year_month carries over the year, so a month after December is January of the next. From
        // 31 January, Page Down gives 28 or 29 February; a second one gives the same number in
        // March, since the 31 is not remembered.
        const year_month month = year_month(on.year(), on.month()) + months(count);
        const auto last = year_month_day_last(month.year(), month_day_last(month.month())).day();
        return startOfAmsterdamDay(CalendarDay{month.year(), month.month(), std::min(on.day(), last)});
    };
    // ISO counts Monday as 1 and Sunday as 7. On a Wednesday this is 2, so Home goes back 2 days
    // and End goes on 4.
    const int fromMonday = int(std::chrono::weekday(sys_days(on)).iso_encoding()) - 1;
    switch (event->key()) {
    case Qt::Key_Left: moveKeyboardDay(byDays(layoutDirection() == Qt::RightToLeft ? 1 : -1)); break;
    case Qt::Key_Right: moveKeyboardDay(byDays(layoutDirection() == Qt::RightToLeft ? -1 : 1)); break;
    case Qt::Key_Up: moveKeyboardDay(byDays(-7)); break;
    case Qt::Key_Down: moveKeyboardDay(byDays(7)); break;
    case Qt::Key_PageUp: moveKeyboardDay(byMonths(event->modifiers() & Qt::ShiftModifier ? -12 : -1)); break;
    case Qt::Key_PageDown: moveKeyboardDay(byMonths(event->modifiers() & Qt::ShiftModifier ? 12 : 1)); break;
    case Qt::Key_Home: moveKeyboardDay(byDays(-fromMonday)); break;
    case Qt::Key_End: moveKeyboardDay(byDays(6 - fromMonday)); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: pick(keyboardDay_); break;
    default: QWidget::keyPressEvent(event); return;  // Escape and the rest go to the popover
    }
    // The default branch has returned already, so this covers the keys handled above, including a
    // Return on a day that pick() refuses.
    event->accept();
}

// The keyboard ring is painted while the grid has focus, so gaining or losing focus needs a
// repaint.
void BrevantoCalendarGrid::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void BrevantoCalendarGrid::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

// Turns the page only; the selected day and the keyboard's day stay where they are.
void BrevantoCalendarGrid::shiftMonth(int months) {
    displayedMonth_ = CalendarGridModel::shiftMonth(displayedMonth_, months);
    update();
}

// Cells lie 38 pixels apart: row 2, column 3 starts at x = 114 and y = 56 + 76 = 132. The 2 pixel
// gaps belong to no cell, so a click there picks nothing.
QRect BrevantoCalendarGrid::dayCellRect(int row, int column) const {
    return {left() + column * (kCell + kGap), daysTop() + row * (kCell + kGap), kCell, kCell};
}

QRect BrevantoCalendarGrid::weekdayRect(int column) const {
    // The weekday row is 12 pixels narrower than the day rows, both centred.
    const int rowLeft = (width() - kWeekdayWidth) / 2;
    // Initials are 36 apart and days 38, so just the middle column lines up exactly: 6 + 3 * 36 =
    // 3 * 38 = 114. The outer columns are off by 6 pixels, towards the middle.
    return {rowLeft + column * kCell, kHeaderHeight + kSpacing, kCell, kWeekdayHeight};
}

QRect BrevantoCalendarGrid::previousButtonRect() const {
    const int headerLeft = (width() - kWeekdayWidth) / 2;
    return {headerLeft, 0, kHeaderHeight, kHeaderHeight};
}

QRect BrevantoCalendarGrid::nextButtonRect() const {
    const int headerLeft = (width() - kWeekdayWidth) / 2;
    return {headerLeft + kWeekdayWidth - kHeaderHeight, 0, kHeaderHeight, kHeaderHeight};
}

void BrevantoCalendarGrid::setEarliestDay(std::optional<TimePoint> earliest) {
    earliest_ = earliest;
    update();
}

// Compares calendar days, not times: with an earliest time of 15:00, that day's own 00:00 can
// still be picked.
bool BrevantoCalendarGrid::isPickable(TimePoint day) const {
    return !earliest_ || amsterdamDay(day) >= amsterdamDay(*earliest_);
}

// The state is updated before the signals, so a slot that reads selected() gets the new day.
// Picking the day already selected signals again.
void BrevantoCalendarGrid::pick(TimePoint day) {
    if (!isPickable(day)) return;
    selected_ = day;
    keyboardDay_ = day;
    describeKeyboardDay();
    update();
    emit selectedChanged(day);
    emit picked();
}

void BrevantoCalendarGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // Header: chevrons at 13 pixels round the month title.
    const QColor fg = Colors::fg.color();
    auto chevron = [&](const QRect& r, BrevantoIcon icon) {
        paintBrevantoIcon(p, QRectF(r.center().x() - 6.0, r.center().y() - 6.0, 13, 13), icon, fg);
    };
    chevron(previousButtonRect(), BrevantoIcon::chevronLeft);
    chevron(nextButtonRect(), BrevantoIcon::chevronRight);
    p.setFont(BrevantoTokens::Typography::font(Style::cardTitle));
    p.setPen(fg);
    // QRect::right() is the last pixel inside, hence the + 1. With the buttons at 6 to 29 and from
    // 234, the title runs from 38 for 188 pixels, leaving 8 free on each side.
    const QRect titleRect(previousButtonRect().right() + 1 + 8, 0,
                          nextButtonRect().left() - previousButtonRect().right() - 1 - 16, kHeaderHeight);
    p.drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine,
               p.fontMetrics().elidedText(monthTitle(), Qt::ElideRight, titleRect.width()));

    // Weekday initials.
    p.setFont(BrevantoTokens::Typography::font(Style::labelSm));
    p.setPen(Colors::fgSubtle.color());
    const QStringList symbols = CalendarGridModel::weekdaySymbols(locale_);
    for (int i = 0; i < symbols.size() && i < 7; ++i) p.drawText(weekdayRect(i), Qt::AlignCenter, symbols.at(i));

    // Days.
    p.setFont(BrevantoTokens::Typography::font(Style::bodySm));
    // Read once, so that all cells are compared with the same moment.
    const TimePoint now = clock_.now();
    const auto rows = weeks();
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int c = 0; c < 7; ++c) {
            const TimePoint day = rows[r][c];
            const bool inMonth = CalendarGridModel::sameMonth(day, displayedMonth_);
            const bool isSelected = CalendarGridModel::sameDay(day, selected_);
            const bool isToday = CalendarGridModel::sameDay(day, now);
            const QRectF cell(dayCellRect(r, c));
            // Selection wins over today: a selected today gets the fill without the thin ring.
            if (isSelected) {
                p.setPen(Qt::NoPen);
                p.setBrush(Colors::accent.color());
                p.drawEllipse(cell);
            } else if (isToday) {
                p.setPen(QPen(Colors::borderStrong.color(), 1));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(cell.adjusted(0.5, 0.5, -0.5, -0.5));
            }
            // Tested apart from the branches above, because the keyboard's day is often the
            // selected one and its ring must then lie over the fill.
            if (hasFocus() && CalendarGridModel::sameDay(day, keyboardDay_)) {
                // The keyboard's day: a ring in the text colour, outside the selection's fill.
                p.setPen(QPen(fg, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(cell.adjusted(1, 1, -1, -1));
            }
            QColor ink = isSelected ? Colors::accentInk.color() : inMonth ? fg : Colors::fgSubtle.color();
            // Comes last so that it overrides the other inks, even that of a selected day.
            if (!isPickable(day)) {
                ink = Colors::fgSubtle.color();
                ink.setAlphaF(0.45f);
            }
            p.setPen(ink);
            p.drawText(cell, Qt::AlignCenter,
                       QString::number(unsigned(amsterdamDay(day).day())));
        }
    }
}

void BrevantoCalendarGrid::mousePressEvent(QMouseEvent* event) {
    // (-1, -1) lies in no target, so a press of another button cancels a left press under way.
    pressAt_ = event->button() == Qt::LeftButton ? event->position().toPoint() : QPoint(-1, -1);
}

void BrevantoCalendarGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const QPoint from = pressAt_;
    // Cleared before acting, so one press serves for one click at most.
    pressAt_ = {-1, -1};
    // A click is a press and a release on the same target.
    auto within = [&](const QRect& r) { return r.contains(at) && r.contains(from); };
    if (within(previousButtonRect())) return shiftMonth(-1);
    if (within(nextButtonRect())) return shiftMonth(1);
    const auto rows = weeks();
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < 7; ++c)
            if (within(dayCellRect(r, c))) return pick(rows[r][c]);
}

}  // namespace brevanto::ui
