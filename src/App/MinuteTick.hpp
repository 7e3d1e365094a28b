#pragma once
// The minute tick of the one clock: everything a screen computes from the
// time (next actions past a due date, relative times, the greeting of the
// part of the day, overdue badges after midnight) follows it instead of a
// timer of its own. It says when the clock's minute, Amsterdam day or part
// of the day changed, also when the clock jumped (a resumed laptop, a moved
// test clock): it looks at the clock at every minute boundary and at least
// every `recheck`.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "Support/Calendar.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class MinuteTick : public QObject {
    Q_OBJECT
public:
    // The parts of an Amsterdam day, by the hour: night 0-6, morning 6-12,
    // afternoon 12-18, evening 18-24.
    enum class PartOfDay { night, morning, afternoon, evening };
    static PartOfDay partOfDay(TimePoint moment);

    explicit MinuteTick(const Clock& clock, std::chrono::milliseconds recheck = std::chrono::seconds(2),
                        QObject* parent = nullptr);

    TimePoint now() const { return clock_.now(); }
    // Looks at the clock now (the timer does this by itself).
    void check();

signals:
    void minuteChanged();
    void dayChanged();
    void partOfDayChanged();

private:
    void schedule();

    const Clock& clock_;
    std::chrono::milliseconds recheck_;
    QTimer timer_;
    std::chrono::sys_time<std::chrono::minutes> minute_;
    CalendarDay day_;
    PartOfDay part_;
};

// How long a screen is away before it asks for its data again when it returns.
inline constexpr std::chrono::minutes kShownAgainRefreshAfter{5};

// Calls `refresh` when `screen` is shown again after it was hidden for at
// least `after` (by the tick's clock): a window restored, a stack popped back
// to it, a sidebar item chosen again. Lives as long as the screen.
void refreshWhenShownAgain(QObject* screen, const MinuteTick& tick, std::chrono::minutes after,
                           std::function<void()> refresh);

}  // namespace brevanto
