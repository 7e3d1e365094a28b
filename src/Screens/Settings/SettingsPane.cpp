/*
 * Looks up a pane's row, title and icon, and builds the sidebar's groups, all from kSettingsPanes;
 * both tables are built on first use and kept for the rest of the run.
 */
#include "Screens/Settings/SettingsPane.hpp"

namespace brevanto::SettingsPanes {

const SettingsPaneDescriptor& descriptor(SettingsPane pane) {
    static const auto byPane = [] {
        std::array<const SettingsPaneDescriptor*, kSettingsPaneCount> table{};
        // Slots follow the enumeration, not the table: klantportaal stands in row 7, counting from
        // 0, but fills slot 5.
        for (const auto& d : kSettingsPanes) table[static_cast<std::size_t>(d.pane)] = &d;
        return table;
    }();
    // No slot is null: the header's static_assert proves a row for each pane.
    return *byPane[static_cast<std::size_t>(pane)];
}

QString title(SettingsPane pane) { return QString::fromUtf8(descriptor(pane).title); }

ui::BrevantoIcon icon(SettingsPane pane) { return descriptor(pane).icon; }

const std::vector<Group>& groups() {
    static const std::vector<Group> table = [] {
        using G = SettingsPaneGroup;
        std::vector<Group> built;
        for (const auto& [group, title] : {std::pair{G::account, "Account"}, std::pair{G::bedrijf, "Bedrijf"},
                                           std::pair{G::automatisering, "Automatisering"},
                                           std::pair{G::samenwerking, "Samenwerking"},
                                           std::pair{G::beveiligingData, "Beveiliging & data"},
                                           std::pair{G::app, "App"}}) {
            Group entry{QString::fromUtf8(title), {}};
            for (const auto& d : kSettingsPanes) {
                // An empty optional equals no group, so dropboxSync lands in none; bedrijf
                // collects seven panes, in table order.
                if (d.group == group) entry.panes.push_back(d.pane);
            }
            built.push_back(std::move(entry));
        }
        return built;
    }();
    return table;
}

}  // namespace brevanto::SettingsPanes
