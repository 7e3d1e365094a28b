#pragma once
// Records of the bank calls: match suggestions, search results, ignore rules
// and the counts of imports and bank syncs. None of them is stored locally;
// the calls themselves are BankAPI's (BankAPI.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Sync/JSONCoding.hpp"

namespace brevanto {

struct BankMatchSuggestion {
    std::optional<std::string> invoiceId;
    std::optional<std::string> incomingInvoiceId;
    std::optional<std::string> confidence;
    std::string matchReason;
    bool isPartial = false;

    // A confidence and at least one document to link to.
    bool isUsable() const { return confidence.has_value() && (invoiceId.has_value() || incomingInvoiceId.has_value()); }

    static const CodingFields<BankMatchSuggestion>& codingFields();
    bool operator==(const BankMatchSuggestion&) const = default;
};

struct BankSyncResult {
    std::int64_t imported = 0;
    std::int64_t skipped = 0;
    static const CodingFields<BankSyncResult>& codingFields();
    bool operator==(const BankSyncResult&) const = default;
};

struct BankImportResult {
    std::int64_t imported = 0;
    std::int64_t skipped = 0;
    static const CodingFields<BankImportResult>& codingFields();
    bool operator==(const BankImportResult&) const = default;
};

// A document a transaction can be linked to; identified by id.
struct BankInvoiceSearchResult {
    std::string id;
    std::string invoiceNumber;
    std::optional<std::string> customerName;
    std::int64_t totalCents = 0;
    std::string type;  // sent back as invoiceType when linking

    static const CodingFields<BankInvoiceSearchResult>& codingFields();
    bool operator==(const BankInvoiceSearchResult&) const = default;
};

// Identified by id.
struct BankIgnoreRule {
    std::string id;
    std::string counterpartyPattern;
    std::optional<std::string> counterpartyIban;
    bool isInternalTransfer = false;
    std::int64_t matchCount = 0;
    std::string createdAt;

    static const CodingFields<BankIgnoreRule>& codingFields();
    bool operator==(const BankIgnoreRule&) const = default;
};

struct BankSmartRuleSuggestion {
    std::string type;  // "internal", "tax", "own_name", "bank_fees", ...
    std::string label;
    std::string description;
    std::string pattern;  // "__INTERNAL_TRANSFER__" for the own-accounts rule
    std::int64_t transactionCount = 0;
    bool enabled = false;

    static const CodingFields<BankSmartRuleSuggestion>& codingFields();
    bool operator==(const BankSmartRuleSuggestion&) const = default;
};

struct BankRulesResponse {
    std::vector<BankIgnoreRule> rules;
    std::vector<BankSmartRuleSuggestion> suggestions;
    static const CodingFields<BankRulesResponse>& codingFields();
    bool operator==(const BankRulesResponse&) const = default;
};

// The bodies and small replies of the bank calls.
struct MatchBankTransactionBody {
    std::string invoiceId;
    std::optional<std::string> invoiceType;
    static const CodingFields<MatchBankTransactionBody>& codingFields();
};
struct CategorizeBankTransactionBody {
    std::string category;
    std::optional<bool> createRule;  // true or absent, never false
    std::optional<std::string> counterpartyPattern;
    static const CodingFields<CategorizeBankTransactionBody>& codingFields();
};
struct SearchBankMatchCandidatesBody {
    std::string query;
    std::optional<std::string> direction;
    static const CodingFields<SearchBankMatchCandidatesBody>& codingFields();
};
struct UpdateBankAccountBody {
    std::optional<std::string> name;
    std::optional<std::string> type;
    static const CodingFields<UpdateBankAccountBody>& codingFields();
};
struct CreateBankIgnoreRuleBody {
    std::string counterpartyPattern;
    static const CodingFields<CreateBankIgnoreRuleBody>& codingFields();
};
struct ActivateBankRuleSuggestionBody {
    std::string pattern;
    static const CodingFields<ActivateBankRuleSuggestionBody>& codingFields();
};
struct SearchBankMatchCandidatesResp {
    std::vector<BankInvoiceSearchResult> results;
    static const CodingFields<SearchBankMatchCandidatesResp>& codingFields();
};
struct ActivateBankRuleSuggestionResp {
    std::int64_t count = 0;
    static const CodingFields<ActivateBankRuleSuggestionResp>& codingFields();
};

namespace BankTexts {
inline constexpr std::string_view statementRefused = "Het bankafschrift kon niet worden verwerkt.";
inline constexpr std::string_view noSuggestion = "Geen suggestie beschikbaar.";
}  // namespace BankTexts

}  // namespace brevanto
