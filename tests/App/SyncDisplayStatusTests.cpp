// The sync state as shown: titles, icons, equality and the engine mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "App/SyncDisplayStatus.hpp"
#include "Support/Calendar.hpp"
#include "Sync/SyncEngineStatus.hpp"

namespace brevanto {
namespace {

// The parse result is dereferenced without a check, so the text must be a moment that parseMoment
// accepts.
TimePoint moment(const char* text) { return *parseMoment(text); }

// The whole mapping to words and icons stands in one table, so a new state or a changed word
// belongs here as a row.
TEST(SyncDisplayStatus, TitlesAndIconsOfEveryCase) {
    // Tests run in America/New_York: 14:05 UTC on 5 March is 09:05 there.
    const TimePoint at = moment("2026-03-05T14:05:00.000Z");
    struct Case {
        SyncDisplayStatus status;
        std::string title;
        std::optional<std::string_view> icon;
    };
    // Only the count 1 takes the singular, and zero is treated differently by the two counting
    // states: offline(0) drops the count from its title, conflicts(0) still writes "0 conflicten".
    // The failure's message and moment do not reach the title. The two states that are still busy
    // have no icon, which is nullopt and not an empty name.
    const std::vector<Case> cases{
        {SyncDisplayStatus::synced(), "Gesynchroniseerd", "check"},
        {SyncDisplayStatus::synced(at), "Gesynchroniseerd om 09:05", "check"},
        {SyncDisplayStatus::offline(0), "Offline", "wifi-off"},
        {SyncDisplayStatus::offline(1), "Offline — 1 wijziging wacht", "wifi-off"},
        {SyncDisplayStatus::offline(2), "Offline — 2 wijzigingen wachten", "wifi-off"},
        {SyncDisplayStatus::offline(12345), "Offline — 12345 wijzigingen wachten", "wifi-off"},
        {SyncDisplayStatus::failed("Server onbereikbaar", at), "Synchronisatie mislukt", "triangle-alert"},
        {SyncDisplayStatus::conflicts(0), "0 conflicten vereisen aandacht", "circle-alert"},
        {SyncDisplayStatus::conflicts(1), "1 conflict vereist aandacht", "circle-alert"},
        {SyncDisplayStatus::conflicts(3), "3 conflicten vereisen aandacht", "circle-alert"},
        {SyncDisplayStatus::syncing(), "Synchroniseren…", std::nullopt},
        {SyncDisplayStatus::waitingForServer(), "Even wachten op de server…", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.title(), c.title);
        EXPECT_EQ(c.status.icon(), c.icon) << c.title;
    }
}

TEST(SyncDisplayStatus, TimeFollowsTheDeviceZone) {
    // At 59.9 seconds past the minute the title must cut and not round: 07:30:59.900 UTC is 16:30
    // in Tokyo, not 16:31.
    const TimePoint at = moment("2026-07-01T07:30:59.900Z");
    const char* saved = std::getenv("TZ");
    // Copied before the first setenv, because the pointer from getenv may no longer hold the old
    // value once the variable is changed.
    const std::string previous = saved ? saved : "";
    ::setenv("TZ", "Asia/Tokyo", 1);
    // There is no tzset between setenv and title(), so the title has to notice the new zone at the
    // moment it is made.
    const std::string tokyo = SyncDisplayStatus::synced(at).title();
    ::setenv("TZ", "America/New_York", 1);
    const std::string newYork = SyncDisplayStatus::synced(at).title();
    // The zone belongs to the whole process, so it is put back for the tests that follow. A
    // variable that was unset is removed again, since an empty TZ is not the same as none.
    if (saved) ::setenv("TZ", previous.c_str(), 1); else ::unsetenv("TZ");
    ::tzset();
    EXPECT_EQ(tokyo, "Gesynchroniseerd om 16:30");
    EXPECT_EQ(newYork, "Gesynchroniseerd om 03:30");
}

TEST(SyncDisplayStatus, EqualityComparesCaseAndValues) {
    const TimePoint at = moment("2026-03-05T14:05:00.000Z");
    EXPECT_EQ(SyncDisplayStatus::waitingForServer(), SyncDisplayStatus::waitingForServer());
    // A sync without a known moment is another state than one with a moment, although both are
    // "synced".
    EXPECT_NE(SyncDisplayStatus::synced(), SyncDisplayStatus::synced(at));
    EXPECT_NE(SyncDisplayStatus::failed("a", at), SyncDisplayStatus::failed("b", at));
    // Equal titles do not make equal states: the two failures read alike but differ in message, so
    // comparing titles would miss the change.
    EXPECT_EQ(SyncDisplayStatus::failed("a", at).title(), SyncDisplayStatus::failed("b", at).title());
    // The same number in another case must stay unequal.
    EXPECT_NE(SyncDisplayStatus::offline(0), SyncDisplayStatus::conflicts(0));
    EXPECT_EQ(SyncDisplayStatus(), SyncDisplayStatus::synced());
}

// Moments, counts and messages are carried over unchanged, except the retry time of a wait.
TEST(SyncDisplayStatus, FromEngineStatus) {
    const TimePoint at = moment("2026-03-05T14:05:00.000Z");
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::idle()), SyncDisplayStatus::synced());
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::idle(at)), SyncDisplayStatus::synced(at));
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::syncing()), SyncDisplayStatus::syncing());
    // The retry time is dropped: two waits are one displayed state.
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::waitingForServer(at)),
              SyncDisplayStatus::from(SyncEngineStatus::waitingForServer(at + std::chrono::seconds(8))));
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::offline(4)), SyncDisplayStatus::offline(4));
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::failed("x", at)), SyncDisplayStatus::failed("x", at));
    EXPECT_EQ(SyncDisplayStatus::from(SyncEngineStatus::conflictsNeedAttention(2)), SyncDisplayStatus::conflicts(2));
}

}  // namespace
}  // namespace brevanto
