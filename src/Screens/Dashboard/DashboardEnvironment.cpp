#include "Screens/Dashboard/DashboardEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/MinuteTick.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

DashboardEnvironment DashboardEnvironment::fromContext(ScreenContext& context) {
    QPointer<AppEnvironment> environment(&context.environment);
    DashboardEnvironment made;
    made.dashboard = [environment]() -> std::optional<DashboardRepository> {
        return environment ? environment->dashboard() : std::nullopt;
    };
    made.dashboardCharts = [environment]() -> std::optional<DashboardChartsRepository> {
        return environment ? environment->dashboardCharts() : std::nullopt;
    };
    made.invoices = [environment]() -> std::optional<InvoiceRepository> {
        return environment ? environment->invoices() : std::nullopt;
    };
    made.client = [environment]() -> std::shared_ptr<const SyncAPIClient> {
        return environment ? environment->apiClient() : nullptr;
    };
    made.syncEngine = [environment]() -> std::shared_ptr<SyncEngine> {
        return environment ? environment->syncEngine() : nullptr;
    };
    made.syncStatus = [environment] { return environment ? environment->syncStatus() : SyncDisplayStatus::synced(); };
    made.onSyncStatusChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(environment.data(), &AppEnvironment::syncStatusChanged, owner, changed);
    };
    made.onSyncPassFinished = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(environment.data(), &AppEnvironment::syncPassFinished, owner, changed);
    };
    made.onRepositoriesChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(environment.data(), &AppEnvironment::repositoriesChanged, owner, changed);
    };
    made.storedOrganizationId = [store = context.environment.tokenStore()]() -> std::optional<std::string> {
        if (!store) return std::nullopt;
        const auto pair = store->load();
        return pair ? pair->organizationId() : std::nullopt;
    };
    made.clock = &context.environment.clock();
    made.minuteTick = &context.environment.minuteTick();
    made.navigator = &context.navigator;
    made.work = &context.environment.sessionWork();
    made.reportNotice = [environment](const QString& text) {
        if (environment) environment->reportWorkNotice(text);
    };
    return made;
}

}  // namespace brevanto
