#pragma once
// Which bank ignore rule matches a counterparty, and whether a suggested
// counterparty is already ignored. Texts compare exactly (case-sensitive).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brevanto {

struct BankIgnoreRuleMatching {
    // Stands for internal transfers in place of a counterparty name.
    static constexpr std::string_view internalTransferMarker = "__INTERNAL_TRANSFER__";

    // A bank ignore rule as the matching sees it.
    struct Rule {
        std::string id;
        std::string counterpartyPattern;
        bool isInternalTransfer = false;

        bool operator==(const Rule&) const = default;
    };

    // For the internal-transfer marker: the first rule flagged as internal
    // transfer. Otherwise: the first rule whose pattern equals the counterparty
    // as a whole text. The id of that rule, or none. Rules are in server order.
    static std::optional<std::string> matchingRule(std::string_view counterparty, const std::vector<Rule>& rules);

    // True when the text is not one of the ignored texts.
    static bool isNotIgnored(std::string_view counterparty, const std::unordered_set<std::string>& ignored);
};

}  // namespace brevanto
