
/*
 * Builds the screens this area supplies itself, one function for each pane, reached through the
 * `make` pointers in kSettingsPanes. SettingsRootView::makeScreen calls them with the window, from
 * which they take the shared environment and, for panes that save while the user edits, an
 * autosave controller. The controllers belong to the window and not to the screen, so a screen can
 * be deleted while its last save is still waiting. The window must therefore have created its
 * controllers before the first maker runs.
 */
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

namespace ownSettingsPanes {

QWidget* profiel(SettingsRootView& window, QWidget* parent) {
    return new ProfileSettingsScreen(window.environment(), window.profileAutosave(), parent);
}

// This controller is the organisation pane's own; the profile and design panes use the same delay
// but have separate controllers.
QWidget* organisatie(SettingsRootView& window, QWidget* parent) {
    return new OrgSettingsEditScreen(window.environment(), window.orgAutosave(), parent);
}

QWidget* notatie(SettingsRootView& window, QWidget* parent) {
    return new NotationSettingsScreen(window.environment(), window.notationAutosave(), parent);
}

// Needs a clock in the environment, as the pointer is used unchecked. The time zone matters around
// New Year: 23:30 UTC on 31 December is already 00:30 on 1 January in Amsterdam, so the year is
// the new one.
QWidget* ontwerp(SettingsRootView& window, QWidget* parent) {
    // The example's year (in Amsterdam) is taken once, when the pane is made.
    const int year =
        static_cast<int>(GregorianCalendar::amsterdam().day(window.environment().clock->now()).year());
    return new OntwerpStijlScreen(window.environment(), window.designAutosave(), year, parent);
}

QWidget* variabelen(SettingsRootView& window, QWidget* parent) {
    return new VariablesSettingsScreen(window.environment(), parent);
}

// The screen receives its way to open an editor as an argument, made from the same environment
// that it gets itself.
QWidget* emailTemplates(SettingsRootView& window, QWidget* parent) {
    SettingsEnvironment& environment = window.environment();
    return new EmailTemplatesScreen(environment, EmailTemplatesScreen::editorOpener(environment), parent);
}

QWidget* emailProvider(SettingsRootView& window, QWidget* parent) {
    return new EmailProviderSettingsScreen(window.environment(), window.emailAutosave(), parent);
}

QWidget* klantportaal(SettingsRootView& window, QWidget* parent) {
    return new KlantportaalSettingsScreen(window.environment(), window.portalAutosave(), parent);
}

QWidget* agenda(SettingsRootView& window, QWidget* parent) {
    return new AgendaSettingsScreen(window.environment(), parent);
}

QWidget* apparaten(SettingsRootView& window, QWidget* parent) {
    return new DeviceSessionsScreen(window.environment(), parent);
}

// The screen class is told which pane it shows and which web path belongs to it, so both must
// change together with the pane's row.
QWidget* systeemcontrole(SettingsRootView& window, QWidget* parent) {
    return new WebSettingDetail(window.environment(), SettingsPane::systeemcontrole, "/org/settings/systeemcontrole",
                                parent);
}

QWidget* beveiliging(SettingsRootView& window, QWidget* parent) {
    return new SecuritySettingsScreen(window.environment(), parent);
}

QWidget* over(SettingsRootView& window, QWidget* parent) { return new AboutScreen(window.environment(), parent); }

}  // namespace ownSettingsPanes

}  // namespace brevanto
