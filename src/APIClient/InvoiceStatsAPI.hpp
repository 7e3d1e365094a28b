#pragma once
// The viewing statistics of one sent invoice.
//
// Reached as client.invoiceStats() on a SyncAPIClient, which runs every request
// (see the rules at the top of SyncAPIClient.hpp); defined in InvoiceStats.cpp.
// The records are declared in FeatureCallTypes.hpp; include the headers of
// those a caller reads.
#include <stop_token>
#include <string>

#include "APIClient/FeatureCallTypes.hpp"
#include "APIClient/SyncAPIClient.hpp"

namespace brevanto {

class InvoiceStatsAPI {
public:
    explicit InvoiceStatsAPI(const SyncAPIClient& client) : client_(&client) {}

    InvoiceStats fetchInvoiceStats(const std::string& id, std::stop_token stop = {}) const;

private:
    const SyncAPIClient* client_;
};

inline InvoiceStatsAPI SyncAPIClient::invoiceStats() const { return InvoiceStatsAPI(*this); }

}  // namespace brevanto
