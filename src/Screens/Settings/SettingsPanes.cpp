#include "Screens/Settings/SettingsPanes.hpp"

#include "Screens/Settings/AccountPanes.hpp"
#include "Screens/Settings/AgendaSettings.hpp"
#include "Screens/Settings/DeviceSessions.hpp"
#include "Screens/Settings/EmailProviderSettings.hpp"
#include "Screens/Settings/EmailTemplatesScreen.hpp"
#include "Screens/Settings/KlantportaalSettings.hpp"
#include "Screens/Settings/NotationSettings.hpp"
#include "Screens/Settings/OntwerpStijlSettings.hpp"
#include "Screens/Settings/OrgDetailsSettings.hpp"
#include "Screens/Settings/ProfileSettings.hpp"
#include "Screens/Settings/SettingsPane.hpp"
#include "Screens/Settings/SettingsRootView.hpp"
#include "Screens/Settings/VariablesSettings.hpp"
#include "Domain/GregorianCalendar.hpp"

namespace brevanto {

QWidget* makeOwnSettingsPane(SettingsPane pane, SettingsRootView& window, QWidget* parent) {
    switch (pane) {
        case SettingsPane::notatie:
            return new NotationSettingsScreen(window.environment(), window.notationAutosave(), parent);
        case SettingsPane::klantportaal:
            return new KlantportaalSettingsScreen(window.environment(), window.portalAutosave(), parent);
        case SettingsPane::systeemcontrole:
            return new WebSettingDetail(window.environment(), pane, "/org/settings/systeemcontrole", parent);
        case SettingsPane::beveiliging: return new SecuritySettingsScreen(window.environment(), parent);
        case SettingsPane::over: return new AboutScreen(window.environment(), parent);
        case SettingsPane::apparaten: return new DeviceSessionsScreen(window.environment(), parent);
        case SettingsPane::variabelen: return new VariablesSettingsScreen(window.environment(), parent);
        case SettingsPane::agenda: return new AgendaSettingsScreen(window.environment(), parent);
        case SettingsPane::organisatie:
            return new OrgSettingsEditScreen(window.environment(), window.orgAutosave(), parent);
        case SettingsPane::profiel:
            return new ProfileSettingsScreen(window.environment(), window.profileAutosave(), parent);
        case SettingsPane::ontwerp: {
            // The example's year (in Amsterdam) is taken once, when the pane is made.
            const int year = static_cast<int>(
                GregorianCalendar::amsterdam().day(window.environment().clock->now()).year());
            return new OntwerpStijlScreen(window.environment(), window.designAutosave(), year, parent);
        }
        case SettingsPane::emailTemplates: {
            SettingsEnvironment& environment = window.environment();
            EmailTemplatesScreen::Sources sources{environment.observeEmailTemplates,
                                                  environment.observeInvoiceTemplates};
            return new EmailTemplatesScreen(environment, sources,
                                            EmailTemplatesScreen::editorOpener(environment, sources), parent);
        }
        case SettingsPane::emailProvider:
            return new EmailProviderSettingsScreen(window.environment(), window.emailAutosave(), parent);
        default: return nullptr;
    }
}

}  // namespace brevanto
