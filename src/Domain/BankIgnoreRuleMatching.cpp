/*
 * Finds the first rule that covers a counterparty by scanning the list in order, and tests a
 * counterparty against a set of ignored texts.
 */
#include "Domain/BankIgnoreRuleMatching.hpp"

namespace brevanto {

std::optional<std::string> BankIgnoreRuleMatching::matchingRule(std::string_view counterparty,
                                                                const std::vector<Rule>& rules) {
    const bool internal = counterparty == internalTransferMarker;
    for (const Rule& rule : rules) {
        // The marker looks only at the flag, a name only at the pattern.
        if (internal ? rule.isInternalTransfer : rule.counterpartyPattern == counterparty) return rule.id;
    }
    return std::nullopt;
}

bool BankIgnoreRuleMatching::isNotIgnored(std::string_view counterparty,
                                          const std::unordered_set<std::string>& ignored) {
    return !ignored.contains(std::string(counterparty));
}

}  // namespace brevanto
