/*
 * Builds the schedule screens' environment from the running application. The repositories are
 * copied in at the call, while the sync and the days-off section reach the application later
 * through a guarded pointer and do nothing once it is gone.
 */
#include "Screens/Schedules/SchedulesEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/NLHolidays.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Schedules/DaysOffSection.hpp"

namespace brevanto {

SchedulesEnvironment SchedulesEnvironment::fromContext(ScreenContext& context) {
    AppEnvironment& environment = context.environment;
    QPointer<AppEnvironment> guard(&environment);
    // The four empty callbacks are filled in below, except dismiss, which stays empty here.
    SchedulesEnvironment made{environment.schedules(), environment.customers(), environment.org(), {}, {}, {}, {}};
    made.organizationId = [store = environment.tokenStore()]() -> std::string {
        if (!store) return {};
        const auto pair = store->load();
        return pair ? pair->organizationId().value_or(std::string()) : std::string();
    };
    made.syncNow = [guard] {
        if (guard) guard->syncNow();
    };
    made.work = &environment.sessionWork();
    made.clock = &environment.clock();
    made.daysOffSection = [guard](const std::string& scheduleId) -> QWidget* {
        if (!guard) return nullptr;
        auto* section = new DaysOffSection(guard->apiClient(), scheduleId, &NLHolidays::shared(), guard->clock());
        // The notice can come after the section was made, so the guard is checked again when it is
        // reported.
        section->runChangesOn(guard->sessionWork(), [guard](const QString& text) {
            if (guard) guard->reportWorkNotice(text);
        });
        return section;
    };
    return made;
}

}  // namespace brevanto
