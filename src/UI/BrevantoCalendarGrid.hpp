#pragma once
// The month calendar of the date field: previous and next buttons round the
// month title, the weekday initials from Monday, and six weeks of days. All
// days are Amsterdam days; a clicked day is written as its 00:00 there.
#include <QLocale>
#include <QWidget>

#include <optional>

#include "Support/Clock.hpp"
#include "UI/CalendarGridModel.hpp"

namespace brevanto::ui {

class BrevantoCalendarGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCell = 36;
    static constexpr int kGap = 2;
    static constexpr int kRowWidth = 7 * kCell + 6 * kGap;  // 264
    static constexpr int kWeekdayWidth = 7 * kCell;         // 252
    static constexpr int kHeaderHeight = 24;
    static constexpr int kWeekdayHeight = 16;
    static constexpr int kSpacing = 8;

    // The grid opens on the month of `selected`; `clock` tells today.
    BrevantoCalendarGrid(TimePoint selected, const QLocale& locale, const Clock& clock, QWidget* parent = nullptr);

    TimePoint selected() const { return selected_; }
    void setSelected(TimePoint selected);
    TimePoint displayedMonth() const { return displayedMonth_; }
    void shiftMonth(int months);

    QString monthTitle() const { return CalendarGridModel::monthTitle(displayedMonth_, locale_); }
    std::vector<CalendarGridModel::Week> weeks() const { return CalendarGridModel::weeks(displayedMonth_); }

    // Geometry, in the grid's own coordinates.
    QRect dayCellRect(int row, int column) const;
    QRect weekdayRect(int column) const;
    QRect previousButtonRect() const;
    QRect nextButtonRect() const;
    // Clicks a day as the user would (tests, keyboard).
    void pick(TimePoint day);
    // The day the keyboard is on: the arrows move it a day or a week,
    // Page Up and Page Down a month, Home and End to the week's ends;
    // Return or Space picks it. The shown month follows it.
    TimePoint keyboardDay() const { return keyboardDay_; }
    // Days before this one's Amsterdam day are shown dimmed and cannot be
    // picked, by mouse or keyboard (none: every day can).
    void setEarliestDay(std::optional<TimePoint> earliest);
    bool isPickable(TimePoint day) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The written day, then the pick itself.
    void selectedChanged(brevanto::TimePoint day);
    void picked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int left() const { return (width() - kRowWidth) / 2; }
    int daysTop() const { return kHeaderHeight + kSpacing + kWeekdayHeight + kSpacing; }

    void moveKeyboardDay(TimePoint day);
    void describeKeyboardDay();

    TimePoint selected_;
    TimePoint keyboardDay_;
    TimePoint displayedMonth_;
    QLocale locale_;
    const Clock& clock_;
    QPoint pressAt_{-1, -1};
    std::optional<TimePoint> earliest_;
};

}  // namespace brevanto::ui
