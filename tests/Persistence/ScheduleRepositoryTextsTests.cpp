// The JSON texts of a schedule's workdays and lines columns.
#include <gtest/gtest.h>

#include "Persistence/ScheduleRepositoryTexts.hpp"
#include "ScheduleTestPayloads.hpp"
#include "Sync/SchedulePayloads.hpp"

namespace brevanto::testing::stores {

// Checks that the JSON texts of workdays and lines survive a round trip and that incomplete or
// malformed texts are turned down whole. The payload accessors stand outside the unnamed namespace
// because ScheduleTestPayloads.hpp declares them for other test files, which must be able to link
// to them. Each keeps its value in a function-local static, so the reference it returns outlives
// the call.
const WorkdayConfig& fourAndAHalfDays() {
    static const WorkdayConfig workdays{800, 800, 800, 800, 400, 0, 0};
    return workdays;
}

const std::vector<ScheduleLinePayload>& twoLines() {
    static const std::vector<ScheduleLinePayload> lines{{"l-1", "Hosting", 2500, "nl_21", 0},
                                                        {"l-2", "Onderhoud", 10000, "nl_9", 1}};
    return lines;
}

const std::vector<ScheduleLinePayload>& noLines() {
    static const std::vector<ScheduleLinePayload> lines;
    return lines;
}

namespace {

TEST(ScheduleTexts, WorkdaysRoundTripAndNeedAllSevenDays) {
    const std::string text = jsonText(fourAndAHalfDays());
    EXPECT_EQ(workdayConfig(text), fourAndAHalfDays());
    EXPECT_EQ(JSONValue::parse(text), jsonValue(fourAndAHalfDays()));
    EXPECT_EQ(jsonValue(fourAndAHalfDays()).find("do")->integerValue(), 800);
    EXPECT_EQ(jsonValue(fourAndAHalfDays()).objectValue()->size(), 7u);
    // One text for each way to fail: no days, six days without "zo", a fraction where a whole
    // number is needed, no JSON at all, an empty text, and an array instead of an object.
    for (const char* bad : {"{}", R"({"ma":1,"di":1,"wo":1,"do":1,"vr":1,"za":1})",
                            R"({"ma":1,"di":1,"wo":1,"do":1,"vr":1,"za":1,"zo":1.5})", "niet json", "", "[]"}) {
        EXPECT_FALSE(workdayConfig(bad)) << bad;
        EXPECT_FALSE(workdaysJSONValue(bad)) << bad;
    }
}

TEST(ScheduleTexts, LinesRoundTripAndNeedAllFiveMembers) {
    EXPECT_EQ(jsonText(noLines()), "[]");
    EXPECT_EQ(jsonValue(noLines()), JSONValue(JSONValue::Array{}));
    // An empty list is a valid result, distinct from the failed one that the texts below give.
    EXPECT_EQ(scheduleLines("[]"), noLines());
    EXPECT_EQ(scheduleLines(jsonText(twoLines())), twoLines());
    const auto value = jsonValue(twoLines());
    ASSERT_EQ(value.arrayValue()->size(), 2u);
    EXPECT_EQ((*value.arrayValue())[1].objectValue()->size(), 5u);
    EXPECT_EQ(*(*value.arrayValue())[1].find("vatTreatment")->stringValue(), "nl_9");
    // The second text has four of the five members, so one missing member refuses the whole list.
    for (const char* bad : {"[{}]", R"([{"id":"a","description":"b","amountCents":1,"vatTreatment":"nl_21"}])", "{}",
                            "null", "["}) {
        EXPECT_FALSE(scheduleLines(bad)) << bad;
        EXPECT_FALSE(linesJSONValue(bad)) << bad;
    }
}

}  // namespace
}  // namespace brevanto::testing::stores
