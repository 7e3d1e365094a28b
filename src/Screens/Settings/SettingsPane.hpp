#pragma once
// The panes of the settings window: their raw values (the case names), titles,
// icons and the six sidebar groups. `dropboxSync` belongs to no group; the
// integrations pane pushes it.
#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "UI/BrevantoIcon.hpp"

namespace brevanto {

enum class SettingsPane {
    profiel,
    organisatie,
    notatie,
    ontwerp,
    variabelen,
    klantportaal,
    mirabo,
    emailTemplates,
    emailProvider,
    teamleden,
    integraties,
    agenda,
    data,
    avg,
    systeemcontrole,
    audit,
    synchronisatie,
    apparaten,
    beveiliging,
    over,
    debug,
    dropboxSync,
};

template <>
struct RawValues<SettingsPane> {
    static constexpr std::array<RawCase<SettingsPane>, 22> cases{{
        {SettingsPane::profiel, "profiel"},
        {SettingsPane::organisatie, "organisatie"},
        {SettingsPane::notatie, "notatie"},
        {SettingsPane::ontwerp, "ontwerp"},
        {SettingsPane::variabelen, "variabelen"},
        {SettingsPane::klantportaal, "klantportaal"},
        {SettingsPane::mirabo, "mirabo"},
        {SettingsPane::emailTemplates, "emailTemplates"},
        {SettingsPane::emailProvider, "emailProvider"},
        {SettingsPane::teamleden, "teamleden"},
        {SettingsPane::integraties, "integraties"},
        {SettingsPane::agenda, "agenda"},
        {SettingsPane::data, "data"},
        {SettingsPane::avg, "avg"},
        {SettingsPane::systeemcontrole, "systeemcontrole"},
        {SettingsPane::audit, "audit"},
        {SettingsPane::synchronisatie, "synchronisatie"},
        {SettingsPane::apparaten, "apparaten"},
        {SettingsPane::beveiliging, "beveiliging"},
        {SettingsPane::over, "over"},
        {SettingsPane::debug, "debug"},
        {SettingsPane::dropboxSync, "dropboxSync"},
    }};
};

namespace SettingsPanes {

struct Group {
    QString title;
    std::vector<SettingsPane> panes;
};

QString title(SettingsPane pane);
ui::BrevantoIcon icon(SettingsPane pane);
// The sidebar's groups in their order; every pane but dropboxSync once.
const std::vector<Group>& groups();

}  // namespace SettingsPanes

}  // namespace brevanto
