// Days off against the stand-in server: the requests of a period with days
// already present, a stop at a failing request, removing a group, and the
// public holidays switched on and off.
#include <gtest/gtest.h>

#include <mutex>

#include "APIClient/CurlHTTPTransport.hpp"
#include "APIClient/SyncAPIClient.hpp"
#include "APIClient/TokenStore.hpp"
#include "Screens/Schedules/DaysOff.hpp"
#include "support/SessionWorkInTests.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

// SetUp issues the tokens for this device id and hands the same id to the client.
constexpr const char* kDaysOffDevice = "3b2d4f6a-8c9e-4a1b-9d2c-5e6f7a8b9c0d";
// The "s-1" in the path must match the schedule id given to DaysOff in SetUp, or the routes below
// are not reached.
constexpr const char* kDaysOffPath = "/api/native/v1/schedules/s-1/days-off";

// Noon keeps the calendar day the same in Amsterdam and in UTC. In September noon is 10:00 UTC,
// while the start of the day is 22:00 UTC on the day before.
TimePoint amsterdamNoon(unsigned month, unsigned day) {
    return startOfAmsterdamDay(CalendarDay{std::chrono::year{2026}, std::chrono::month{month}, std::chrono::day{day}}) +
           std::chrono::hours(12);
}

class DaysOffTest : public ::testing::Test {
protected:
    // Guards `stored` and `nextId`, which the route handlers use while requests come in. seed()
    // takes no lock, so it has to run before a test sends its first request.
    std::mutex mutex;
    // What the server holds: GET answers with the whole array, POST appends to it, and a test may
    // add a DELETE route that erases from it.
    nlohmann::json stored = nlohmann::json::array();
    int nextId = 1;
    std::unique_ptr<DaysOff> daysOff;

    // The token pair is saved before the client is made, so the first request already finds it in
    // the store. The GET and POST routes work for every test until one replaces them.
    void SetUp() override {
        auto store = std::make_shared<InMemoryTokenStore>();
        const auto tokens = server.issueTokens("org-1", kDaysOffDevice);
        store->save(TokenPair{tokens.accessToken, tokens.refreshToken, tokens.expiresIn});
        auto client = std::make_shared<SyncAPIClient>(server.baseURL(), store, kDaysOffDevice, std::make_shared<CurlHTTPTransport>());
        daysOff = std::make_unique<DaysOff>(client, "s-1");
        server.route("GET", kDaysOffPath, [this](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            return StandInReply::json(200, {{"daysOff", stored}});
        });
        server.route("POST", kDaysOffPath, [this](const RecordedRequest& request) {
            std::lock_guard lock(mutex);
            const auto body = request.json();
            // Cutting the date to ten characters turns "2026-09-11T00:00:00Z" into "2026-09-11",
            // the same form that seed() stores.
            nlohmann::json day{{"id", "d-" + std::to_string(nextId++)}, {"scheduleId", "s-1"},
                               {"date", body.at("date").get<std::string>().substr(0, 10)}, {"type", body.at("type")},
                               {"createdAt", "2026-01-01T00:00:00Z"}};
            stored.push_back(day);
            return StandInReply::json(201, {{"dayOff", day}});
        });
    }
    // Puts a day on the server without a request. DaysOff knows nothing of it until load() has
    // read the list.
    void seed(const std::string& id, const std::string& date, const std::string& type = "vakantie") {
        stored.push_back({{"id", id}, {"scheduleId", "s-1"}, {"date", date}, {"type", type}, {"createdAt", "2026-01-01T00:00:00Z"}});
    }
    // The dates exactly as sent, time part included, in the order the server recorded the
    // requests.
    std::vector<std::string> postedDates() {
        std::vector<std::string> dates;
        for (const auto& request : server.requests("POST", kDaysOffPath)) dates.push_back(request.json().at("date"));
        return dates;
    }
    // Declared last: it stops (a late request from a worker ends) before
    // the members its routes read go.
    StandInServer server;
};

TEST_F(DaysOffTest, APeriodSendsOneRequestPerMissingWorkingDay) {
    seed("d-old", "2026-09-15");
    daysOff->load();
    ASSERT_EQ(daysOff->days().size(), 1u);
    // Friday 11 to Wednesday 16 September: the weekend is skipped, Tuesday is already there.
    daysOff->rangeFrom = amsterdamNoon(9, 11);
    daysOff->rangeTo = amsterdamNoon(9, 16);
    daysOff->newType = "ziek";
    daysOff->addRange(sessionWork());
    EXPECT_FALSE(daysOff->error());
    // Friday, Monday and Wednesday are sent: 12 and 13 September are the weekend and the 15th was
    // seeded.
    EXPECT_EQ(postedDates(), (std::vector<std::string>{"2026-09-11T00:00:00Z", "2026-09-14T00:00:00Z", "2026-09-16T00:00:00Z"}));
    EXPECT_EQ(server.requests("POST", kDaysOffPath)[0].json().at("type"), "ziek");
    EXPECT_FALSE(daysOff->rangeFrom) << "cleared after a full success";
    // One seeded day and three added ones.
    EXPECT_EQ(daysOff->days().size(), 4u) << "read again";
    const auto groups = daysOff->groups();
    // Friday and Monday join across the weekend because no working day lies between them. The
    // vakantie on Tuesday keeps Wednesday's ziek out of that group.
    ASSERT_EQ(groups.size(), 3u) << "ziek Fri-Mon, vakantie Tue, ziek Wed";
    EXPECT_EQ(groups[0].ids.size(), 2u);
    EXPECT_EQ(DaysOff::typeLabel(groups[0]), "Ziekteverzuim");

    // A Saturday on its own is sent.
    daysOff->rangeFrom = amsterdamNoon(9, 19);
    daysOff->addRange(sessionWork());
    EXPECT_EQ(postedDates().back(), "2026-09-19T00:00:00Z");

    // The Saturday's success cleared the start date again, so this call has no date to send and
    // reports that instead.
    daysOff->addRange(sessionWork());
    EXPECT_EQ(daysOff->error(), DaysOff::kNoDate);
}

TEST_F(DaysOffTest, AFailingRequestStopsThePeriodAndKeepsTheDates) {
    daysOff->load();
    int posts = 0;
    // Takes the place of the fixture's POST route for this test, so that the third request can
    // fail.
    server.route("POST", kDaysOffPath, [&](const RecordedRequest& request) {
        // Returns before anything is stored, so the server ends up with two of the five days.
        if (++posts == 3) return StandInReply::json(500, {{"error", "kapot"}});
        std::lock_guard lock(mutex);
        stored.push_back({{"id", "p-" + std::to_string(posts)}, {"scheduleId", "s-1"},
                          {"date", request.json().at("date").get<std::string>().substr(0, 10)}, {"type", "vakantie"},
                          {"createdAt", "2026-01-01T00:00:00Z"}});
        return StandInReply::json(201, {{"dayOff", stored.back()}});
    });
    // Monday to Friday, five working days with none present, so a full run would send five
    // requests.
    daysOff->rangeFrom = amsterdamNoon(9, 14);
    daysOff->rangeTo = amsterdamNoon(9, 18);
    daysOff->addRange(sessionWork());
    EXPECT_EQ(server.count("POST", kDaysOffPath), 3u) << "the fourth and fifth are not sent";
    // The server answered: its refusal, not the connection, is what failed.
    EXPECT_EQ(daysOff->error(), SyncAPIClient::APIError::httpError(500).what());
    // The start date is cleared on success alone. Here it stays, so the period can be sent again.
    EXPECT_TRUE(daysOff->rangeFrom);
    EXPECT_TRUE(daysOff->days().empty()) << "not read again";
    // The one GET is that of load() above. The two days already stored on the server therefore do
    // not show in the list yet.
    EXPECT_EQ(server.count("GET", kDaysOffPath), 1u);
}

TEST_F(DaysOffTest, RemovingAGroupDeletesEachDayThenReads) {
    seed("d-1", "2026-09-10");
    seed("d-2", "2026-09-11");
    seed("d-3", "2026-09-14");
    daysOff->load();
    // Thursday, Friday and Monday of one type form a single group, since the weekend does not
    // break it.
    ASSERT_EQ(daysOff->groups().size(), 1u);
    // Each day has its own path and thus its own route. The handler captures its id as a string of
    // its own, because it runs after the loop has moved on.
    for (const char* id : {"d-1", "d-2", "d-3"})
        server.route("DELETE", std::string(kDaysOffPath) + "/" + id, [this, id = std::string(id)](const RecordedRequest&) {
            std::lock_guard lock(mutex);
            for (auto it = stored.begin(); it != stored.end(); ++it)
                if ((*it)["id"] == id) {
                    // Erasing invalidates the iterator, so the loop has to end right here.
                    stored.erase(it);
                    break;
                }
            return StandInReply::json(200, nlohmann::json::object());
        });
    daysOff->removeGroup(sessionWork(), daysOff->groups()[0]);
    // Keeps the list reads and the deletes, and cuts the common path off. A read becomes "GET "
    // with nothing behind it, a delete "DELETE /d-1".
    std::vector<std::string> order;
    for (const auto& request : server.requests())
        if (request.method == "DELETE" || (request.method == "GET" && request.path == kDaysOffPath))
            order.push_back(request.method + " " + request.path.substr(std::string(kDaysOffPath).size()));
    // The first read is load(), the last one follows the three deletes.
    EXPECT_EQ(order, (std::vector<std::string>{"GET ", "DELETE /d-1", "DELETE /d-2", "DELETE /d-3", "GET "}));
    EXPECT_TRUE(daysOff->days().empty());
}

TEST_F(DaysOffTest, HolidaysSwitchOnAndOffAsDaysOff) {
    seed("d-1", "2026-04-27", "vakantie");
    seed("d-2", "2026-04-27", "vrij");
    daysOff->load();
    // The same date comes twice with two names. The first name is the one the group shows below.
    daysOff->setHolidays({{"2026-04-27", "Koningsdag"}, {"2026-05-05", "Bevrijdingsdag"}, {"2026-04-27", "Anders"}});
    EXPECT_TRUE(daysOff->isHolidayOn("2026-04-27"));
    // Being in the holiday list is not enough: the holiday counts as on once a day off has that
    // date.
    EXPECT_FALSE(daysOff->isHolidayOn("2026-05-05"));
    const auto groups = daysOff->groups();
    ASSERT_EQ(groups.size(), 2u) << "a holiday stands alone, also twice";
    EXPECT_EQ(groups[0].holidayName, "Koningsdag");
    EXPECT_EQ(DaysOff::typeLabel(groups[0]), "Feestdag");

    daysOff->setHoliday(sessionWork(), "2026-04-27", true);
    EXPECT_EQ(server.count("POST", kDaysOffPath), 0u) << "already a day off";
    daysOff->setHoliday(sessionWork(), "2026-05-05", true);
    // The whole body is compared. A holiday's date is sent with milliseconds, unlike the dates of
    // a period, and its type is "vrij".
    EXPECT_EQ(server.requests("POST", kDaysOffPath).back().json(),
              (nlohmann::json{{"date", "2026-05-05T00:00:00.000Z"}, {"type", "vrij"}}));
    EXPECT_TRUE(daysOff->isHolidayOn("2026-05-05"));

    // This reply leaves `stored` untouched, so d-1 is still on the server and the second
    // switch-off below asks for it again.
    server.enqueue("DELETE", std::string(kDaysOffPath) + "/d-1", StandInReply::json(200, nlohmann::json::object()));
    daysOff->setHoliday(sessionWork(), "2026-04-27", false);
    EXPECT_EQ(server.count("DELETE", std::string(kDaysOffPath) + "/d-1"), 1u) << "only the first day of that date";
    EXPECT_EQ(server.count("DELETE", std::string(kDaysOffPath) + "/d-2"), 0u);

    server.enqueue("DELETE", std::string(kDaysOffPath) + "/d-1", StandInReply::json(500, nlohmann::json::object()));
    daysOff->setHoliday(sessionWork(), "2026-04-27", false);
    EXPECT_EQ(daysOff->error(), SyncAPIClient::APIError::httpError(500).what());
}

TEST_F(DaysOffTest, AFailureSaysWhatFailedTheServersOwnReasonOrTheConnection) {
    // A refusal with the server's reason (a removal's conflict): that reason.
    seed("d-1", "2026-09-10");
    daysOff->load();
    server.enqueue("DELETE", std::string(kDaysOffPath) + "/d-1",
                   StandInReply::json(409, {{"error", "Deze dag is al gefactureerd."}}));
    daysOff->removeGroup(sessionWork(), daysOff->groups()[0]);
    // For a removal the text in the reply's "error" field is shown as it came.
    EXPECT_EQ(daysOff->error(), "Deze dag is al gefactureerd.");
    EXPECT_EQ(daysOff->outcome().failure, daysOff->error());

    // A refusal without one: the refusal's own description.
    daysOff->rangeFrom = amsterdamNoon(9, 14);
    server.enqueue("POST", kDaysOffPath, StandInReply::json(409, {{"error", "Bestaat al."}}));
    daysOff->addRange(sessionWork());
    // For an addition the description of the status 409 is expected, not the text in the reply's
    // body.
    EXPECT_EQ(daysOff->error(), SyncAPIClient::APIError::httpError(409).what());

    server.enqueue("POST", kDaysOffPath, StandInReply::json(403, nlohmann::json::object()));
    // The refused addition above kept the start date, so the same day is sent again without
    // setting it.
    daysOff->addRange(sessionWork());
    ASSERT_TRUE(daysOff->error());
    // The server did answer, so the message may not speak of the connection.
    EXPECT_EQ(daysOff->error()->find("verbinding"), std::string::npos) << *daysOff->error();

    // Nobody answers: then it is the connection.
    auto store = std::make_shared<InMemoryTokenStore>();
    store->save(TokenPair{"a", "r", 3600});
    // A second DaysOff, on an address where nothing is expected to listen, so the request fails
    // before there is any reply.
    DaysOff unreachable(std::make_shared<SyncAPIClient>("http://127.0.0.1:9", store, kDaysOffDevice,
                                                        std::make_shared<CurlHTTPTransport>()),
                        "s-1");
    unreachable.rangeFrom = amsterdamNoon(9, 14);
    unreachable.addRange(sessionWork());
    EXPECT_EQ(unreachable.error(), DaysOff::kAddFailed);
    unreachable.load();
    // Adding and loading each have their own message for a connection that fails.
    EXPECT_EQ(unreachable.error(), DaysOff::kLoadFailed);
}

TEST_F(DaysOffTest, HolidaysOfThisYearAndTheNextFromTheService) {
    // The service is pointed at the test server, which speaks plain HTTP on the loopback address,
    // hence the option that allows it.
    NLHolidays::Options options;
    options.baseURL = server.baseURL() + "/";
    options.allowLoopbackHTTP = true;
    NLHolidays service(options);
    // 00:30 on 1 January 2027 in Amsterdam, still 2026 in UTC and west of it: the year is 2027.
    daysOff->loadHolidays(service, startOfAmsterdamDay(CalendarDay{std::chrono::year{2027}, std::chrono::January,
                                                                   std::chrono::day{1}}) + std::chrono::minutes(30));
    // The six days run over both years. Reading the moment as UTC, 23:30 on 31 December, would
    // have started the list in 2026.
    ASSERT_EQ(daysOff->holidays().size(), 6u);
    EXPECT_EQ(daysOff->holidays().front().date, "2027-01-01");
    EXPECT_EQ(daysOff->holidays().back().date, "2028-12-25");
}

}  // namespace
}  // namespace brevanto::testing
