/*
 * Builds the bundle of callables and pointers through which the invoice screens reach the
 * application. SessionLinks supplies the getters, the sync requests and most change connections;
 * the closures written here reach the environment or the services through a QPointer, so they can
 * still be called after their target was destroyed. The worker group, the receiver of late results
 * and the clock are plain pointers taken from the context's environment.
 */
#include "Screens/Invoices/InvoicesEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "App/DocumentImages.hpp"
#include "App/OrgFontSync.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Navigation/SessionLinks.hpp"
#include "Sync/SyncEngine.hpp"

namespace brevanto {

InvoicesEnvironment InvoicesEnvironment::fromContext(ScreenContext& context) {
    const SessionLinks links(context);
    QPointer<AppEnvironment> environment = &context.environment;
    InvoicesEnvironment made;
    made.invoices = links.source([](AppEnvironment& e) { return e.invoices(); });
    made.org = links.source([](AppEnvironment& e) { return e.org(); });
    made.customers = links.source([](AppEnvironment& e) { return e.customers(); });
    made.tokenStore = links.source([](AppEnvironment& e) { return e.tokenStore(); });
    made.client = links.client();
    made.isOffline = links.isOffline();
    made.onSyncStatusChanged = links.onSyncStatusChanged();
    made.onRepositoriesChanged = links.on(&AppEnvironment::repositoriesChanged);
    // The minute tick is the sender and owner the context object: Qt drops the connection when
    // either is destroyed, so a screen needs no disconnect of its own.
    made.onMinuteChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(&environment->minuteTick(), &MinuteTick::minuteChanged, owner, changed);
    };
    made.onDayChanged = [environment](QObject* owner, std::function<void()> changed) {
        if (environment) QObject::connect(&environment->minuteTick(), &MinuteTick::dayChanged, owner, changed);
    };
    made.syncNow = links.syncNow();
    made.refreshPass = links.syncNowThen();
    made.work = &context.environment.sessionWork();
    made.lifetime = &context.environment;
    made.reportNotice = links.reportNotice();
    made.isOrgAdmin = [environment] { return environment && environment->isOrgAdmin(); };
    made.isOrgRoleKnown = [environment] { return environment && environment->isOrgRoleKnown(); };
    made.onOrgAdminChanged = links.on(&AppEnvironment::isOrgAdminChanged);
    made.openWebSession = [services = QPointer<BackgroundServices>(&context.services)](const std::string& path) {
        if (services) services->openWebSession(path, [](bool) {});
    };
    made.syncFonts = [environment](const std::string& organizationId, std::function<void()> done) {
        // Without an environment or a client, done runs at once, before syncFonts returns, so a
        // caller waiting for the fonts is still released.
        if (!environment || !environment->apiClient()) {
            done();
            return;
        }
        OrgFontSync::sync(environment->apiClient(), organizationId, false, environment.data(), std::move(done));
    };
    // The client of the session as it is now; the images are fetched on a worker.
    if (auto client = std::shared_ptr<const SyncAPIClient>(context.environment.apiClient())) {
        const std::string baseURL = context.environment.baseURL();
        // The client and the base URL are held by value, so the call touches no environment from
        // its worker. Without a client loadImages stays an empty function, which has to be tested
        // before it is called.
        made.loadImages = [client, baseURL](const std::vector<LaidOutPage>& pages, DocumentImageMap known) {
            APIClientImageFetcher fetcher(client);
            return loadDocumentImages(pages, baseURL, fetcher, std::move(known));
        };
    }
    made.clock = &context.environment.clock();
    return made;
}

}  // namespace brevanto
