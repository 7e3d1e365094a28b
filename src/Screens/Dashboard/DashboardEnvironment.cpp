/*
 * Turns a screen context into the bundle of functions and pointers that the dashboard screens work
 * with. The sources are functions to call when a value is needed, while the clock, minute tick,
 * navigator and workers are plain pointers into the context and must outlive the screens that use
 * them.
 */
#include "Screens/Dashboard/DashboardEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/MinuteTick.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"

namespace brevanto {

DashboardEnvironment DashboardEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment(&context.environment);
    DashboardEnvironment made;
    made.dashboard = links.source([](AppEnvironment& e) { return e.dashboard(); });
    made.dashboardCharts = links.source([](AppEnvironment& e) { return e.dashboardCharts(); });
    made.invoices = links.source([](AppEnvironment& e) { return e.invoices(); });
    made.client = links.client();
    made.syncEngine = links.source([](AppEnvironment& e) { return e.syncEngine(); });
    made.refreshPass = links.syncNowThen();
    // Guarded by a QPointer, since the function may be kept longer than the environment; it then
    // reports synced.
    made.syncStatus = [environment] { return environment ? environment->syncStatus() : SyncDisplayStatus::synced(); };
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    made.onSyncPassFinished = links.on(&AppEnvironment::syncPassFinished);
    made.onRepositoriesChanged = links.on(&AppEnvironment::repositoriesChanged);
    // Holds the token store itself rather than the environment, so a worker can call it without
    // touching that object. No store or no stored sign-in gives nothing.
    made.storedOrganizationId = [store = context.environment.tokenStore()]() -> std::optional<std::string> {
        if (!store) return std::nullopt;
        const auto pair = store->load();
        return pair ? pair->organizationId() : std::nullopt;
    };
    made.clock = &context.environment.clock();
    made.minuteTick = &context.environment.minuteTick();
    made.navigator = &context.navigator;
    made.work = &context.environment.sessionWork();
    made.reportNotice = links.reportNotice();
    return made;
}

}  // namespace brevanto
