#include "Screens/Settings/DataPrivacyPanes.hpp"

#include "App/AppEnvironment.hpp"
#include "App/LiveQuery.hpp"
#include "App/SyncDisplayStatus.hpp"
#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/AuditLogScreen.hpp"
#include "Screens/Settings/AvgPrivacyScreen.hpp"
#include "Screens/Settings/DataSettingsScreen.hpp"
#include "Screens/Settings/DebugSettingsScreen.hpp"
#include "UI/FileDialogs.hpp"

namespace brevanto {

namespace {

std::function<std::shared_ptr<const SyncAPIClient>()> clientOf(AppEnvironment& environment) {
    return [&environment] { return std::shared_ptr<const SyncAPIClient>(environment.apiClient()); };
}

}  // namespace

void registerDataPrivacyPanes(ScreenRegistry& registry) {
    registry.settingsPanes["data"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        auto* screen = new DataSettingsScreen(clientOf(context.environment), ui::FileDialogs::system(), parent);
        screen->model().runAsSessionWork(PaneSessionWork::of(context));
        return screen;
    };
    registry.settingsPanes["audit"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        AppEnvironment& environment = context.environment;
        return new AuditLogScreen(
            clientOf(environment),
            [&environment] { return environment.syncStatus().kind() == SyncDisplayStatus::Case::offline; },
            environment.clock(), parent);
    };
    registry.settingsPanes["debug"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new DebugSettingsScreen(SettingsEnvironment::fromContext(context), parent);
    };
    registry.settingsPanes["avg"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        AppEnvironment& environment = context.environment;
        auto* screen = new AvgPrivacyScreen(
            clientOf(environment), [&environment] { environment.endDeletedOrganization(); },
            [&environment](QObject* owner, std::function<void(QString)> deliver) {
                startLiveQuery<std::optional<OrgSettingsRecord>>(
                    owner, environment.org(), [](const OrgRepository& org) { return org.observeOrgSettings(); },
                    [deliver](std::optional<OrgSettingsRecord> row) {
                        deliver(row && row->orgName ? QString::fromStdString(*row->orgName) : QString());
                    });
            },
            ui::FileDialogs::system(), parent);
        screen->model().runAsSessionWork(PaneSessionWork::of(context));
        return screen;
    };
}

}  // namespace brevanto
