#include "Screens/Settings/SettingsPanes.hpp"

#include "Screens/Settings/KlantportaalSettings.hpp"
#include "Screens/Settings/NotationSettings.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"

namespace brevanto {

QWidget* makeOwnSettingsPane(SettingsPane pane, SettingsRootView& window, QWidget* parent) {
    switch (pane) {
        case SettingsPane::notatie:
            return new NotationSettingsScreen(window.environment(), window.notationAutosave(), parent);
        case SettingsPane::klantportaal:
            return new KlantportaalSettingsScreen(window.environment(), window.portalAutosave(), parent);
        default: return nullptr;
    }
}

}  // namespace brevanto
