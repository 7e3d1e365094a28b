#include "Screens/Quotes/QuotesEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

QuotesEnvironment QuotesEnvironment::fromContext(ScreenContext& context) {
    QPointer<AppEnvironment> environment(&context.environment);
    QuotesEnvironment made;
    made.proposals = [environment]() -> std::optional<ProposalRepository> {
        return environment ? environment->proposals() : std::nullopt;
    };
    made.client = [environment]() -> std::shared_ptr<const SyncAPIClient> {
        return environment ? environment->apiClient() : nullptr;
    };
    made.isOffline = [environment] {
        return environment && environment->syncStatus().kind() == SyncDisplayStatus::Case::offline;
    };
    made.onSyncStatusChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(environment.data(), &AppEnvironment::syncStatusChanged, owner, changed);
    };
    made.canSync = [environment] { return environment && environment->syncEngine() != nullptr; };
    made.syncNow = [environment](std::function<void()> done) {
        if (environment) environment->syncNow(std::move(done));
    };
    made.work = &context.environment.sessionWork();
    made.reportNotice = [environment](const QString& text) {
        if (environment) environment->reportWorkNotice(text);
    };
    made.preferences = context.environment.preferences();
    made.dataFolder = context.environment.locations().applicationSupport;
    made.clock = &context.environment.clock();
    return made;
}

}  // namespace brevanto
