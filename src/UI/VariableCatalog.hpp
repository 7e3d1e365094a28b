#pragma once
// The vocabulary of e-mail text variables: a placeholder "{{key}}" with a Dutch
// label and a category, the groups offered to a variable text field, the two
// built-in lists (invoice and quote e-mails) and the merge of several lists.
// Plain values, no Qt: usable from any thread.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Domain/RawValue.hpp"

namespace brevanto::ui {

// The raw value is also the name shown to the user (a section title in the picker).
enum class VariableCategory {
    acties,
    klant,
    factuur,
    organisatie,
    offerte,
    reactie,
    conceptFacturen,
};

}  // namespace brevanto::ui

namespace brevanto {
template <>
struct RawValues<ui::VariableCategory> {
    static constexpr std::array<RawCase<ui::VariableCategory>, 7> cases{{
        {ui::VariableCategory::acties, "Acties"},
        {ui::VariableCategory::klant, "Klant"},
        {ui::VariableCategory::factuur, "Factuur"},
        {ui::VariableCategory::organisatie, "Organisatie"},
        {ui::VariableCategory::offerte, "Offerte"},
        {ui::VariableCategory::reactie, "Reactie"},
        {ui::VariableCategory::conceptFacturen, "Concept-facturen"},
    }};
};
}  // namespace brevanto

namespace brevanto::ui {

struct VariableDefinition {
    std::string key;    // without braces: "bedrag"
    std::string label;  // shown on the chip: "Bedrag"
    VariableCategory category;

    // "{{" key "}}"
    std::string token() const { return "{{" + key + "}}"; }
    bool operator==(const VariableDefinition&) const = default;
};

struct VariableGroup {
    VariableCategory category;
    std::vector<VariableDefinition> items;

    bool operator==(const VariableGroup&) const = default;
};

namespace VariableCatalog {

// For invoice e-mails: acties, klant, factuur, organisatie (13 variables).
const std::vector<VariableGroup>& invoiceGroups();
// For quote e-mails: acties, offerte, reactie, conceptFacturen, organisatie (14 variables).
const std::vector<VariableGroup>& proposalGroups();

// One group per category, in the order of the category's first appearance; each
// key at most once (the first occurrence wins, whatever its category). A category
// whose items were all dropped, or that came without items, keeps an empty group.
std::vector<VariableGroup> merged(const std::vector<std::vector<VariableGroup>>& lists);

// The items of every group, group after group, in order.
std::vector<VariableDefinition> flatten(const std::vector<VariableGroup>& groups);

}  // namespace VariableCatalog

}  // namespace brevanto::ui
