#pragma once
// What the schedule screens use of the application: the local schedules,
// customers and organisation settings (taken when a screen opens), the
// organisation of a new schedule, a sync request, the days-off section of a
// stored hourly schedule, the clock and the session's workers. The area's
// factory builds it with `fromContext` and hands it down; the list and the
// editor hold it by value.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Persistence/CustomerRepository.hpp"
#include "Persistence/OrgRepository.hpp"
#include "Persistence/ScheduleRepository.hpp"
#include "Support/Clock.hpp"

namespace brevanto {

class BackgroundWork;
struct ScreenContext;

struct SchedulesEnvironment {
    // None while signed out; the editor opens only with schedules.
    std::optional<ScheduleRepository> schedules;
    std::optional<CustomerRepository> customers;
    std::optional<OrgRepository> org;
    // The organisation of a new schedule (empty when signed out); reads the token store.
    std::function<std::string()> organizationId;
    std::function<void()> syncNow;
    // Leaves the editor; by default the navigation stack pops it.
    std::function<void()> dismiss;
    // The days-off section of a stored hourly schedule; none leaves it out.
    std::function<QWidget*(const std::string& scheduleId)> daysOffSection;
    // The environment's clock (required): the rows, the previews and the start date read it.
    const Clock* clock = nullptr;
    // The session's workers: a save or deletion ends there when the
    // editor goes first. None: the editor's own.
    BackgroundWork* work = nullptr;

    // What the running application gives, with its repositories as they are now.
    static SchedulesEnvironment fromContext(ScreenContext& context);
};

}  // namespace brevanto
