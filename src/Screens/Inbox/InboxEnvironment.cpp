#include "Screens/Inbox/InboxEnvironment.hpp"

#include <QPointer>

#include "App/AppEnvironment.hpp"
#include "App/BackgroundServices.hpp"
#include "Screens/Inbox/MiraboScreenModel.hpp"
#include "Screens/Navigation/Navigator.hpp"

namespace brevanto {

InboxEnvironment InboxEnvironment::fromContext(ScreenContext& context) {
    QPointer<AppEnvironment> environment(&context.environment);
    QPointer<BackgroundServices> services(&context.services);
    InboxEnvironment made;
    made.mirabo = [environment]() -> std::optional<MiraboRepository> {
        return environment ? environment->mirabo() : std::nullopt;
    };
    made.org = [environment]() -> std::optional<OrgRepository> {
        return environment ? environment->org() : std::nullopt;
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
    made.syncNow = [environment] {
        if (environment) environment->syncNow();
    };
    made.openWebSession = [services](const std::string& path, std::function<void(bool)> done) {
        if (!services) return done(false);
        services->openWebSession(path, std::move(done));
    };
    made.upload = [services](std::string data, std::string name, std::string mime, std::string source,
                             UploadDone done) {
        if (!services) return done(std::nullopt, std::make_exception_ptr(SyncAPIClient::APIError::unauthorized()));
        services->uploadReceipt(std::move(data), std::move(name), std::move(mime), std::move(source), std::move(done));
    };
    made.clock = &context.environment.clock();
    made.navigator = &context.navigator;
    made.work = &context.environment.sessionWork();
    made.reportNotice = [environment](const QString& text) {
        if (environment) environment->reportWorkNotice(text);
    };
    return made;
}

}  // namespace brevanto
