#pragma once
// The inbox assistant calls: actions on one incoming invoice, the inbox settings
// and learned rules, the stored document and its thumbnail, document uploads
// and on-device readings.
//
// Reached as client.inbox() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in InboxAPI.cpp.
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

class InboxAPI {
public:
    explicit InboxAPI(const SyncAPIClient& client) : client_(&client) {}

    void categorizeIncomingInvoice(SessionWork, const std::string& id, const std::string& category,
                                   const std::optional<std::string>& invoiceType, std::stop_token stop = {}) const;
    void updateIncomingInvoice(SessionWork, const std::string& id, const std::optional<std::string>& senderCompany,
                               const std::optional<std::string>& senderEmail,
                               const std::optional<std::int64_t>& amountCents,
                               const std::optional<std::string>& invoiceDate, std::stop_token stop = {}) const;
    // The reply's "dispatched".
    bool reextractIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void setIncomingInvoiceType(SessionWork, const std::string& id, const std::string& invoiceType, std::stop_token stop = {}) const;
    // The new outgoing invoice's identifier.
    std::string createReverseBillingInvoice(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void resolveOrderConfirmation(SessionWork, const std::string& id, const std::string& action,
                                  const std::optional<std::string>& preset, const std::optional<std::string>& linkedId,
                                  std::stop_token stop = {}) const;
    NativeMiraboSettings fetchMiraboSettings(std::stop_token stop = {}) const;
    void updateMiraboSettings(SessionWork, const std::optional<std::string>& folderZakelijk,
                              const std::optional<std::string>& folderPrive,
                              const std::optional<std::string>& folderGemengd, std::stop_token stop = {}) const;
    void deleteMiraboRule(SessionWork, const std::string& ruleId, std::stop_token stop = {}) const;
    void archiveIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    void deleteIncomingInvoice(SessionWork, const std::string& id, std::stop_token stop = {}) const;
    ConditionalData fetchIncomingInvoiceDocument(const std::string& id, const std::optional<std::string>& entityTag,
                                                 std::stop_token stop = {}) const;
    // The document with the query "variant=thumbnail".
    ConditionalData fetchIncomingInvoiceThumbnail(const std::string& id, const std::optional<std::string>& entityTag,
                                                  std::stop_token stop = {}) const;
    ExtractionSubmissionResponse submitExtraction(const std::string& id, const ExtractionSubmissionDTO& submission,
                                                  std::stop_token stop = {}) const;
    // The created incoming invoices' identifiers; 413 and 415 conflict ("Het
    // bestand kon niet worden verwerkt.").
    std::vector<std::string> uploadMiraboDocument(const std::string& data, const std::string& fileName,
                                                  const std::string& mimeType, const std::string& source,
                                                  bool needsServerExtraction, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline InboxAPI SyncAPIClient::inbox() const { return InboxAPI(*this); }

}  // namespace brevanto
