#pragma once
// Schedule payload values for tests that also see the record types (which
// cannot share a file with the payload declarations); defined in
// ScheduleRepositoryTextsTests.cpp.
#include <vector>

namespace brevanto {
struct WorkdayConfig;
struct ScheduleLinePayload;
}  // namespace brevanto

namespace brevanto::testing::stores {

// 800 on Monday to Thursday, 400 on Friday, nothing at the weekend.
const WorkdayConfig& fourAndAHalfDays();
// Two fixed lines ("Hosting", "Onderhoud").
const std::vector<ScheduleLinePayload>& twoLines();
const std::vector<ScheduleLinePayload>& noLines();

}  // namespace brevanto::testing::stores
