/*
 * Builds the lists of variables for invoice and quote e-mails and combines such lists into one.
 * Each built-in list is constructed on the first call and handed out by reference from then on.
 * Merging tracks two things, the categories in order of appearance and the keys already taken, so
 * its result can be flattened without a key occurring twice.
 */
#include "UI/VariableCatalog.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace brevanto::ui {
namespace {

// Items get the category of the group they are in, so the two cannot disagree in the built-in
// lists. The picker relies on both: the section title comes from the group, the chip's tone from
// the item.
VariableGroup group(VariableCategory category, std::initializer_list<std::pair<const char*, const char*>> items) {
    VariableGroup out{category, {}};
    out.items.reserve(items.size());
    for (const auto& [key, label] : items) out.items.push_back({key, label, category});
    return out;
}

}  // namespace

const std::vector<VariableGroup>& VariableCatalog::invoiceGroups() {
    // A function-local static is initialised by one thread while others calling at that moment
    // wait. The reference stays valid until static destruction at program exit.
    static const std::vector<VariableGroup> groups{
        group(VariableCategory::acties, {{"betaal_factuur", "Betaal factuur"}, {"bekijk_factuur", "Bekijk factuur"}}),
        group(VariableCategory::klant, {{"klant_naam", "Klantnaam"}, {"klant_bedrijf", "Bedrijf"}}),
        group(VariableCategory::factuur, {{"factuurnummer", "Factuurnummer"},
                                          {"bedrag", "Bedrag"},
                                          {"vervaldatum", "Vervaldatum"},
                                          {"factuur_datum", "Factuurdatum"},
                                          {"betaaltermijn", "Betaaltermijn (dagen)"}}),
        group(VariableCategory::organisatie,
              {{"org_naam", "Org. naam"}, {"bedrijfsnaam", "Bedrijfsnaam"}, {"iban", "IBAN"}, {"bic", "BIC"}}),
    };
    return groups;
}

const std::vector<VariableGroup>& VariableCatalog::proposalGroups() {
    static const std::vector<VariableGroup> groups{
        group(VariableCategory::acties, {{"bekijk_offerte", "Bekijk offerte"}}),
        group(VariableCategory::offerte, {{"offerte_titel", "Offerte-titel"},
                                          {"ontvanger_naam", "Ontvangernaam"},
                                          {"intro", "Intro"},
                                          {"termijnen_lijst", "Facturatie-termijnen"},
                                          {"dagen_sinds_verzonden", "Dagen sinds verzonden"},
                                          {"dagen_tot_verloop", "Dagen tot verloop"}}),
        group(VariableCategory::reactie,
              {{"reactie_van", "Reactie van"}, {"reactie_tekst", "Reactietekst"}, {"reactie_blok", "Reactie-blok"}}),
        group(VariableCategory::conceptFacturen, {{"aantal_concepten", "Aantal concepten"},
                                                  {"concepten_woord", "Concept(en)-woord"},
                                                  {"concepten_link", "Concepten-link"}}),
        group(VariableCategory::organisatie, {{"org_naam", "Org. naam"}}),
    };
    return groups;
}

// Merging the invoice list with the quote list gives seven groups and 26 variables, not 13 + 14 =
// 27: org_naam is in both, and the second one is dropped.
std::vector<VariableGroup> VariableCatalog::merged(const std::vector<std::vector<VariableGroup>>& lists) {
    std::vector<VariableCategory> order;  // at most seven: searched linearly
    std::unordered_map<VariableCategory, std::vector<VariableDefinition>> collected;
    std::unordered_set<std::string> taken;
    for (const auto& list : lists) {
        for (const auto& group : list) {
            if (std::find(order.begin(), order.end(), group.category) == order.end()) order.push_back(group.category);
            // Indexing creates the entry even when the group has no items, so the loop at the end
            // finds one for each category in order.
            auto& definitions = collected[group.category];
            for (const auto& item : group.items) {
                // insert reports false for a key already met in any earlier list or group, and the
                // item is then skipped.
                if (taken.insert(item.key).second) definitions.push_back(item);
            }
        }
    }
    std::vector<VariableGroup> out;
    out.reserve(order.size());
    // order holds a category once, so no collected vector is moved from twice.
    for (auto category : order) out.push_back({category, std::move(collected[category])});
    return out;
}

std::vector<VariableDefinition> VariableCatalog::flatten(const std::vector<VariableGroup>& groups) {
    std::vector<VariableDefinition> out;
    for (const auto& group : groups) out.insert(out.end(), group.items.begin(), group.items.end());
    return out;
}

}  // namespace brevanto::ui
