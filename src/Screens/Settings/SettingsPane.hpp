/*
 * Ties each settings pane to its data in one compile-time table, from which lookups, raw values
 * and sidebar groups are derived. The enumeration gives each pane its index, and the table gives
 * the order on screen; the two orders differ, so code that needs a pane's row goes through
 * descriptor() and not through the table's index. RawValues re-sorts the rows by enumeration
 * value, and a static_assert then stops the build when a pane is missing or doubled. A new pane
 * therefore needs an enumeration case and a table row, plus a maker when this area builds its
 * screen.
 */
#pragma once
// The panes of the settings window, described once in kSettingsPanes: raw
// values (the case names), titles, icons, the six sidebar groups, screen
// classes and makers. `dropboxSync` belongs to no group; the integrations
// pane pushes it.
#include <QString>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"
#include "UI/BrevantoIcon.hpp"

class QWidget;

namespace brevanto {

// The values serve as array indexes, so they must run from 0 without gaps. Their order is not the
// sidebar's: agenda comes after integraties here, yet stands above it on screen.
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
    // Must stay the last case, because kSettingsPaneCount is derived from it; a case added below
    // would not be counted.
    dropboxSync,
};

// dropboxSync has value 21, which makes 22 panes.
constexpr std::size_t kSettingsPaneCount = static_cast<std::size_t>(SettingsPane::dropboxSync) + 1;

class SettingsRootView;

// The sidebar's groups, in their order.
enum class SettingsPaneGroup { account, bedrijf, automatisering, samenwerking, beveiligingData, app };

// How the settings window makes a pane of this area's own (SettingsPanes.cpp).
using SettingsPaneMaker = QWidget* (*)(SettingsRootView& window, QWidget* parent);

namespace ownSettingsPanes {
// The makers share the SettingsPaneMaker signature so that the table can hold their addresses. The
// caller owns the result when `parent` is null, which is how the root view asks for its screens.
QWidget* profiel(SettingsRootView& window, QWidget* parent);
QWidget* organisatie(SettingsRootView& window, QWidget* parent);
QWidget* notatie(SettingsRootView& window, QWidget* parent);
QWidget* ontwerp(SettingsRootView& window, QWidget* parent);
QWidget* variabelen(SettingsRootView& window, QWidget* parent);
QWidget* emailTemplates(SettingsRootView& window, QWidget* parent);
QWidget* emailProvider(SettingsRootView& window, QWidget* parent);
QWidget* klantportaal(SettingsRootView& window, QWidget* parent);
QWidget* agenda(SettingsRootView& window, QWidget* parent);
QWidget* apparaten(SettingsRootView& window, QWidget* parent);
QWidget* systeemcontrole(SettingsRootView& window, QWidget* parent);
QWidget* beveiliging(SettingsRootView& window, QWidget* parent);
QWidget* over(SettingsRootView& window, QWidget* parent);
}  // namespace ownSettingsPanes

// One pane: its raw value, title (UTF-8), icon, sidebar group (none for a
// page another pane pushes), the class of its screen, and how this area
// makes it (null: another area supplies the screen).
struct SettingsPaneDescriptor {
    SettingsPane pane;
    // Must not be empty and should stay stable: it names the pane in lookups by string, such as
    // the start pane of makeSettingsRoot and the map of external panes.
    std::string_view raw;
    const char* title;
    ui::BrevantoIcon icon;
    // Decides whether the pane gets a sidebar row at all; with std::nullopt it can still be opened
    // through SettingsRootView::push.
    std::optional<SettingsPaneGroup> group;
    // Becomes the screen's object name when the screen sets none itself, so it has to match the
    // class that the maker builds.
    const char* screenClass;
    // When null, makeScreen asks the window's ExternalPane function, and throws when that gives no
    // screen either.
    SettingsPaneMaker make;
};

// Every pane once, in sidebar order: group by group, then the pushed pages.
inline constexpr SettingsPaneDescriptor kSettingsPanes[] = {
    // clang-format off
    {SettingsPane::profiel, "profiel", "Profiel", ui::BrevantoIcon::profiel, SettingsPaneGroup::account,
     "ProfileSettingsScreen", &ownSettingsPanes::profiel},
    {SettingsPane::organisatie, "organisatie", "Organisatie", ui::BrevantoIcon::organisatie, SettingsPaneGroup::bedrijf,
     "OrgSettingsEditScreen", &ownSettingsPanes::organisatie},
    {SettingsPane::notatie, "notatie", "Notatie & taal", ui::BrevantoIcon::languages, SettingsPaneGroup::bedrijf,
     "NotationSettingsScreen", &ownSettingsPanes::notatie},
    {SettingsPane::ontwerp, "ontwerp", "Ontwerp & Stijl", ui::BrevantoIcon::palette, SettingsPaneGroup::bedrijf,
     "OntwerpStijlScreen", &ownSettingsPanes::ontwerp},
    {SettingsPane::variabelen, "variabelen", "Variabelen", ui::BrevantoIcon::variable, SettingsPaneGroup::bedrijf,
     "VariablesSettingsScreen", &ownSettingsPanes::variabelen},
    {SettingsPane::emailTemplates, "emailTemplates", "E-mailsjablonen", ui::BrevantoIcon::email,
     SettingsPaneGroup::bedrijf, "EmailTemplatesScreen", &ownSettingsPanes::emailTemplates},
    {SettingsPane::emailProvider, "emailProvider", "E-mailverzending", ui::BrevantoIcon::send,
     SettingsPaneGroup::bedrijf, "EmailProviderSettingsScreen", &ownSettingsPanes::emailProvider},
    {SettingsPane::klantportaal, "klantportaal", "Klantportaal", ui::BrevantoIcon::globe, SettingsPaneGroup::bedrijf,
     "KlantportaalSettingsScreen", &ownSettingsPanes::klantportaal},
    {SettingsPane::mirabo, "mirabo", "Mirabo", ui::BrevantoIcon::mirabo, SettingsPaneGroup::automatisering,
     "MiraboSettingsScreen", nullptr},
    {SettingsPane::agenda, "agenda", "Agenda", ui::BrevantoIcon::agenda, SettingsPaneGroup::automatisering,
     "AgendaSettingsScreen", &ownSettingsPanes::agenda},
    {SettingsPane::teamleden, "teamleden", "Teamleden", ui::BrevantoIcon::teamleden, SettingsPaneGroup::samenwerking,
     "TeamMembersSettingsScreen", nullptr},
    {SettingsPane::integraties, "integraties", "Integraties", ui::BrevantoIcon::integraties,
     SettingsPaneGroup::samenwerking, "IntegrationsSettingsScreen", nullptr},
    {SettingsPane::avg, "avg", "AVG / Privacy", ui::BrevantoIcon::avg, SettingsPaneGroup::beveiligingData,
     "AvgPrivacyScreen", nullptr},
    {SettingsPane::data, "data", "Data", ui::BrevantoIcon::data, SettingsPaneGroup::beveiligingData,
     "DataSettingsScreen", nullptr},
    {SettingsPane::apparaten, "apparaten", "Apparaten", ui::BrevantoIcon::apparaat, SettingsPaneGroup::beveiligingData,
     "DeviceSessionsScreen", &ownSettingsPanes::apparaten},
    {SettingsPane::audit, "audit", "Activiteitenlog", ui::BrevantoIcon::audit, SettingsPaneGroup::beveiligingData,
     "AuditLogScreen", nullptr},
    {SettingsPane::systeemcontrole, "systeemcontrole", "Systeemcontrole", ui::BrevantoIcon::systeemcontrole,
     SettingsPaneGroup::beveiligingData, "WebSettingDetail", &ownSettingsPanes::systeemcontrole},
    {SettingsPane::synchronisatie, "synchronisatie", "Synchronisatie", ui::BrevantoIcon::cloud, SettingsPaneGroup::app,
     "SyncDetailScreen", nullptr},
    {SettingsPane::beveiliging, "beveiliging", "Beveiliging", ui::BrevantoIcon::shield, SettingsPaneGroup::app,
     "SecuritySettingsScreen", &ownSettingsPanes::beveiliging},
    {SettingsPane::over, "over", "Over", ui::BrevantoIcon::info, SettingsPaneGroup::app, "AboutScreen",
     &ownSettingsPanes::over},
    {SettingsPane::debug, "debug", "Debug", ui::BrevantoIcon::wrench, SettingsPaneGroup::app, "DebugSettingsScreen",
     nullptr},
    {SettingsPane::dropboxSync, "dropboxSync", "Dropbox", ui::BrevantoIcon::cloud, std::nullopt,
     "DropboxSettingsScreen", nullptr},
    // clang-format on
};

template <>
struct RawValues<SettingsPane> {
    // The table's raw values in the enumeration's declaration order.
    static constexpr auto cases = [] {
        // Slots start out value-initialised, with an empty raw value; the check below relies on
        // that to notice a slot that no row filled.
        std::array<RawCase<SettingsPane>, std::size(kSettingsPanes)> sorted{};
        for (const auto& descriptor : kSettingsPanes) {
            // The pane's value picks the slot: avg is row 12 of the table, counting from 0, but
            // goes to slot 13.
            sorted[static_cast<std::size_t>(descriptor.pane)] = {descriptor.pane, descriptor.raw};
        }
        return sorted;
    }();
};

// Evaluated by the compiler, so a table that breaks the rule never reaches a running program.
// descriptor() depends on it when it dereferences a slot without a null check.
static_assert(
    [] {
        // The sizes are compared first because the loop below indexes `cases` up to
        // kSettingsPaneCount.
        if (std::size(kSettingsPanes) != kSettingsPaneCount) return false;
        for (std::size_t i = 0; i < kSettingsPaneCount; ++i) {
            const auto& c = RawValues<SettingsPane>::cases[i];
            // A pane listed twice in a table of the right size leaves another slot unfilled. If
            // agenda replaced data, slot 12 would keep value 0 and fail the first test; an
            // unfilled slot 0 would pass that one, since profiel is 0, and is caught by its empty
            // raw value.
            if (c.value != static_cast<SettingsPane>(i) || c.raw.empty()) return false;
        }
        return true;
    }(),
    "kSettingsPanes describes every pane once");

namespace SettingsPanes {

struct Group {
    QString title;
    // In the order of kSettingsPanes, which is the order of the rows on screen.
    std::vector<SettingsPane> panes;
};

// The pane's row of kSettingsPanes.
const SettingsPaneDescriptor& descriptor(SettingsPane pane);
QString title(SettingsPane pane);
ui::BrevantoIcon icon(SettingsPane pane);
// The sidebar's groups in their order; every pane but dropboxSync once.
const std::vector<Group>& groups();

}  // namespace SettingsPanes

}  // namespace brevanto
