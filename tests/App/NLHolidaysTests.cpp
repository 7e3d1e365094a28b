// The public holidays against the stand-in service: the "Public"/"Bank"
// filter, the local name, the seven-day cache on a manual clock, the fallback
// to earlier records, and the limits on address and body.
#include <gtest/gtest.h>

#include <chrono>

#include "App/NLHolidays.hpp"
#include "support/StandInServer.hpp"

namespace brevanto::testing {
namespace {

using namespace std::chrono_literals;

class NLHolidaysTest : public ::testing::Test {
protected:
    StandInServer server;
    ManualClock clock{*parseMoment("2026-03-05T10:00:00Z")};

    NLHolidays::Options options() {
        NLHolidays::Options o;
        // This address ends in a slash and path() begins with one, so the client has to join them
        // without doubling it.
        o.baseURL = server.baseURL() + "/";
        o.clock = &clock;
        o.allowLoopbackHTTP = true;
        return o;
    }
    static std::string path(int year) { return "/api/v3/publicholidays/" + std::to_string(year) + "/NL"; }
    static StandInReply reply(const nlohmann::json& body, int status = 200) { return StandInReply::json(status, body); }
};

TEST_F(NLHolidaysTest, KeepsPublicAndBankDaysWithTheirLocalNames) {
    NLHolidays holidays(options());
    EXPECT_EQ(holidays.holidays(2026), (std::vector<NLHolidayRecord>{{"2026-01-01", "Nieuwjaarsdag"},
                                                                     {"2026-04-27", "Koningsdag"},
                                                                     {"2026-12-25", "Christmas Day"}}));
    const auto request = server.requests("GET", path(2026)).at(0);
    EXPECT_FALSE(request.header("Authorization")) << "no bearer token";
    EXPECT_FALSE(request.header("Cookie"));

    // Lower-case "public" is dropped and "Bank" kept, so one record of the two remains.
    server.enqueue("GET", path(2030),
                   reply({{{"date", "2030-06-01"}, {"name", "a"}, {"localName", "A"}, {"types", {"public"}}},
                          {{"date", "2030-06-02"}, {"name", "b"}, {"localName", "B"}, {"types", {"Bank"}}}}));
    EXPECT_EQ(holidays.holidays(2030), (std::vector<NLHolidayRecord>{{"2030-06-02", "B"}})) << "types are exact";
}

TEST_F(NLHolidaysTest, AYearIsAskedOnceASevenDays) {
    NLHolidays holidays(options());
    server.enqueue("GET", path(2027), reply(nlohmann::json::array()));
    EXPECT_TRUE(holidays.holidays(2027).empty());
    // Seven days are 7 * 86400 = 604800 seconds. One second short, the cached answer still serves;
    // at exactly 604800 the year is asked again.
    clock.advance(604799s);
    EXPECT_TRUE(holidays.holidays(2027).empty()) << "an empty year is cached as well";
    EXPECT_EQ(server.count("GET", path(2027)), 1u);
    clock.advance(1s);
    EXPECT_EQ(holidays.holidays(2027).size(), 3u);
    EXPECT_EQ(server.count("GET", path(2027)), 2u);
}

TEST_F(NLHolidaysTest, FailuresFallBackToEarlierRecordsOfAnyAge) {
    NLHolidays holidays(options());
    // Never fetched: nothing.
    server.enqueue("GET", path(2026), reply({{"error", "x"}}, 500));
    EXPECT_TRUE(holidays.holidays(2026).empty());

    // The clock has not moved since the failed call, so three records here show that a failure is
    // not cached the way an empty year is.
    const auto first = holidays.holidays(2026);
    ASSERT_EQ(first.size(), 3u);
    clock.advance(10 * 24h);
    // The fourth reply holds one complete record and one without "types": a single bad record
    // rejects the whole list.
    const std::vector<StandInReply> failures{
        reply({{"error", "weg"}}, 404), reply(nlohmann::json::array(), 204), reply({{"not", "an array"}}),
        reply({{{"date", "2026-01-01"}, {"name", "n"}, {"localName", "l"}, {"types", {"Public"}}},
               {{"date", "2026-01-02"}, {"name", "n"}, {"localName", "l"}}}),
        StandInReply::text(200, "<html>storing</html>", "text/html")};
    for (const auto& failure : failures) {
        server.enqueue("GET", path(2026), failure);
        EXPECT_EQ(holidays.holidays(2026), first) << failure.status << " " << failure.body;
    }
    server.stop();
    EXPECT_EQ(holidays.holidays(2026), first) << "no service at all";
}

TEST_F(NLHolidaysTest, OnlyHttpsUnlessLoopbackIsAllowedAndTheBodyIsCapped) {
    auto plain = options();
    plain.allowLoopbackHTTP = false;
    NLHolidays strict(plain);
    EXPECT_FALSE(strict.isAllowedAddress(server.baseURL() + "/api"));
    EXPECT_TRUE(strict.isAllowedAddress("https://feestdagen.example/api"));
    // The refusal comes before any request is sent, so the count stays 0; the size limit further
    // down acts only after one.
    EXPECT_TRUE(strict.holidays(2026).empty());
    EXPECT_EQ(server.count("GET", path(2026)), 0u);

    auto small = options();
    small.maxBodyBytes = 64;
    NLHolidays capped(small);
    EXPECT_TRUE(capped.holidays(2026).empty());
    EXPECT_EQ(server.count("GET", path(2026)), 1u);
}

}  // namespace
}  // namespace brevanto::testing
