/*
 * Builds the bundle of services the quote screens work with from a screen context. Values that can
 * change with the session are passed as functions, asked at each use; the rest is read once, here.
 */
#include "Screens/Quotes/QuotesEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"

namespace brevanto {

QuotesEnvironment QuotesEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment(&context.environment);
    QuotesEnvironment made;
    made.proposals = links.source([](AppEnvironment& e) { return e.proposals(); });
    made.client = links.client();
    made.isOffline = links.isOffline();
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    // The weak pointer lets a screen keep these functions longer than the application environment:
    // canSync then gives false, and syncNow does nothing and drops `done`.
    made.canSync = [environment] { return environment && environment->syncEngine() != nullptr; };
    made.syncNow = [environment](std::function<void()> done) {
        if (environment) environment->syncNow(std::move(done));
    };
    made.work = &context.environment.sessionWork();
    made.reportNotice = links.reportNotice();
    made.preferences = context.environment.preferences();
    made.dataFolder = context.environment.locations().applicationSupport;
    made.clock = &context.environment.clock();
    return made;
}

}  // namespace brevanto
