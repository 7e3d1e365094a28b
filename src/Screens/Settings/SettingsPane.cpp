#include "Screens/Settings/SettingsPane.hpp"

namespace brevanto::SettingsPanes {

using ui::BrevantoIcon;

QString title(SettingsPane pane) {
    switch (pane) {
        case SettingsPane::profiel: return QStringLiteral("Profiel");
        case SettingsPane::organisatie: return QStringLiteral("Organisatie");
        case SettingsPane::notatie: return QStringLiteral("Notatie & taal");
        case SettingsPane::ontwerp: return QStringLiteral("Ontwerp & Stijl");
        case SettingsPane::variabelen: return QStringLiteral("Variabelen");
        case SettingsPane::klantportaal: return QStringLiteral("Klantportaal");
        case SettingsPane::mirabo: return QStringLiteral("Mirabo");
        case SettingsPane::emailTemplates: return QStringLiteral("E-mailsjablonen");
        case SettingsPane::emailProvider: return QStringLiteral("E-mailverzending");
        case SettingsPane::teamleden: return QStringLiteral("Teamleden");
        case SettingsPane::integraties: return QStringLiteral("Integraties");
        case SettingsPane::agenda: return QStringLiteral("Agenda");
        case SettingsPane::data: return QStringLiteral("Data");
        case SettingsPane::avg: return QStringLiteral("AVG / Privacy");
        case SettingsPane::systeemcontrole: return QStringLiteral("Systeemcontrole");
        case SettingsPane::audit: return QStringLiteral("Activiteitenlog");
        case SettingsPane::synchronisatie: return QStringLiteral("Synchronisatie");
        case SettingsPane::apparaten: return QStringLiteral("Apparaten");
        case SettingsPane::beveiliging: return QStringLiteral("Beveiliging");
        case SettingsPane::over: return QStringLiteral("Over");
        case SettingsPane::debug: return QStringLiteral("Debug");
        case SettingsPane::dropboxSync: return QStringLiteral("Dropbox");
    }
    return {};
}

BrevantoIcon icon(SettingsPane pane) {
    switch (pane) {
        case SettingsPane::profiel: return BrevantoIcon::profiel;
        case SettingsPane::organisatie: return BrevantoIcon::organisatie;
        case SettingsPane::notatie: return BrevantoIcon::languages;
        case SettingsPane::ontwerp: return BrevantoIcon::palette;
        case SettingsPane::variabelen: return BrevantoIcon::variable;
        case SettingsPane::klantportaal: return BrevantoIcon::globe;
        case SettingsPane::mirabo: return BrevantoIcon::mirabo;
        case SettingsPane::emailTemplates: return BrevantoIcon::email;
        case SettingsPane::emailProvider: return BrevantoIcon::send;
        case SettingsPane::teamleden: return BrevantoIcon::teamleden;
        case SettingsPane::integraties: return BrevantoIcon::integraties;
        case SettingsPane::agenda: return BrevantoIcon::agenda;
        case SettingsPane::data: return BrevantoIcon::data;
        case SettingsPane::avg: return BrevantoIcon::avg;
        case SettingsPane::systeemcontrole: return BrevantoIcon::systeemcontrole;
        case SettingsPane::audit: return BrevantoIcon::audit;
        case SettingsPane::synchronisatie: return BrevantoIcon::cloud;
        case SettingsPane::apparaten: return BrevantoIcon::apparaat;
        case SettingsPane::beveiliging: return BrevantoIcon::shield;
        case SettingsPane::over: return BrevantoIcon::info;
        case SettingsPane::debug: return BrevantoIcon::wrench;
        case SettingsPane::dropboxSync: return BrevantoIcon::cloud;
    }
    return BrevantoIcon::instellingen;
}

const std::vector<Group>& groups() {
    using P = SettingsPane;
    static const std::vector<Group> table{
        {QStringLiteral("Account"), {P::profiel}},
        {QStringLiteral("Bedrijf"),
         {P::organisatie, P::notatie, P::ontwerp, P::variabelen, P::emailTemplates, P::emailProvider, P::klantportaal}},
        {QStringLiteral("Automatisering"), {P::mirabo, P::agenda}},
        {QStringLiteral("Samenwerking"), {P::teamleden, P::integraties}},
        {QStringLiteral("Beveiliging & data"), {P::avg, P::data, P::apparaten, P::audit, P::systeemcontrole}},
        {QStringLiteral("App"), {P::synchronisatie, P::beveiliging, P::over, P::debug}},
    };
    return table;
}

}  // namespace brevanto::SettingsPanes
