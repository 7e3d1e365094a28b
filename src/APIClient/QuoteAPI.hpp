#pragma once
// The quote calls ("proposals" on the wire): history, statistics, reminders,
// sending, templates, the lifecycle actions and the server's PDF.
//
// Reached as client.quotes() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in QuoteAPI.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class QuoteAPI {
public:
    explicit QuoteAPI(const SyncAPIClient& client) : client_(&client) {}

    std::vector<ProposalTimelineItem> fetchProposalTimeline(const std::string& id, std::stop_token stop = {}) const;
    ProposalStats fetchProposalStats(const std::string& id, std::stop_token stop = {}) const;
    // {"type"} with a type, "{}" without.
    ProposalRemindResponse remindProposal(SessionWork, const std::string& id, const std::optional<std::string>& type,
                                          std::stop_token stop = {}) const;
    void resendProposalInvite(SessionWork, const std::string& id, const std::string& recipientId, std::stop_token stop = {}) const;
    // The reply's status text.
    std::string sendProposal(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    std::vector<ProposalTemplateSummary> fetchProposalTemplates(std::stop_token stop = {}) const;
    // The new quote's identifier.
    std::string createProposal(SessionWork, const std::optional<std::string>& title, const std::optional<std::string>& contactId,
                               const std::optional<std::string>& fromTemplateId, std::stop_token stop = {}) const;
    // The copy's identifier.
    std::string duplicateProposal(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void archiveProposal(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void unarchiveProposal(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void deleteProposal(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    // 304: no data and the sent tag; 401 unauthorized; 429 rateLimited; else httpError.
    ConditionalData fetchProposalPDF(const std::string& id, const std::optional<std::string>& entityTag,
                                     std::stop_token stop = {}) const;

private:
    // PATCH "api/native/v1/proposals/<id>" with {"action":"<word>"}.
    HTTPRequest makeProposalActionRequest(const std::string& id, std::string_view action) const;

    const SyncAPIClient* client_;
};

inline QuoteAPI SyncAPIClient::quotes() const { return QuoteAPI(*this); }

}  // namespace brevanto
