/*
 * Fills the registry's settings pane table with four factories, keyed by raw pane name. Each
 * factory builds its screen on demand from the context it is handed.
 */
#include "Screens/Settings/DataPrivacyPanes.hpp"

#include "Screens/Navigation/Navigator.hpp"
#include "Screens/Settings/AuditLogScreen.hpp"
#include "Screens/Settings/AvgPrivacyScreen.hpp"
#include "Screens/Settings/DataSettingsScreen.hpp"
#include "Screens/Settings/DebugSettingsScreen.hpp"

namespace brevanto {

void registerDataPrivacyPanes(ScreenRegistry& registry) {
    // The lambdas capture nothing, so the environment is read from the context at the moment a
    // pane is built, not at registration. Qt's parent ownership applies to the returned widget
    // when a parent is given.
    registry.settingsPanes["data"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new DataSettingsScreen(SettingsEnvironment::fromContext(context), parent);
    };
    registry.settingsPanes["audit"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new AuditLogScreen(SettingsEnvironment::fromContext(context), parent);
    };
    registry.settingsPanes["debug"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new DebugSettingsScreen(SettingsEnvironment::fromContext(context), parent);
    };
    registry.settingsPanes["avg"] = [](ScreenContext& context, QWidget* parent) -> QWidget* {
        return new AvgPrivacyScreen(SettingsEnvironment::fromContext(context), parent);
    };
}

}  // namespace brevanto
