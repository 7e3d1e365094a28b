// The days-off section's widgets against the stand-in server: the grouped
// list with its type and count, the holidays as switches, adding a day and
// removing a group through the worker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QToolButton>
#include <mutex>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Schedules/DaysOffSection.hpp"
#include "UI/BrevantoButton.hpp"
#include "UI/ControlSupport.hpp"
#include "UI/SettingsChoiceRows.hpp"
#include "UI/support/ScreenTest.hpp"
#include "support/StandInServer.hpp"
#include "UI/BrevantoDateField.hpp"
#include "support/Waiting.hpp"

namespace brevanto::testing {
namespace {

constexpr const char* kSectionDevice = "3b2d4f6a-8c9e-4a1b-9d2c-5e6f7a8b9c0d";
constexpr const char* kSectionPath = "/api/native/v1/schedules/s-1/days-off";

// The setup shared by the tests: a client with valid tokens, a fixed clock and a server that
// starts with two days off. The routes keep a pointer to this object and use its members, so the
// order in which the members are declared matters.
class DaysOffSectionTest : public ui::test::ScreenTest {
protected:
    // Taken by each route before it reads or changes the stored days or the next id.
    std::mutex mutex;
    nlohmann::json stored = nlohmann::json::array();
    int nextId = 10;
    // Fixed at 09:00 on 15 May 2026 in Amsterdam, so results do not depend on the day the tests
    // run.
    ManualClock clock{startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::May, std::chrono::day{15}}) +
                      std::chrono::hours(9)};
    // After what its routes read, so that it stops (and a request still
    // arriving from a section's worker ends) before they go.
    StandInServer server;
    std::shared_ptr<SyncAPIClient> client;

    void SetUp() override {
        ScreenTest::SetUp();
        auto store = std::make_shared<InMemoryTokenStore>();
        // Issued for the same device id that the client is given below.
        const auto tokens = server.issueTokens("org-1", kSectionDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kSectionDevice, std::make_shared<CurlHTTPTransport>());
        // Filled before the routes exist, so no lock is needed. The two days are adjacent and of
        // one type, which makes them a single group in the section.
        for (const char* date : {"2026-07-06", "2026-07-07"})
            stored.push_back({{"id", std::string("v-") + date}, {"scheduleId", "s-1"}, {"date", date}, {"type", "vakantie"},
                              {"createdAt", "2026-01-01T00:00:00Z"}});
        server.route("GET", kSectionPath, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return StandInReply::json(200, {{"daysOff", stored}});
        });
        server.route("POST", kSectionPath, [this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            const auto body = request.json();
            // Added days get ids from "d-10" upwards, apart from the "v-" ids of the first two.
            // The date is cut to its first ten characters, so a full timestamp is stored as its
            // plain day; a body without "date" or "type" makes at() throw.
            nlohmann::json day{{"id", "d-" + std::to_string(nextId++)}, {"scheduleId", "s-1"},
                               {"date", body.at("date").get<std::string>().substr(0, 10)}, {"type", body.at("type")},
                               {"createdAt", "2026-01-01T00:00:00Z"}};
            stored.push_back(day);
            return StandInReply::json(201, {{"dayOff", day}});
        });
        // Only the two days stored at the start get a removal route; a day added by a test has
        // none.
        for (const char* id : {"v-2026-07-06", "v-2026-07-07"})
            server.route("DELETE", std::string(kSectionPath) + "/" + id, [this, id = std::string(id)](const RecordedRequest&) {
                std::lock_guard lock(mutex);
                for (auto it = stored.begin(); it != stored.end(); ++it)
                    if ((*it)["id"] == id) {
                        // Erasing invalidates the iterator, so the loop has to stop right here.
                        stored.erase(it);
                        break;
                    }
                // Also the answer when the id was no longer in the list.
                return StandInReply::json(200, nlohmann::json::object());
            });
    }

    // The count is the total since the spy was made, not the number still to come: 1 is the
    // opening read, 2 the first add or removal. Gives false when the wait runs out, which callers
    // turn into a failed test.
    static bool waitFor(QSignalSpy& spy, int count) {
        if (!waitUntil([&] { return spy.count() >= count; })) return false;
        settle();
        return true;
    }
    static QStringList texts(QWidget& widget) {
        QStringList out;
        // isVisibleTo leaves out labels that are hidden within the widget, such as an error line
        // that is not showing, and does not require the widget itself to be on screen.
        for (auto* label : widget.findChildren<QLabel*>())
            if (label->isVisibleTo(&widget)) out << label->text();
        return out;
    }
};

TEST_F(DaysOffSectionTest, TheDatesFollowTheOrganisationsNotation) {
    DaysOffSection section(client, "s-1", nullptr, clock);
    auto* from = section.findChild<ui::BrevantoDateField*>(QStringLiteral("daysOff.from"));
    auto* to = section.findChild<ui::BrevantoDateField*>(QStringLiteral("daysOff.to"));
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    // Dutch is the notation until another one is set.
    EXPECT_EQ(from->gridLocale().name(), QStringLiteral("nl_NL"));
    section.setDateFormat(QStringLiteral("en-us"));
    // On 9 March day and month differ, so a swapped order would show: the American text has to
    // start with 03.
    from->setDate(startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::March, std::chrono::day{9}}));
    for (auto* field : {from, to}) EXPECT_EQ(field->gridLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(from->valueText(), QStringLiteral("03/09/2026"));
}

// The list's rows and the holiday switches write their dates as the
// organisation does, before and after the notation is known.
TEST_F(DaysOffSectionTest, TheListAndTheHolidaysFollowTheOrganisationsNotation) {
    NLHolidays::Options options;
    options.baseURL = server.baseURL() + "/";
    options.allowLoopbackHTTP = true;
    NLHolidays holidays(options);
    DaysOffSection section(client, "s-1", &holidays, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    ASSERT_TRUE(waitFor(finished, 1));
    // Without holidays there would be no switch labels to check in the loop below.
    ASSERT_FALSE(section.state().holidays().empty());
    const auto holidayLabels = [&] {
        QStringList out;
        for (auto* row : section.findChildren<ui::SettingsToggleRow*>(QStringLiteral("daysOff.holiday")))
            out << row->label()->text();
        return out;
    };
    // Checked before any notation is set: day first, with dashes.
    EXPECT_TRUE(texts(section).contains(QStringLiteral("06-07-2026 \u2014 07-07-2026")))
        << texts(section).join(QStringLiteral(" | ")).toStdString();
    struct Case {
        const char* format;
        QString range;
        QString kingsDay;
    };
    // 6 July tells the orders apart, as 07/06 against 06-07, and 27 April stands for the holidays.
    for (const Case& c : {Case{"en-us", QStringLiteral("07/06/2026 \u2014 07/07/2026"), QStringLiteral("04/27/2026")},
                          Case{"iso", QStringLiteral("2026-07-06 \u2014 2026-07-07"), QStringLiteral("2026-04-27")}}) {
        SCOPED_TRACE(c.format);
        // Changing the notation is not a call, so there is no signal to wait for; letting the
        // widgets settle is enough.
        section.setDateFormat(QString::fromUtf8(c.format));
        settle();
        EXPECT_TRUE(texts(section).contains(c.range)) << texts(section).join(QStringLiteral(" | ")).toStdString();
        const QStringList labels = holidayLabels();
        // Only the end of the label is compared, because the date comes last in it.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const QString& l) { return l.endsWith(c.kingsDay); }))
            << labels.join(QStringLiteral(" | ")).toStdString();
    }
    grab(section, "schedule-days-off-iso");
}

TEST_F(DaysOffSectionTest, ListsAddsAndRemovesDaysOff) {
    NLHolidays::Options options;
    options.baseURL = server.baseURL() + "/";
    options.allowLoopbackHTTP = true;
    NLHolidays holidays(options);
    DaysOffSection section(client, "s-1", &holidays, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    ASSERT_TRUE(waitFor(finished, 1));
    ASSERT_EQ(section.state().groups().size(), 1u);
    QStringList shown = texts(section);
    EXPECT_TRUE(shown.contains(QStringLiteral("Vakantie")));
    // The list holds whole label texts, so this needs a label that reads exactly "2"; a 2 inside a
    // date does not count.
    EXPECT_TRUE(shown.contains(QStringLiteral("2"))) << "two days in the period";
    EXPECT_TRUE(shown.contains(DaysOffSection::rangeText(section.state().groups()[0])));
    EXPECT_TRUE(DaysOffSection::rangeText(section.state().groups()[0]).contains(QStringLiteral(" \u2014 ")));
    const auto switches = section.findChildren<ui::SettingsToggleRow*>(QStringLiteral("daysOff.holiday"));
    // One switch for each holiday in the state, no more and no fewer.
    EXPECT_EQ(switches.size(), static_cast<qsizetype>(section.state().holidays().size()));
    EXPECT_FALSE(switches.isEmpty());
    grab(section, "schedule-days-off");

    // "Toevoegen" waits for a "Van" date; asked without one, the section says so.
    auto* add = section.findChild<ui::BrevantoButton*>(QStringLiteral("daysOff.add"));
    EXPECT_FALSE(add->isEnabled());
    // Called directly because the disabled button would ignore a click.
    section.addRange();
    EXPECT_TRUE(texts(section).contains(QString::fromUtf8(DaysOff::kNoDate)));
    EXPECT_EQ(server.count("POST", kSectionPath), 0u);
    // With one day, one request and a new row.
    const auto day = startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::September, std::chrono::day{1}});
    // Without an end date the range is the single day 1 September.
    section.setRange(day, std::nullopt);
    EXPECT_TRUE(add->isEnabled());
    add->click();
    // Looked at straight after the click, before waiting for the reply: the old message goes when
    // the add starts, not when it succeeds.
    EXPECT_FALSE(texts(section).contains(QString::fromUtf8(DaysOff::kNoDate))) << "an add starts without an error";
    ASSERT_TRUE(waitFor(finished, 2));
    EXPECT_EQ(server.count("POST", kSectionPath), 1u);
    // September does not touch the July period, so it forms a group of its own.
    EXPECT_EQ(section.state().groups().size(), 2u);
    EXPECT_FALSE(add->isEnabled()) << "the range went out and was cleared";

    auto removes = section.findChildren<QToolButton*>(QStringLiteral("daysOff.remove"));
    ASSERT_FALSE(removes.isEmpty());
    // The first button belongs to the July group. Its two days take a DELETE each, yet the whole
    // removal ends in one callFinished, the third.
    removes[0]->click();
    EXPECT_TRUE(section.isBusy());
    ASSERT_TRUE(waitFor(finished, 3));
    EXPECT_EQ(server.count("DELETE", std::string(kSectionPath) + "/v-2026-07-06"), 1u);
    EXPECT_EQ(server.count("DELETE", std::string(kSectionPath) + "/v-2026-07-07"), 1u);
    EXPECT_EQ(section.state().groups().size(), 1u);
}

TEST_F(DaysOffSectionTest, ACallKeepsTheFormAndTheRowsThatStayedWithTheirFocus) {
    NLHolidays::Options options;
    options.baseURL = server.baseURL() + "/";
    options.allowLoopbackHTTP = true;
    NLHolidays holidays(options);
    DaysOffSection section(client, "s-1", &holidays, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    ASSERT_TRUE(waitFor(finished, 1));
    // A QPointer turns null when its widget is destroyed. That tells a kept widget from a rebuilt
    // one with the same name, which a new findChild could not do.
    QPointer<QWidget> from(section.findChild<QWidget*>(QStringLiteral("daysOff.from")));
    const auto switches = section.findChildren<ui::SettingsToggleRow*>(QStringLiteral("daysOff.holiday"));
    ASSERT_GE(switches.size(), 2);
    QPointer<ui::SettingsToggleRow> first(switches[0]);
    from->setFocus(Qt::TabFocusReason);
    // The focus has to be there to begin with, or the same check after the add would prove
    // nothing.
    ASSERT_EQ(QApplication::focusWidget(), from.data());

    // A new day off: the list gets a row, the form and the holidays stay as they were.
    section.setRange(startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::September, std::chrono::day{1}}),
                     std::nullopt);
    section.addRange();
    ASSERT_TRUE(waitFor(finished, 2));
    ASSERT_EQ(section.state().groups().size(), 2u);
    EXPECT_TRUE(from) << "the form was torn down";
    EXPECT_TRUE(first) << "the holidays were torn down although they did not change";
    EXPECT_EQ(QApplication::focusWidget(), from.data());
    // The list did change: the new row stands beside the old one while the form kept its widgets.
    EXPECT_EQ(section.findChildren<QWidget*>(QStringLiteral("daysOff.group")).size(), 2);
    EXPECT_FALSE(section.findChild<ui::BrevantoDateField*>(QStringLiteral("daysOff.from"))->date())
        << "the added range is cleared from the form";
}

TEST_F(DaysOffSectionTest, TheFirstReadLeavesTheFormUsable) {
    // Held before the section exists, so that even its very first request gets no answer yet.
    server.hold("GET", kSectionPath);
    DaysOffSection section(client, "s-1", nullptr, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    // The request has arrived and is waiting, so the checks that follow run during the read.
    ASSERT_TRUE(waitUntil([&] { return server.count("GET", kSectionPath) == 1; }));
    // The opening read does not count as busy, unlike a removal, which does in the tests around
    // this one.
    EXPECT_FALSE(section.isBusy());
    auto* add = section.findChild<ui::BrevantoButton*>(QStringLiteral("daysOff.add"));
    section.setRange(startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::September, std::chrono::day{2}}),
                     std::nullopt);
    EXPECT_TRUE(add->isEnabled()) << "the list is still being read";
    server.release("GET", kSectionPath);
    ASSERT_TRUE(waitFor(finished, 1));
    EXPECT_EQ(section.state().groups().size(), 1u);
    // The read fills the list and must not reset the form, even though the date was picked before
    // the reply came.
    EXPECT_TRUE(section.state().rangeFrom) << "the read leaves the picked date";
    for (auto* remove : section.findChildren<QToolButton*>(QStringLiteral("daysOff.remove")))
        EXPECT_TRUE(remove->isEnabled());
}

TEST_F(DaysOffSectionTest, ADatePickedWhileACallRunsStays) {
    DaysOffSection section(client, "s-1", nullptr, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    ASSERT_TRUE(waitFor(finished, 1));
    const auto first = startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::September, std::chrono::day{1}});
    const auto later = startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::October, std::chrono::day{5}});

    // During a removal: the date picked meanwhile survives its end.
    server.hold("DELETE", std::string(kSectionPath) + "/v-2026-07-06");
    section.removeGroup(section.state().groups()[0]);
    ASSERT_TRUE(section.isBusy());
    // Waits until the first of the two deletions is at the server, so the date below is picked
    // while the removal is certainly running.
    ASSERT_TRUE(waitUntil([&] { return server.count("DELETE", std::string(kSectionPath) + "/v-2026-07-06") == 1; }));
    section.setRange(first, std::nullopt);
    server.release("DELETE", std::string(kSectionPath) + "/v-2026-07-06");
    ASSERT_TRUE(waitFor(finished, 2));
    // Both July days are gone, and the date picked meanwhile has not been added to the list, as it
    // was never sent.
    EXPECT_TRUE(section.state().groups().empty());
    EXPECT_EQ(section.state().rangeFrom, first);
    // The state and the visible field are checked apart, since either could be cleared without the
    // other.
    EXPECT_EQ(section.findChild<ui::BrevantoDateField*>(QStringLiteral("daysOff.from"))->date(), first);

    // During an add: the range it sent is cleared, a different one picked meanwhile is not.
    server.hold("POST", kSectionPath);
    // Sends 1 September, the date that survived the removal.
    section.addRange();
    ASSERT_TRUE(waitUntil([&] { return server.count("POST", kSectionPath) == 1; }));
    // The form now differs from what was sent. Finishing the add clears the range it sent, so 5
    // October has to remain.
    section.setRange(later, std::nullopt);
    server.release("POST", kSectionPath);
    ASSERT_TRUE(waitFor(finished, 3));
    // Only the added September day: the July group went with the removal above.
    EXPECT_EQ(section.state().groups().size(), 1u);
    EXPECT_EQ(section.state().rangeFrom, later);
}

TEST_F(DaysOffSectionTest, ARefusalShowsTheServersReason) {
    DaysOffSection section(client, "s-1", nullptr, clock);
    QSignalSpy finished(&section, &DaysOffSection::callFinished);
    section.resize(640, 900);
    section.show();
    ASSERT_TRUE(waitFor(finished, 1));
    // The queued reply answers the next POST in place of the route, so nothing is stored.
    server.enqueue("POST", kSectionPath, StandInReply::json(403, {{"error", "Geen toegang."}}));
    section.setRange(startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::September, std::chrono::day{1}}),
                     std::nullopt);
    section.addRange();
    ASSERT_TRUE(waitFor(finished, 2));
    QStringList shown = texts(section);
    // The expected text comes from the client's own error for a 403, while the 409 further down is
    // expected with the words of its reply.
    EXPECT_TRUE(shown.contains(QString::fromUtf8(SyncAPIClient::APIError::forbidden().what())))
        << shown.join(u'|').toStdString();
    // The server did answer, so advice to check the connection would mislead.
    EXPECT_FALSE(shown.join(u' ').contains(QStringLiteral("Controleer je verbinding")));
    EXPECT_TRUE(section.state().rangeFrom) << "a failed add keeps the dates";

    // A removal the server refuses with its reason shows that reason.
    server.enqueue("DELETE", std::string(kSectionPath) + "/v-2026-07-06",
                   StandInReply::json(409, {{"error", "Deze dag is al gefactureerd."}}));
    // The July group is still there, as the refused add left the list alone. The queued 409 meets
    // the deletion of its first day.
    section.removeGroup(section.state().groups()[0]);
    ASSERT_TRUE(waitFor(finished, 3));
    shown = texts(section);
    EXPECT_TRUE(shown.contains(QStringLiteral("Deze dag is al gefactureerd."))) << shown.join(u'|').toStdString();
}

}  // namespace
}  // namespace brevanto::testing
