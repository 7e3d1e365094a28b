#pragma once
// The bank calls: match suggestions and links, categories and rules, statement
// imports, the bank sync and the accounts.
//
// Reached as client.bank() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in BankAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class BankAPI {
public:
    explicit BankAPI(const SyncAPIClient& client) : client_(&client) {}

    BankMatchSuggestion fetchBankMatchSuggestion(const std::string& transactionId, std::stop_token stop = {}) const;
    void matchBankTransaction(SessionWork, const std::string& transactionId, const std::string& invoiceId,
                              const std::optional<std::string>& invoiceType, std::stop_token stop = {}) const;
    void unmatchBankTransaction(SessionWork, const std::string& transactionId, std::stop_token stop = {}) const;
    // createRule false leaves the key out; true sends true.
    void categorizeBankTransaction(SessionWork, const std::string& transactionId, const std::string& category, bool createRule,
                                   const std::optional<std::string>& counterpartyPattern,
                                   std::stop_token stop = {}) const;
    // A POST with the read rule: 409 and 422 are httpError, never conflict.
    std::vector<BankInvoiceSearchResult> searchBankMatchCandidates(const std::string& query,
                                                                   const std::optional<std::string>& direction,
                                                                   std::stop_token stop = {}) const;
    // 400 and 415 conflict ("Het bankafschrift kon niet worden verwerkt."); 403, 404, 413 httpError.
    BankImportResult importBankStatement(SessionWork, const std::string& data, const std::string& fileName,
                                         const std::string& mimeType, std::stop_token stop = {}) const;
    BankSyncResult syncBankNow(SessionWork, std::stop_token stop = {}) const;
    void updateBankAccount(SessionWork, const std::string& accountId, const std::optional<std::string>& name,
                           const std::optional<std::string>& type, std::stop_token stop = {}) const;
    BankRulesResponse fetchBankRules(std::stop_token stop = {}) const;
    void createBankIgnoreRule(SessionWork, const std::string& counterpartyPattern, std::stop_token stop = {}) const;
    void deleteBankRule(SessionWork, const std::string& ruleId, std::stop_token stop = {}) const;
    // The reply's count.
    std::int64_t activateBankRuleSuggestion(SessionWork, const std::string& pattern, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline BankAPI SyncAPIClient::bank() const { return BankAPI(*this); }

}  // namespace brevanto
