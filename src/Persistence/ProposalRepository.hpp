#pragma once
// The quotes, their recipients and share links, as pulls bring them. Nothing
// here writes.
//
// Every call blocks on the database; run it off the main thread.
#include <optional>
#include <string>
#include <vector>

#include "Persistence/AppDatabase.hpp"
#include "Persistence/ProposalRecords.hpp"

namespace brevanto {

class ProposalRepository {
public:
    explicit ProposalRepository(AppDatabase database);

    // Quotes that are neither deleted nor templates, most recently updated first.
    DatabaseObservation<std::vector<ProposalRecord>> observeProposals() const;
    // One quote by id, deleted or template included; absent once the row is gone.
    DatabaseObservation<std::optional<ProposalRecord>> observeProposal(const std::string& id) const;
    // The quote's recipients that are not deleted, oldest first.
    DatabaseObservation<std::vector<ProposalRecipientRecord>> observeRecipients(const std::string& proposalId) const;
    // The quote's share links that are not deleted (revoked ones included), newest first.
    DatabaseObservation<std::vector<ProposalShareLinkRecord>> observeShareLinks(const std::string& proposalId) const;

private:
    AppDatabase database_;
};

}  // namespace brevanto
