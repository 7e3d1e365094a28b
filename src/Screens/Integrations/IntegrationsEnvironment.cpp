#include "Screens/Integrations/IntegrationsEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

IntegrationsEnvironment IntegrationsEnvironment::fromContext(ScreenContext& context) {
    QPointer<AppEnvironment> environment(&context.environment);
    QPointer<BackgroundServices> services(&context.services);
    IntegrationsEnvironment made;
    made.client = [environment]() -> std::shared_ptr<const SyncAPIClient> {
        return environment ? environment->apiClient() : nullptr;
    };
    made.isOffline = [environment] {
        return environment && environment->syncStatus().kind() == SyncDisplayStatus::Case::offline;
    };
    made.onSyncStatusChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(environment.data(), &AppEnvironment::syncStatusChanged, owner, changed);
    };
    made.syncNow = [environment] {
        if (environment) environment->syncNow();
    };
    made.openWebSession = [services](const std::string& path, std::function<void(bool)> done) {
        if (!services) return done(false);
        services->openWebSession(path, std::move(done));
    };
    made.clock = &context.environment.clock();
    made.work = &context.environment.sessionWork();
    made.reportNotice = [environment](const QString& text) {
        if (environment) environment->reportWorkNotice(text);
    };
    return made;
}

}  // namespace brevanto
