// What is computed from the clock follows it: the minute tick of the
// environment's clock (moved here, never waited for) moves the invoice
// window's next action past the due date, the invoice list's overdue badges
// into a new day, and has the dashboard ask for the greeting of the new part
// of the day; a screen that comes back after a while refreshes.
#include <QSignalSpy>

#include "App/MinuteTick.hpp"
#include "Reachable/ReachableFixture.hpp"
#include "Screens/Invoices/InvoiceDetailWindow.hpp"
#include "Support/Clock.hpp"

namespace brevanto::testing {
namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;

// Amsterdam wall-clock time on 17 December 2026 (UTC+1).
TimePoint amsterdamAt(int hour, int minute) {
    return std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + hours(hour - 1) + minutes(minute);
}

TEST(MinuteTickTest, SaysWhenTheMinuteThePartOfTheDayAndTheDayChange) {
    ManualClock clock(amsterdamAt(17, 59) + std::chrono::seconds(30));
    MinuteTick tick(clock, std::chrono::milliseconds(50));
    QSignalSpy minute(&tick, &MinuteTick::minuteChanged);
    QSignalSpy part(&tick, &MinuteTick::partOfDayChanged);
    QSignalSpy day(&tick, &MinuteTick::dayChanged);
    EXPECT_EQ(MinuteTick::partOfDay(clock.now()), MinuteTick::PartOfDay::afternoon);

    tick.check();  // the same minute: nothing
    EXPECT_EQ(minute.count(), 0);
    clock.advance(std::chrono::seconds(31));  // 18:00:01 in Amsterdam
    ASSERT_TRUE(minute.wait(2000));
    EXPECT_EQ(part.count(), 1);
    EXPECT_EQ(day.count(), 0);
    EXPECT_EQ(MinuteTick::partOfDay(clock.now()), MinuteTick::PartOfDay::evening);

    clock.set(amsterdamAt(23, 59));
    tick.check();
    EXPECT_EQ(day.count(), 0) << "still 17 December in Amsterdam";
    clock.set(amsterdamAt(24, 0));  // midnight in Amsterdam, 23:00 UTC
    ASSERT_TRUE(day.wait(2000));
    EXPECT_EQ(part.count(), 2);  // evening into night

    // A clock set back (a corrected time) is a change as well.
    clock.set(amsterdamAt(9, 0));
    ASSERT_TRUE(day.wait(2000));
    EXPECT_EQ(MinuteTick::partOfDay(clock.now()), MinuteTick::PartOfDay::morning);
}

TEST(MinuteTickTest, AScreenShownAgainAfterAWhileRefreshes) {
    ManualClock clock(amsterdamAt(10, 0));
    MinuteTick tick(clock);
    QWidget screen;
    int refreshed = 0;
    refreshWhenShownAgain(&screen, tick, kShownAgainRefreshAfter, [&] { ++refreshed; });
    screen.show();
    EXPECT_EQ(refreshed, 0) << "the first showing loads by itself";
    screen.hide();
    clock.advance(minutes(1));
    screen.show();
    EXPECT_EQ(refreshed, 0) << "back within a minute: what it shows is fresh";
    screen.hide();
    clock.advance(kShownAgainRefreshAfter);
    screen.show();
    EXPECT_EQ(refreshed, 1);
}

class LiveTimeTest : public ReachableTest {
protected:
    void prepare(ClientSetup& setup) override { setup.dependencies.clock = &clock; }

    QString rowText(QAbstractItemView* view, const QString& number) {
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row) {
            const QString text = model->data(model->index(row, 0), Qt::AccessibleTextRole).toString();
            if (text.contains(number)) return text;
        }
        return {};
    }

    ManualClock clock{seedDayClock().now()};  // the seed's day, then moved by hand
};

TEST_F(LiveTimeTest, NextActionsBadgesAndGreetingFollowTheClock) {
    const QString number = QString::fromStdString(seed.openInvoiceNumber);

    // The invoice window of the newest open invoice: not yet due, so no reminder.
    client->shell().openInvoiceWindow(InvoiceWindowID{seed.openInvoiceId});
    QWidget* invoiceWindow = client->shell().invoiceWindow(seed.openInvoiceId);
    ASSERT_NE(invoiceWindow, nullptr);
    auto* detail = invoiceWindow->findChild<InvoiceDetailWindow*>();
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(waitFor([&] { return !detail->toolbarTitles().isEmpty(); }));
    ASSERT_FALSE(detail->toolbarTitles().contains(QStringLiteral("Stuur 1e herinnering")))
        << detail->toolbarTitles().join(QStringLiteral(", ")).toStdString();

    // The invoice list beside it shows the invoice as not overdue.
    QWidget* list = openSidebarItem(SidebarItem::facturen);
    ASSERT_NE(list, nullptr);
    auto* view = list->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return !rowText(view, number).isEmpty(); }));
    ASSERT_FALSE(rowText(view, number).contains(QStringLiteral("Verlopen"))) << rowText(view, number).toStdString();

    // Four months later (nothing else changed): past the due date.
    clock.advance(days(120));
    EXPECT_TRUE(waitFor([&] { return detail->toolbarTitles().contains(QStringLiteral("Stuur 1e herinnering")); }, 5s))
        << detail->toolbarTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(waitFor([&] { return rowText(view, number).contains(QStringLiteral("Verlopen")); }, 5s))
        << rowText(view, number).toStdString();
    invoiceWindow->close();

    // The dashboard asks for the briefing (its greeting) again at the next part of the day.
    QWidget* dashboard = openSidebarItem(SidebarItem::dashboard);
    ASSERT_NE(dashboard, nullptr);
    const std::string briefing = "/api/native/v1/dashboard/briefing";
    ASSERT_TRUE(waitFor([&] { return server.count("GET", briefing) >= 1; }));
    QTest::qWait(300);
    const auto asked = server.count("GET", briefing);
    clock.advance(hours(6));
    EXPECT_TRUE(waitFor([&] { return server.count("GET", briefing) > asked; }, 5s));
}

TEST_F(LiveTimeTest, AWindowShownAgainAfterAWhileAsksForItsSummariesAgain) {
    QWidget* dashboard = openSidebarItem(SidebarItem::dashboard);
    ASSERT_NE(dashboard, nullptr);
    const std::string summary = "/api/native/v1/dashboard/summary";
    ASSERT_TRUE(waitFor([&] { return server.count("GET", summary) >= 1; }));
    QTest::qWait(300);
    const auto asked = server.count("GET", summary);

    // Minimised (hidden) and restored after a while: asked again.
    window()->hide();
    clock.advance(kShownAgainRefreshAfter + minutes(1));
    window()->show();
    EXPECT_TRUE(waitFor([&] { return server.count("GET", summary) > asked; }, 5s));
}

}  // namespace
}  // namespace brevanto::testing
