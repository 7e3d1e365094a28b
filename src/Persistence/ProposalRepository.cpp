/*
 * Turns fixed queries into observations of decoded records. Each method only hands the database a
 * function that runs its query on the connection it is given, so filtering and ordering happen in
 * SQL. Rows marked deleted are left out of the lists but not of the lookup by id.
 */
#include "Persistence/ProposalRepository.hpp"

#include "Persistence/DatabaseConnection.hpp"

namespace brevanto {

ProposalRepository::ProposalRepository(AppDatabase database) : database_(std::move(database)) {}

DatabaseObservation<std::vector<ProposalRecord>> ProposalRepository::observeProposals() const {
    return database_.observe<std::vector<ProposalRecord>>([](DatabaseConnection& db) {
        // The IS NULL test is needed: in SQL, NULL = 0 is not true, so such quotes would drop out
        // of the list.
        return db.fetchRecords<ProposalRecord>(
            "SELECT * FROM proposal\n"
            "WHERE deleted_at IS NULL\n"
            "  AND (is_template IS NULL OR is_template = 0)\n"
            "ORDER BY updated_at DESC, created_at DESC");
    });
}

DatabaseObservation<std::optional<ProposalRecord>> ProposalRepository::observeProposal(const std::string& id) const {
    // The id is copied into the function, as the observation can outlive the caller's string.
    return database_.observe<std::optional<ProposalRecord>>([id](DatabaseConnection& db) {
        return db.fetchRecord<ProposalRecord>("SELECT * FROM proposal WHERE id = ?", {id});
    });
}

DatabaseObservation<std::vector<ProposalRecipientRecord>> ProposalRepository::observeRecipients(
    const std::string& proposalId) const {
    // An unknown quote gives an empty list, not an error.
    return database_.observe<std::vector<ProposalRecipientRecord>>([proposalId](DatabaseConnection& db) {
        return db.fetchRecords<ProposalRecipientRecord>(
            "SELECT * FROM proposal_recipient\n"
            "WHERE proposal_id = ? AND deleted_at IS NULL\n"
            "ORDER BY created_at ASC",
            {proposalId});
    });
}

DatabaseObservation<std::vector<ProposalShareLinkRecord>> ProposalRepository::observeShareLinks(
    const std::string& proposalId) const {
    return database_.observe<std::vector<ProposalShareLinkRecord>>([proposalId](DatabaseConnection& db) {
        return db.fetchRecords<ProposalShareLinkRecord>(
            "SELECT * FROM proposal_share_link\n"
            "WHERE proposal_id = ? AND deleted_at IS NULL\n"
            "ORDER BY created_at DESC",
            {proposalId});
    });
}

}  // namespace brevanto
